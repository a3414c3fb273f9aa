#include "result/column_value.h"

#include <limits>
#include <string_view>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/String.h>
#include <Poco/Timespan.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/UTFString.h>
#include <Poco/UUID.h>
#include <fmt/format.h>

#include "plugin/text.h"
#include "plugin/charset.h"
#include "connector/values/column_type.h"
#include "connector/values/unheld_value.h"

namespace dbi {
namespace {

int32_t length_of(std::size_t n) { return static_cast<int32_t>(n); }

void set_narrow(ZContext* ctx, TObject* dest, std::string_view text) {
    Zorn_SetStringEx(ctx, dest, text.data(), length_of(text.size()));
}

void set_wide(ZContext* ctx, TObject* dest, std::u16string_view text) {
    Zorn_SetWStringEx(ctx, dest, reinterpret_cast<const uint16_t*>(text.data()), length_of(text.size()));
}

bool is_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = bytes[i];
        const std::size_t n =
            lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        if (n == 0 || i + n > text.size() || !Poco::UTF8Encoding::isLegal(bytes + i, static_cast<int>(n)))
            return false;
        i += n;
    }
    return true;
}

// Text as the database delivered it, UTF-8, delivered narrow byte for byte
// or widened as UTF-8.  Bytes that are no UTF-8 (SQLite keeps any bytes in
// a text) cannot be widened, and the conversion would give an empty string.
void set_text(ZContext* ctx, TObject* dest, std::string_view utf8, bool wide, const std::string& column) {
    if (!wide) {
        set_narrow(ctx, dest, utf8);
        return;
    }
    if (!is_utf8(utf8))
        throw Poco::Data::DataException(fmt::format(
            "column {}: its text is not UTF-8, so @unicode cannot widen it; read it without @unicode, or name its "
            "character set with @encoding",
            column));
    set_wide(ctx, dest, utf8_to_wide(utf8));
}

// Text a character set conversion gave in the target set, which is the
// host's narrow code page when it is widened.
void set_local_text(ZContext* ctx, TObject* dest, std::string_view text, bool wide) {
    if (wide)
        set_wide(ctx, dest, local_to_wide(text));
    else
        set_narrow(ctx, dest, text);
}

// The dates a host date number holds; the host's encoders give 0.0 for any
// other, which a script cannot tell from 1899-12-30.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

void check_host_year(const std::string& column, int year, int month, int day) {
    if (year >= kFirstYear && year <= kLastYear) return;
    RefuseUnheldValue(column, fmt::format("the date {:04}-{:02}-{:02} is outside the years {} to {} that a host "
                                          "date number holds",
                                          year, month, day, kFirstYear, kLastYear));
}

// A time of day, or a signed span of time beyond a day (MySQL's TIME runs
// from -838:59:59 to 838:59:59), as a fraction of days; sub-second parts
// are dropped as the host's time encoder drops them.
double day_fraction(const Poco::Dynamic::Var& value) {
    if (value.type() == typeid(Poco::Timespan)) {
        const Poco::Timespan& span = value.extract<Poco::Timespan>();
        constexpr double kMsPerDay = 86400000.0;
        const Poco::Timespan::TimeDiff seconds = span.totalMicroseconds() / Poco::Timespan::SECONDS;
        return static_cast<double>(seconds * 1000) / kMsPerDay;
    }
    const Poco::Data::Time& t = value.extract<Poco::Data::Time>();
    return Zr_EncodeTime(t.hour(), t.minute(), t.second(), 0);
}

void set_zero(ZContext* ctx, int typeCode, TObject* dest, bool wide) {
    switch (typeCode) {
    case kBool: case kInt8: case kUInt8: case kInt16: case kUInt16: case kInt32: case kUInt32:
        Zorn_SetInt(ctx, dest, 0);
        break;
    case kInt64: case kUInt64:
        Zorn_SetInt64(ctx, dest, 0);
        break;
    case kFloat: case kDouble: case kDate: case kTime: case kDateTime:
        Zorn_SetReal(ctx, dest, 0.0);
        break;
    case kBlob:
        Zorn_SetBin(ctx, dest, "", 0);
        break;
    case kClob:
        set_narrow(ctx, dest, {});
        break;
    default:  // text, wide text, identifiers and the rest: an empty string of the delivered kind
        set_text(ctx, dest, {}, wide, {});
        break;
    }
}

}  // namespace

