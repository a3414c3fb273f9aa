#include "copy/copy_data.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "plugin/text.h"

namespace dbi {
namespace {

[[noreturn]] void Refuse(const std::string& message) { throw Poco::Data::DataException(message, -1); }

struct Bounds {
    int32_t count = 0, lowest = 0, highest = -1;
};

Bounds BoundsOf(ZTable* table) {
    Bounds b;
    Zorn_HashGetBounds(table, &b.count, &b.lowest, &b.highest);
    return b;
}

bool GapFreeFromZero(const Bounds& b) { return b.count == 0 || (b.lowest == 0 && b.count == b.highest + 1); }

std::string KeyText(const TObject& key) { return host_text(&key); }

CopyCell CellOf(const TObject* v, std::string& arena) {
    CopyCell cell;
    if (v == nullptr) {
        cell.kind = kCellMissing;
        return cell;
    }
    cell.kind = v->type;
    switch (v->type) {
    case ZT_INT: cell.integer = v->v.i; break;
    case ZT_INT64: cell.integer = v->v.i64; break;
    case ZT_REAL: cell.real = v->v.d; break;
    case ZT_STRING:
    case ZT_STROBJ:
    case ZT_BINARY: {
        cell.begin = arena.size();
        const int32_t length = Zorn_StringLen(v);
        arena.append(Zorn_AsString(v), static_cast<std::size_t>(length));
        cell.length = static_cast<uint32_t>(length);
        break;
    }
    case ZT_WSTRING: {
        const uint16_t* wide = Zorn_AsWString(v);
        std::size_t n = 0;
        while (wide != nullptr && wide[n] != 0 && (v->len == 0 || n + 1 < static_cast<std::size_t>(v->len))) ++n;
        cell.begin = arena.size();
        arena += wide_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide), n));
        if (arena.size() - cell.begin > UINT32_MAX) Refuse("a wide string of the data takes more than 4 GiB as UTF-8; copy such a value on its own");
        cell.length = static_cast<uint32_t>(arena.size() - cell.begin);
        break;
    }
    default: break;  // nil; a table or another kind is refused when converted
    }
    return cell;
}

const char* KindName(uint8_t type) {
    switch (type) {
    case ZT_INT:
    case ZT_INT64: return "an integer";
    case ZT_REAL: return "a number";
    case ZT_STRING:
    case ZT_STROBJ:
    case ZT_WSTRING: return "a string";
    case ZT_BINARY: return "a byte string";
    case ZT_NIL: return "nil";
    default: return "a value of another kind";
    }
}

// The column of each key of the rows, numbered as the keys are first met.
// The kernel interns short string keys, so the rows of one table share
// their key objects: a key is looked up by its object's address (the
// previous row's key at the same slot first), and its text is read only
// the first time an object is met (a key that is no string object is read
// every time).
class RowKeys {
public:
    // The key's column; `met` is called with its name when it is new.
    template <class Met>
    std::size_t column(const TObject& key, std::size_t slot, Met met) {
        if (key.type != ZT_STROBJ) return byText(key, met);
        // Read by value: the host packs its values, so a reference to the
        // pointer inside one may be misaligned.
        const void* const object = key.v.so;
        if (slot >= guesses_.size()) guesses_.resize(slot + 1, {nullptr, 0});
        auto& guess = guesses_[slot];
        if (guess.first == object) return guess.second;
        auto found = objects_.find(object);
        const std::size_t column = found != objects_.end() ? found->second : byText(key, met);
        if (found == objects_.end()) objects_.emplace(object, column);
        guess = {object, column};
        return column;
    }

private:
    template <class Met>
    std::size_t byText(const TObject& key, Met met) {
        auto [named, added] = names_.emplace(KeyText(key), names_.size());
        if (added) met(named->first);
        return named->second;
    }

    std::unordered_map<std::string, std::size_t> names_;
    std::unordered_map<const void*, std::size_t> objects_;
    std::vector<std::pair<const void*, std::size_t>> guesses_;
};

CopyData RowWise(ZTable* table) {
    CopyData data;
    data.row_wise = true;
    const Bounds b = BoundsOf(table);
    if (!GapFreeFromZero(b))
        Refuse(fmt::format("the rows of the data must be numbered from 0 without gaps; it holds {} rows numbered "
                           "{} to {}",
                           b.count, b.lowest, b.highest));
    data.rows = static_cast<std::size_t>(b.count);
    // The columns are those of all rows: a key first met in a later row
    // is missing from the rows before.
    RowKeys keys;
    const auto addColumn = [&](const std::string& name) {
        std::vector<CopyCell> cells(data.rows);
        for (CopyCell& cell : cells) cell.kind = kCellMissing;
        data.columns.push_back(CopyDataColumn{name, std::move(cells)});
    };
    for (int32_t row = 0; row < b.count; ++row) {
        TObject* value = Zorn_HashGetInt(table, row);
        if (value == nullptr || value->type != ZT_TABLE)
            Refuse(fmt::format("row {} of the data is {}, not a table of column values; nothing was written", row,
                               value == nullptr ? "missing" : KindName(value->type)));
        ZTable* r = value->v.t;
        for (int32_t i = 0; i < r->order_count; ++i) {
            const ZEntry* entry = r->order[i];
            const std::size_t column = keys.column(entry->key, static_cast<std::size_t>(i), addColumn);
            CopyCell& cell = data.columns[column].cells[static_cast<std::size_t>(row)];
            if (cell.kind == kCellMissing) cell = CellOf(&entry->value, data.arena);
        }
    }
    // In byte order of their names.
    std::sort(data.columns.begin(), data.columns.end(),
              [](const CopyDataColumn& a, const CopyDataColumn& b) { return a.name < b.name; });
    return data;
}

CopyData ColumnWise(ZTable* table) {
    CopyData data;
    for (int32_t i = 0; i < table->order_count; ++i) {
        const ZEntry* entry = table->order[i];
        const std::string name = KeyText(entry->key);
        if (entry->value.type != ZT_TABLE) Refuse(fmt::format("param {} vaule isn't array", name));
        ZTable* array = entry->value.v.t;
        TObject* inner = Zorn_HashGetSZString(array, "Value");
        if (inner != nullptr && inner->type == ZT_TABLE) array = inner->v.t;
        const Bounds b = BoundsOf(array);
        if (!GapFreeFromZero(b)) Refuse(fmt::format("param {} vaule isn't array", name));
        const std::size_t rows = static_cast<std::size_t>(b.count);
        if (i > 0 && rows != data.rows)
            Refuse(fmt::format("column {} holds {} values and column {} holds {}; every column must hold one value "
                               "per row",
                               name, rows, data.columns.front().name, data.rows));
        data.rows = rows;
        CopyDataColumn column{name, {}};
        column.cells.reserve(rows);
        for (int32_t row = 0; row < b.count; ++row) column.cells.push_back(CellOf(Zorn_HashGetInt(array, row), data.arena));
        // A gap-free array has every key; a nil element reads as nil, never missing.
        for (CopyCell& cell : column.cells)
            if (cell.kind == kCellMissing) cell.kind = ZT_NIL;
        data.columns.push_back(std::move(column));
    }
    return data;
}

}  // namespace

CopyData SnapshotCopyData(const TObject* data) {
    ZTable* table = data->v.t;
    return table->order_count > 0 ? ColumnWise(table) : RowWise(table);
}

}  // namespace dbi
