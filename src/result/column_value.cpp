/*
 * Turns one result cell into a host value, choosing the extracted C++ type from the column's type
 * code and passing it to ValueToHost with the column's rules. NULL is handled before any
 * extraction: it becomes nil or the type's zero value. A plain-value overload gives a fast path
 * that works only when the value's kind matches the code exactly; otherwise it reports false and
 * the caller uses the Var path. ColumnRules builds the per-column rules that both paths share.
 */
#include "result/column_value.h"

#include <Poco/Data/Date.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/Timespan.h>
#include <Poco/UTFString.h>
#include <Poco/UUID.h>

#include "connector/values/column_type.h"
#include "result/host_value.h"

namespace dbi {
namespace {

// Zero values by type: integer codes give int 0, 64-bit codes int64 0, floating and date/time
// codes real 0.0, BLOB an empty byte string, CLOB an empty string.
void set_zero(ZContext* ctx, int typeCode, TObject* dest, const HostValueRules& rules) {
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
        Zorn_SetStringEx(ctx, dest, "", 0);
        break;
    default: {  // text, wide text, identifiers and the rest: an empty string of the delivered kind
        // The source set is cleared so the empty text asks for no character-set conversion.
        HostValueRules plain = rules;
        plain.fromCharset.clear();
        ValueToHost(ctx, dest, std::string(), plain);
        break;
    }
    }
}

void null_to_host(ZContext* ctx, int typeCode, TObject* dest, bool nullAsNil, const HostValueRules& rules) {
    // With nullAsNil the destination's content is freed and nothing else is set.
    if (nullAsNil)
        Zorn_FreeObjectContent(dest);
    else
        set_zero(ctx, typeCode, dest, rules);
}

// The value extracted as the type of its column, then delivered by the rules.
template <class T>
void deliver(ZContext* ctx, TObject* dest, const Poco::Dynamic::Var& value, const HostValueRules& rules) {
    // Exceptions from extract are not caught here; they reach the caller of ColumnValueToHost.
    ValueToHost(ctx, dest, value.extract<T>(), rules);
}

}  // namespace

HostValueRules ColumnRules(const std::string& column, bool wide, const std::string& fromCharset,
                           const std::string& toCharset) {
    // Starts from the column defaults and overrides only the width and the two set names.
    HostValueRules rules = HostValueRules::Column(column);
    rules.wide = wide;
    rules.fromCharset = fromCharset;
    rules.toCharset = toCharset;
    return rules;
}

void ColumnValueToHost(ZContext* ctx, int typeCode, const std::string& column, const Poco::Dynamic::Var& value,
                       TObject* dest, bool nullAsNil, bool wide, const std::string& fromCharset,
                       const std::string& toCharset) {
    // Builds the rules afresh on each call, then forwards to the rules overload.
    ColumnValueToHost(ctx, typeCode, value, dest, nullAsNil, ColumnRules(column, wide, fromCharset, toCharset));
}

void ColumnValueToHost(ZContext* ctx, int typeCode, const Poco::Dynamic::Var& value, TObject* dest, bool nullAsNil,
                       const HostValueRules& rules) {
    // Checked first because extracting from an empty Var would throw instead of giving a NULL
    // result.
    if (value.isEmpty()) return null_to_host(ctx, typeCode, dest, nullAsNil, rules);
    switch (typeCode) {
    case kBool: deliver<bool>(ctx, dest, value, rules); break;
    case kInt8: deliver<Poco::Int8>(ctx, dest, value, rules); break;
    case kUInt8: deliver<Poco::UInt8>(ctx, dest, value, rules); break;
    case kInt16: deliver<Poco::Int16>(ctx, dest, value, rules); break;
    case kUInt16: deliver<Poco::UInt16>(ctx, dest, value, rules); break;
    case kInt32: deliver<Poco::Int32>(ctx, dest, value, rules); break;
    case kUInt32: deliver<Poco::UInt32>(ctx, dest, value, rules); break;
    case kInt64: deliver<Poco::Int64>(ctx, dest, value, rules); break;
    case kUInt64: deliver<Poco::UInt64>(ctx, dest, value, rules); break;
    case kFloat: deliver<float>(ctx, dest, value, rules); break;
    case kDouble: deliver<double>(ctx, dest, value, rules); break;
    case kString: deliver<std::string>(ctx, dest, value, rules); break;
    case kWString: deliver<Poco::UTF16String>(ctx, dest, value, rules); break;
    case kBlob: deliver<Poco::Data::BLOB>(ctx, dest, value, rules); break;
    case kClob: deliver<Poco::Data::CLOB>(ctx, dest, value, rules); break;
    case kDate: deliver<Poco::Data::Date>(ctx, dest, value, rules); break;
    case kTime:  // a time of day, or a span beyond a day or below zero
        // Matched by exact typeid, because extracting a Data::Time from a Var that holds a
        // Timespan would throw.
        if (value.type() == typeid(Poco::Timespan))
            deliver<Poco::Timespan>(ctx, dest, value, rules);
        else
            deliver<Poco::Data::Time>(ctx, dest, value, rules);
        break;
    case kDateTime: deliver<Poco::DateTime>(ctx, dest, value, rules); break;
    case kUuid: deliver<Poco::UUID>(ctx, dest, value, rules); break;
    default: {  // the value's narrow text, never converted
        // Clearing the source means these codes are never converted, even when the settings name a
        // source set.
        HostValueRules plain = rules;
        plain.fromCharset.clear();
        deliver<std::string>(ctx, dest, value, plain);
        break;
    }
    }
}

bool ColumnValueToHost(ZContext* ctx, int typeCode, const PlainValue& value, TObject* dest, bool nullAsNil,
                       const HostValueRules& rules) {
    // Only exact pairs take this path: an Int64 value in a kInt32 column returns false, so the
    // caller falls back to the Var.
    switch (value.kind) {
    case PlainValue::Kind::Null: null_to_host(ctx, typeCode, dest, nullAsNil, rules); return true;
    case PlainValue::Kind::Int64:
        if (typeCode != kInt64) return false;
        ValueToHost(ctx, dest, value.i, rules);
        return true;
    case PlainValue::Kind::Double:
        if (typeCode != kDouble) return false;
        ValueToHost(ctx, dest, value.d, rules);
        return true;
    case PlainValue::Kind::Text:
        if (typeCode != kString) return false;
        TextToHost(ctx, dest, value.text, rules);
        return true;
    }
    // Reached only for a kind outside the four enumerators.
    return false;
}

}  // namespace dbi