void ColumnValueToHost(ZContext* ctx, int typeCode, const std::string& column, const Poco::Dynamic::Var& value,
                       TObject* dest, bool nullAsNil, bool wide, const std::string& fromCharset,
                       const std::string& toCharset) {
    if (value.isEmpty()) {
        if (nullAsNil)
            Zorn_FreeObjectContent(dest);
        else
            set_zero(ctx, typeCode, dest, wide);
        return;
    }
    switch (typeCode) {
    case kBool:
        Zorn_SetInt(ctx, dest, value.extract<bool>() ? 1 : 0);
        break;
    case kInt8:
        Zorn_SetInt(ctx, dest, value.extract<Poco::Int8>());
        break;
    case kUInt8:
        Zorn_SetInt(ctx, dest, value.extract<Poco::UInt8>());
        break;
    case kInt16:
        Zorn_SetInt(ctx, dest, value.extract<Poco::Int16>());
        break;
    case kUInt16:
        Zorn_SetInt(ctx, dest, value.extract<Poco::UInt16>());
        break;
    case kInt32:
        Zorn_SetInt(ctx, dest, value.extract<Poco::Int32>());
        break;
    case kUInt32: {  // the host has no unsigned 32-bit kind: 2^31 and above need 64 bits
        const Poco::UInt32 n = value.extract<Poco::UInt32>();
        if (n <= static_cast<Poco::UInt32>(std::numeric_limits<int32_t>::max()))
            Zorn_SetInt(ctx, dest, static_cast<int32_t>(n));
        else
            Zorn_SetInt64(ctx, dest, static_cast<int64_t>(n));
        break;
    }
    case kInt64:
        Zorn_SetInt64(ctx, dest, value.extract<Poco::Int64>());
        break;
    case kUInt64: {
        const Poco::UInt64 n = value.extract<Poco::UInt64>();
        if (n > static_cast<Poco::UInt64>(std::numeric_limits<int64_t>::max()))
            RefuseUnheldValue(column, fmt::format("the value {} is above {}, the largest host integer", n,
                                                  std::numeric_limits<int64_t>::max()));
        Zorn_SetInt64(ctx, dest, static_cast<int64_t>(n));
        break;
    }
    case kFloat:
        Zorn_SetReal(ctx, dest, value.extract<float>());
        break;
    case kDouble:
        Zorn_SetReal(ctx, dest, value.extract<double>());
        break;
    case kString: {
        const std::string& bytes = value.extract<std::string>();
        if (fromCharset.empty())
            set_text(ctx, dest, bytes, wide, column);
        else
            set_local_text(ctx, dest, convert_charset(bytes, toCharset, fromCharset), wide);
        break;
    }
    case kWString: {
        const Poco::UTF16String& text = value.extract<Poco::UTF16String>();
        const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
        if (wide)
            set_wide(ctx, dest, units);
        else
            set_narrow(ctx, dest, wide_to_local(units));
        break;
    }
    case kBlob: {
        const Poco::Data::BLOB& blob = value.extract<Poco::Data::BLOB>();
        Zorn_SetBin(ctx, dest, blob.size() != 0 ? static_cast<const void*>(blob.rawContent()) : "",
                    length_of(blob.size()));
        break;
    }
    case kClob: {
        const Poco::Data::CLOB& clob = value.extract<Poco::Data::CLOB>();
        set_narrow(ctx, dest, std::string_view(clob.size() != 0 ? clob.rawContent() : "", clob.size()));
        break;
    }
    case kDate: {
        const Poco::Data::Date& d = value.extract<Poco::Data::Date>();
        check_host_year(column, d.year(), d.month(), d.day());
        Zorn_SetReal(ctx, dest, Zr_EncodeDate(d.year(), d.month(), d.day()));
        break;
    }
    case kTime:
        Zorn_SetReal(ctx, dest, day_fraction(value));
        break;
    case kDateTime: {
        const Poco::DateTime& dt = value.extract<Poco::DateTime>();
        check_host_year(column, dt.year(), dt.month(), dt.day());
        Zorn_SetReal(ctx, dest, Zr_EncodeDateTime(dt.year(), dt.month(), dt.day(), dt.hour(), dt.minute(),
                                                  dt.second(), dt.millisecond()));
        break;
    }
    case kUuid:
        set_text(ctx, dest, Poco::toUpper(value.extract<Poco::UUID>().toString()), wide, column);
        break;
    default:
        set_text(ctx, dest, value.extract<std::string>(), wide, column);
        break;
    }
}

}  // namespace dbi
