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

struct CopyCell {
    uint8_t kind = ZT_NIL;  // the host value's type code (wide strings kept as UTF-8 text)
    int64_t integer = 0;    // ZT_INT, ZT_INT64
    double real = 0;        // ZT_REAL
    std::size_t begin = 0;  // strings: bytes [begin, end) of the data's arena
    std::size_t end = 0;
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
        return std::string_view(arena).substr(cell.begin, cell.end - cell.begin);
    }
};

// Reads row-wise data (an array of row tables from key 0, no gaps; the
// columns are every key any row has, in byte order) or column-wise data
// (named arrays from key 0, all of one length).  Throws
// Poco::Data::DataException (code -1) naming the row or column at fault.
CopyData SnapshotCopyData(const TObject* data);

}  // namespace dbi
