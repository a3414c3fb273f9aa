// The value rules of a copy: one table of host values against target
// column types, each with what the database is sent or the refusal.
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "copy/copy_values.h"

namespace dbi {
namespace {

// One host value for the test: kind is a ZT_ type code, and only the field that kind uses carries
// the value.
struct Cell {
    uint8_t kind;
    int64_t integer = 0;
    double real = 0;
    std::string text;
};

// Aggregate initialisation fills fields in declaration order, so Real, Str and Bytes pass zeros
// for the fields before theirs; Nil and Table carry no value.
Cell Int(int64_t v) { return {ZT_INT64, v}; }
Cell Real(double v) { return {ZT_REAL, 0, v}; }
Cell Str(std::string v) { return {ZT_STRING, 0, 0, std::move(v)}; }
Cell Bytes(std::string v) { return {ZT_BINARY, 0, 0, std::move(v)}; }
Cell Nil() { return {ZT_NIL}; }
Cell Table() { return {ZT_TABLE}; }

// What one cell becomes: "NULL", the value as text, or the refusal.
std::string Converted(const Cell& in, int32_t type, bool decimal = false) {
    // Builds a one-row CopyData with a single column c. Texts and bytes live in the shared arena,
    // and a cell keeps their offset and length.
    CopyData data;
    CopyCell cell;
    cell.kind = in.kind;
    switch (in.kind) {
    case ZT_REAL: cell.real = in.real; break;
    case ZT_STRING:
    case ZT_BINARY:
        // begin is read before the append, so it is this text's offset: 0 here, with one cell.
        cell.begin = data.arena.size();
        data.arena += in.text;
        cell.length = static_cast<uint32_t>(in.text.size());
        break;
    // Every other kind goes through integer, which stays 0 for NIL and TABLE.
    default: cell.integer = in.integer;
    }
    data.columns.push_back(CopyDataColumn{"c", {cell}});
    data.rows = 1;
    CopyTargetColumn target;
    target.name = "c";
    target.type = type;
    target.decimal = decimal;
    // The conversion either returns the whole column or throws a Poco exception whose message is
    // the refusal, so the refusal itself becomes the result string.
    try {
        const CopyColumnValues v = ConvertCopyColumn(data, data.columns[0], target);
        if (v.null[0]) return "NULL";
        // storage picks the array that holds the value: booleans and integers share ints, reals
        // use reals, and anything else is read as text.
        switch (v.storage) {
        case CopyStorage::Boolean: return v.ints[0] ? "true" : "false";
        case CopyStorage::Integer: return std::to_string(v.ints[0]);
        // std::to_string would print six decimals (2.500000), but no case below converts to a real
        // column.
        case CopyStorage::Real: return std::to_string(v.reals[0]);
        default: return std::string(v.text(0));
        }
    } catch (const Poco::Exception& e) {
        return e.message();
    }
}

// Each case gives a value, a target type, the decimal flag and the expected text. An empty string
// becomes NULL for an integer, 45000 as a date counts days to 2023-03-15, 45000.5 as a timestamp
// adds half a day (12:00), and a decimal string keeps all its digits.
TEST(CopyValues, EachKindMeetsEachColumnType) {
    struct Case {
        Cell in;
        int32_t type;
        bool decimal;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Nil(), kCopyBool, false, "NULL"},
        {Str("false"), kCopyBool, false, "false"},
        {Str("TRUE"), kCopyBool, false, "true"},
        {Int(0), kCopyBool, false, "false"},
        {Str("maybe"), kCopyBool, false, "Field:c type:2 mismatch 0!"},
        {Int(300), kCopyInt8, false, "Field:c type:20 mismatch 1!"},
        {Int(-1), kCopyUInt16, false, "Field:c type:20 mismatch 4!"},
        {Int(32767), kCopyInt16, false, "32767"},
        {Int(5000000000), kCopyInt32, false, "Field:c type:20 mismatch 5!"},
        {Real(2.0), kCopyInt32, false, "2"},
        {Real(2.5), kCopyInt32, false, "Field:c type:1 mismatch 5!"},
        {Str("42"), kCopyInt64, false, "42"},
        {Str("42x"), kCopyInt64, false, "Field:c type:2 mismatch 7!"},
        {Str(""), kCopyInt64, false, "NULL"},
        {Table(), kCopyInt32, false, "Field:c type:5 mismatch 5!"},
        {Str("0.1000000000000000000001"), kCopyString, true, "0.1000000000000000000001"},
        {Int(12), kCopyString, true, "12"},
        {Str("1,5"), kCopyString, true, "Field:c type:2 mismatch 11!"},
        {Int(20240131), kCopyDate, false, "2024-01-31"},
        {Int(20241301), kCopyDate, false, "Field:c type:20 mismatch 15!"},
        {Int(9999999), kCopyDate, false, "Field:c type:20 mismatch 15!"},
        {Int(45000), kCopyDate, false, "2023-03-15"},
        {Real(45000.5), kCopyTimestamp, false, "2023-03-15 12:00:00.000"},
        {Str("2024-02-29 10:11:12"), kCopyTimestamp, false, "2024-02-29 10:11:12.000"},
        {Nil(), kCopyDate, false, "NULL"},
        {Str("123e4567-e89b-12d3-a456-426614174000"), kCopyUuid, false, "123e4567-e89b-12d3-a456-426614174000"},
        {Bytes(std::string("\x12\x3e\x45\x67\xe8\x9b\x12\xd3\xa4\x56\x42\x66\x14\x17\x40\x00", 16)), kCopyUuid, false,
         "123e4567-e89b-12d3-a456-426614174000"},
        {Str("short"), kCopyUuid, false, "Field:c type:2 mismatch 18!"},
        {Real(2.5), kCopyString, false, "2.5"},
        {Table(), kCopyString, false, "Field:c type:5 mismatch 11!"},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the trace identifies a failing case by its expected text.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Converted(c.in, c.type, c.decimal), c.expected);
    }
}

}  // namespace
}  // namespace dbi
