/*
 * Turns cells of a libpq result into host values, column by column, in the PostgresRead mode each
 * column was given when the source was built. value checks for NULL first, then takes the cell's
 * text and length and switches on the mode. Text mode falls through to TextToValue with the
 * column's type code. The connector_* helpers read values the way the header says POCO's connector
 * does, so this path can give the same values. The result is released with PQclear when the source
 * goes.
 */
#include "connector/postgresql/result_source.h"

#include <string>
#include <string_view>

#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/PostgreSQL/PostgreSQLException.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/DateTimeParser.h>
#include <Poco/NumberParser.h>

#include "connector/values/native_text.h"

namespace dbi {
namespace {

Poco::Dynamic::Var unescaped(const char* text, const std::string& column) {
    std::size_t size = 0;
    // PQunescapeBytea allocates its output, which must be freed with PQfreemem; the unique_ptr
    // frees it when the function returns, after the BLOB is built from it.
    std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes(
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size), &PQfreemem);
    // libpq returns null when the unescaping fails; this is thrown rather than delivered as an
    // empty BLOB.
    if (!bytes) throw Poco::Data::PostgreSQL::PostgreSQLException("column " + column + ": out of memory");
    return Poco::Data::BLOB(bytes.get(), size);
}

// Pairs of hex digits after `\x`; a pair that is not hex is skipped, and a
// text without the prefix (bytea_output = escape) gives no bytes.
Poco::Dynamic::Var connector_hex(std::string_view text) {
    Poco::Data::BLOB blob;
    // A text of just `\x` passes this check, but the loop below adds nothing, so it also gives an
    // empty BLOB.
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x') return blob;
    std::vector<unsigned char> bytes;
    bytes.reserve((text.size() - 2) / 2);
    // A trailing odd digit is dropped: `\x4a5` gives the single byte 0x4a.
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
        unsigned int byte = 0;
        if (Poco::NumberParser::tryParseHex(std::string(text.substr(i, 2)), byte))
            bytes.push_back(static_cast<unsigned char>(byte));
    }
    if (!bytes.empty()) blob.assignRaw(bytes.data(), bytes.size());
    return blob;
}

int connector_int(const char* text) {
    int value = 0;
    // Anything tryParse refuses, such as `abc` or a number past int's range, reads as 0.
    return Poco::NumberParser::tryParse(text, value) ? value : 0;
}

Poco::Dynamic::Var connector_time(const char* text) {
    int zone = 0;
    Poco::DateTime parsed;
    // The parsed zone is discarded; only hour, minute and second reach the Time, and an unparsed
    // text gives a default Time.
    if (!Poco::DateTimeParser::tryParse("%H:%M:%s%z", text, parsed, zone)) return Poco::Data::Time();
    return Poco::Data::Time(parsed.hour(), parsed.minute(), parsed.second());
}

}  // namespace

PostgresResultSource::PostgresResultSource(PostgresResultPtr result, std::vector<PostgresColumn> columns)
    : result_(std::move(result)), columns_(std::move(columns)) {}

std::string PostgresResultSource::columnName(std::size_t col) const {
    return PQfname(result_.get(), static_cast<int>(col));
}

std::size_t PostgresResultSource::rowCount() const { return static_cast<std::size_t>(PQntuples(result_.get())); }

Poco::Dynamic::Var PostgresResultSource::value(std::size_t row, std::size_t col) {
    const int r = static_cast<int>(row);
    const int c = static_cast<int>(col);
    // NULL is checked before anything else, because libpq gives a NULL cell an empty string as its
    // value, which the modes would otherwise read.
    if (PQgetisnull(result_.get(), r, c)) return {};
    const char* text = PQgetvalue(result_.get(), r, c);
    const std::string_view whole(text, static_cast<std::size_t>(PQgetlength(result_.get(), r, c)));
    const PostgresColumn& column = columns_[col];
    switch (column.read) {
    case PostgresRead::String: return std::string(whole);
    case PostgresRead::Clob: return Poco::Data::CLOB(whole.data(), whole.size());
    // Passes the null-terminated text from PQgetvalue, not the length, since PQunescapeBytea reads
    // up to the terminator.
    case PostgresRead::Unescape: return unescaped(text, columnName(col));
    case PostgresRead::ConnectorHex: return connector_hex(whole);
    // Only the first character is looked at, so `true` is true as well, and an empty text is
    // false.
    case PostgresRead::ConnectorBool: return text[0] == 't';
    case PostgresRead::ConnectorInt16: return static_cast<Poco::Int16>(connector_int(text));
    case PostgresRead::ConnectorInt32: return static_cast<Poco::Int32>(connector_int(text));
    case PostgresRead::ConnectorTime: return connector_time(text);
    case PostgresRead::Text: break;
    }
    return TextToValue(column.type, whole, columnName(col));
}

}  // namespace dbi
