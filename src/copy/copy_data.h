// The script's data, read once on the calling thread into plain values:
// the copy then never goes back to the script's table (a background copy
// runs while the script goes on), and every row is checked before
// anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zorn.h>

namespace dbi {

// Host kind codes of a cell; kCellMissing: the row has no such key.
constexpr uint8_t kCellMissing = 255;

// 16 bytes: a copy holds one per row and column.
struct CopyCell {
    union {                  // by kind:
        int64_t integer = 0;  // ZT_INT, ZT_INT64
        double real;          // ZT_REAL
        std::size_t begin;    // strings: where their bytes start in the data's arena
    };
    uint32_t length = 0;     // strings: how many bytes
    uint8_t kind = ZT_NIL;   // the host value's type code (wide strings kept as UTF-8 text)
};

struct CopyDataColumn {
    std::string name;
    std::vector<CopyCell> cells;  // one per row
};

struct CopyData {
    std::vector<CopyDataColumn> columns;
    std::size_t rows = 0;
    bool row_wise = false;
    std::string arena;

    std::string_view bytes(const CopyCell& cell) const {
        return std::string_view(arena).substr(cell.begin, cell.length);
    }
};

// Reads row-wise data (an array of row tables from key 0, no gaps; the
// columns are every key any row has, in byte order) or column-wise data
// (named arrays from key 0, all of one length).  Throws
// Poco::Data::DataException (code -1) naming the row or column at fault.
CopyData SnapshotCopyData(const TObject* data);

}  // namespace dbi
