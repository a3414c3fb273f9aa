// What a bulk copy hands a backend: the target as the database describes
// it, and the rows already converted to that target's column types, one
// typed array per column with NULL flags (no value of its own on the heap).
//
// The backends write rows through their own bulk paths and keep one
// promise: under auto-commit the rows before a failing row stay written
// and `written` says how many; inside the script's transaction nothing is
// committed and the failure is raised as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbi {

// Column data type codes of the copy (the data layer's numbering).
enum CopyType : int32_t {
    kCopyBool = 0, kCopyInt8 = 1, kCopyUInt8 = 2, kCopyInt16 = 3, kCopyUInt16 = 4, kCopyInt32 = 5,
    kCopyUInt32 = 6, kCopyInt64 = 7, kCopyUInt64 = 8, kCopyFloat = 9, kCopyDouble = 10, kCopyString = 11,
    kCopyWString = 12, kCopyBlob = 13, kCopyClob = 14, kCopyDate = 15, kCopyTime = 16, kCopyTimestamp = 17,
    kCopyUuid = 18, kCopyUnknown = 19, kCopyNotProbed = 20
};

struct CopyTargetColumn {
    std::string name;         // the database's own spelling
    int32_t type = kCopyUnknown;
    std::string native_type;  // as the database names it, for messages
    bool nullable = true;     // unknown counts as nullable
    bool decimal = false;     // exact numeric: sent as decimal text
    int32_t native_code = 0;  // ODBC: the driver's SQL type (SQLColumns DATA_TYPE); 0 elsewhere
};

struct CopyTarget {
    std::string table;        // quoted for the dialect, ready for SQL text
    std::vector<CopyTargetColumn> columns;
    std::vector<std::string> keys;  // primary-key columns (database spelling); filled on request
};

// How one column's values travel.
enum class CopyStorage : uint8_t { Integer, Real, Text, Bytes, Boolean };

struct CopyColumnValues {
    CopyStorage storage = CopyStorage::Text;
    std::vector<uint8_t> null;    // 1: NULL
    std::vector<int64_t> ints;    // Integer, Boolean
    std::vector<double> reals;    // Real
    std::string arena;            // Text, Bytes: every row's bytes, in row order
    std::vector<std::size_t> ends;  // Text, Bytes: end of row i in arena

    std::string_view text(std::size_t row) const {
        const std::size_t begin = row == 0 ? 0 : ends[row - 1];
        return std::string_view(arena).substr(begin, ends[row] - begin);
    }
};

// Rows [first, end) written with the same columns (indexes into the
// target's columns and the values); a row leaves out a column it has no
// value for, so that the column's default applies.
struct CopyRun {
    std::vector<std::size_t> columns;
    std::size_t first = 0;
    std::size_t end = 0;
};

struct CopyWrite {
    const CopyTarget& target;
    const std::vector<CopyColumnValues>& values;  // parallel to target.columns
    const std::vector<CopyRun>& runs;
    bool merge = false;  // update the row whose key is taken (keys in target)
};

}  // namespace dbi
