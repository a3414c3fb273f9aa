#include "bind/host_columns.h"

#include <algorithm>
#include <map>
#include <strings.h>

#include <fmt/format.h>

#include "bind/binder_error.h"
#include "bind/typed_value.h"
#include "plugin/host_api.h"
#include "plugin/text.h"

namespace dbi {
namespace {

bool IsIntKey(const TObject& key) { return key.type == ZT_INT; }
bool IsStringKey(const TObject& key) { return key.type == ZT_STRING || key.type == ZT_STROBJ; }

// Integer-keyed entries in storage order: {key, value}.
std::vector<std::pair<int32_t, const TObject*>> IntEntries(const TObject* table) {
    std::vector<std::pair<int32_t, const TObject*>> out;
    if (table == nullptr || table->type != ZT_TABLE || table->v.t == nullptr) return out;
    const ZTable* t = table->v.t;
    out.reserve(static_cast<std::size_t>(t->count));
    for (int32_t i = 0; i < t->count; ++i) {
        const ZEntry* e = t->entries[i];
        if (e != nullptr && IsIntKey(e->key)) out.emplace_back(static_cast<int32_t>(e->key.v.i), &e->value);
    }
    return out;
}

// String-keyed entries in the table's order: {name, value}.
std::vector<std::pair<std::string, const TObject*>> StringEntries(const TObject* table) {
    std::vector<std::pair<std::string, const TObject*>> out;
    if (table == nullptr || table->type != ZT_TABLE || table->v.t == nullptr) return out;
    const ZTable* t = table->v.t;
    for (int32_t i = 0; i < t->order_count; ++i) {
        const ZEntry* e = t->order[i];
        if (e != nullptr && IsStringKey(e->key)) out.emplace_back(host_text(&e->key), &e->value);
    }
    return out;
}

// Cells of a list, with the key each came from (for messages); no keys:
// each cell's key is its position.  An array whose entries are its keys 0
// to n-1 in order (how a script fills one) is read in place.
struct Cells {
    ZEntry* const* entries = nullptr;  // in place: entries[i] holds key i
    std::size_t inPlace = 0;
    std::vector<const TObject*> values;
    std::vector<int32_t> keys;

    std::size_t size() const { return entries != nullptr ? inPlace : values.size(); }
    const TObject* at(std::size_t i) const { return entries != nullptr ? &entries[i]->value : values[i]; }
    int32_t keyAt(std::size_t i) const { return keys.empty() ? static_cast<int32_t>(i) : keys[i]; }
};

// The elements of an array: keys 0 to the highest, a missing key being a
// NULL element, so that {1, nil, 3} binds three rows.  Keys below 0, or so
// sparse that filling the gaps would invent most of the list, are taken as
// they are stored.  Arrays of many thousands of elements are the usual
// case: one pass over the entries finds whether they are in key order.
Cells ArrayElements(const TObject* table) {
    Cells cells;
    if (table == nullptr || table->type != ZT_TABLE || table->v.t == nullptr) return cells;
    const ZTable* t = table->v.t;
    int32_t lowest = 0;
    int32_t highest = -1;
    Zorn_HashGetBounds(table->v.t, nullptr, &lowest, &highest);
    int32_t stored = 0;
    bool inKeyOrder = true;
    for (int32_t i = 0; i < t->count; ++i) {
        const ZEntry* e = t->entries[i];
        if (e == nullptr || !IsIntKey(e->key)) {
            inKeyOrder = false;
            continue;
        }
        inKeyOrder = inKeyOrder && e->key.v.i == i;
        ++stored;
    }
    if (stored == 0) return cells;
    if (inKeyOrder) {
        cells.entries = t->entries;
        cells.inPlace = static_cast<std::size_t>(stored);
        return cells;
    }
    if (lowest < 0 || static_cast<std::size_t>(highest) >= 2 * static_cast<std::size_t>(stored) + 1024) {
        for (const auto& [key, value] : IntEntries(table)) {
            cells.values.push_back(value);
            cells.keys.push_back(key);
        }
        return cells;
    }
    cells.values.assign(static_cast<std::size_t>(highest) + 1, nullptr);
    for (int32_t i = 0; i < t->count; ++i) {
        const ZEntry* e = t->entries[i];
        if (e != nullptr && IsIntKey(e->key)) cells.values[static_cast<std::size_t>(e->key.v.i)] = &e->value;
    }
    return cells;
}

bool Absent(const TObject* v) { return v == nullptr || IsNil(v); }

const char* KindName(const TObject* v) {
    switch (v->type) {
    case ZT_INT: return "integer";
    case ZT_REAL: return "real";
    case ZT_STRING:
    case ZT_STROBJ: return "string";
    case ZT_TABLE: return "table";
    case ZT_BINARY: return "byte string";
    case ZT_INT64: return "64-bit integer";
    case ZT_WSTRING: return "wide string";
    default: return "value";
    }
}

const char* TypeName(int code) {
    switch (code) {
    case 1: return "i8";
    case 2: return "u8";
    case 3: return "i16";
    case 4: return "u16";
    case 5: return "i32";
    case 6: return "u32";
    case 7: return "i64";
    case 8: return "u64";
    case 9: return "f32";
    case 10: return "f64";
    case 11: return "str";
    case 12: return "wstr";
    case 13: return "blob";
    case 15: return "date";
    case 16: return "time";
    case 17: return "datetime";
    default: return "?";
    }
}

// The list type of a column data type code; none for codes without one.
std::optional<int> ListCode(int code) {
    switch (code) {
    case 0:
    case 5: return 5;
    case 11:
    case 18: return 11;
    case 13:
    case 14: return 13;
    default: return code >= 1 && code <= 17 ? std::optional<int>(code) : std::nullopt;
    }
}

// The list type an untyped element's kind gives.
std::optional<int> KindCode(const TObject* v) {
    switch (v->type) {
    case ZT_INT: return 5;
    case ZT_REAL: return 10;
    case ZT_STRING:
    case ZT_STROBJ: return 11;
    case ZT_BINARY: return 13;
    case ZT_INT64: return 7;
    case ZT_WSTRING: return 12;
    default: return std::nullopt;
    }
}

BindValue EmptyList(int code) {
    switch (code) {
    case 1: return std::vector<Poco::Int8>();
    case 2: return std::vector<Poco::UInt8>();
    case 3: return std::vector<Poco::Int16>();
    case 4: return std::vector<Poco::UInt16>();
    case 5: return std::vector<Poco::Int32>();
    case 6: return std::vector<Poco::UInt32>();
    case 7: return std::vector<Poco::Int64>();
    case 8: return std::vector<Poco::UInt64>();
    case 9: return std::vector<float>();
    case 10: return std::vector<double>();
    case 11: return std::vector<std::string>();
    case 12: return std::vector<Poco::UTF16String>();
    case 13: return std::vector<Blob>();
    case 15: return std::vector<Poco::Data::Date>();
    case 16: return std::vector<Poco::Data::Time>();
    case 17: return std::vector<Poco::DateTime>();
    default: BinderError(fmt::format("can't bind vec type {}", code));
    }
}

template <class L>
struct ListOf : std::false_type {};
template <class T>
struct ListOf<std::vector<T>> : std::true_type {};

// The element as T without going through a binder value, for the kinds
// arrays usually hold: the same value the typed conversion gives, without
// building and copying a variant per element.
template <class T>
bool DirectElement(const TObject* cell, std::vector<T>& elements) {
    // Host values are packed records: their payload is read into a local
    // first, never bound to a reference.
    if constexpr (std::is_same_v<T, Poco::Int32>) {
        if (cell->type != ZT_INT) return false;
        const Poco::Int32 value = cell->v.i;
        elements.push_back(value);
        return true;
    } else if constexpr (std::is_same_v<T, Poco::Int64>) {
        Poco::Int64 value = 0;
        if (cell->type == ZT_INT) value = cell->v.i;
        else if (cell->type == ZT_INT64) value = cell->v.i64;
        else return false;
        elements.push_back(value);
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        if (cell->type != ZT_REAL) return false;
        const double value = cell->v.d;
        elements.push_back(value);
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (cell->type != ZT_STRING && cell->type != ZT_STROBJ) return false;
        elements.push_back(host_text(cell));
        return true;
    } else {
        return false;
    }
}

// Appends a binder value of the list's element type.
void AppendConverted(BindValue& list, BindValue&& element) {
    std::visit(
        [&](auto& elements) {
            using L = std::decay_t<decltype(elements)>;
            if constexpr (ListOf<L>::value) elements.push_back(std::move(std::get<typename L::value_type>(element)));
        },
        list);
}

PlannedValue NewList(int code, std::string what) {
    PlannedValue planned;
    planned.what = std::move(what);
    planned.isVector = true;
    planned.value = std::make_shared<BindValue>(EmptyList(code));
    return planned;
}

void MarkNull(PlannedValue& list, std::size_t index) {
    list.nulls.resize(index + 1, 0);
    list.nulls[index] = 1;
}

// One list from cells (null: missing) converted to `code`; a NULL element
// holds a default that the NULL mark hides.
PlannedValue CellsList(const Cells& cells, int code, const std::string& what) {
    PlannedValue list = NewList(code, what);
    std::visit(
        [&](auto& elements) {
            using L = std::decay_t<decltype(elements)>;
            if constexpr (ListOf<L>::value) {
                using T = typename L::value_type;
                elements.reserve(cells.size());
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    const TObject* cell = cells.at(i);
                    if (Absent(cell)) {
                        MarkNull(list, i);
                        elements.emplace_back();
                        continue;
                    }
                    if (DirectElement(cell, elements)) continue;
                    std::optional<BindValue> converted;
                    try {
                        converted = HostToTypedValue(cell, code);
                    } catch (const ValueRefused& refused) {
                        BinderError(fmt::format("{}, element {}: {}", what, cells.keyAt(i), refused.message()));
                    }
                    if (!converted)
                        BinderError(fmt::format("{}, element {}: a {} ({}) does not convert to {}; give a value of "
                                                "that type, or nil for NULL",
                                                what, cells.keyAt(i), KindName(cell), Zorn_AsString(cell),
                                                TypeName(code)));
                    elements.push_back(std::move(std::get<T>(*converted)));
                }
            }
        },
        *list.value);
    if (!list.nulls.empty()) list.nulls.resize(cells.size(), 0);
    return list;
}

// The list type that holds two element kinds exactly: integers widen to
// 64-bit integers or to reals (a 64-bit integer beside reals must then be
// one a double holds, which the conversion checks); other kinds mixed keep
// the first, and the elements of another kind are refused by name.
int JoinedCode(int code, int next) {
    if (code == next) return code;
    const auto numeric = [](int c) { return c == 5 || c == 7 || c == 10; };
    if (!numeric(code) || !numeric(next)) return code;
    if (code == 10 || next == 10) return 10;
    return 7;
}

// The list type of an untyped list: the narrowest that holds every non-nil
// element exactly (a list of one kind keeps it); all nil: text.  Cells of a
// kind no list takes give none.
std::optional<int> UntypedListCode(const Cells& cells) {
    std::optional<int> code;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TObject* cell = cells.at(i);
        if (Absent(cell)) continue;
        const std::optional<int> kind = KindCode(cell);
        if (!code) {
            if (!kind) return std::nullopt;
            code = kind;
        } else if (kind) {
            code = JoinedCode(*code, *kind);
        }
    }
    return code ? code : std::optional<int>(11);
}

std::vector<const TObject*> RowTables(const TObject* table) {
    std::vector<const TObject*> rows;
    for (const auto& [key, value] : IntEntries(table))
        if (value->type == ZT_TABLE) rows.push_back(value);
    return rows;
}

// Two-dimensional: one list per integer column key, ascending, each of the
// narrowest type that holds its cells (JoinedCode).
std::vector<PlannedValue> ColumnLists(const TObject* table, const std::string& what) {
    const std::vector<const TObject*> rows = RowTables(table);
    std::map<int32_t, int> codes;
    for (const TObject* row : rows) {
        for (const auto& [key, cell] : IntEntries(row)) {
            if (Absent(cell)) continue;
            const std::optional<int> kind = KindCode(cell);
            auto found = codes.find(key);
            if (found == codes.end()) {
                codes.emplace(key, kind.value_or(-1));
            } else if (found->second >= 0 && kind) {
                found->second = JoinedCode(found->second, *kind);
            }
        }
    }
    std::vector<PlannedValue> lists;
    for (const auto& [key, code] : codes) {
        if (code < 0) continue;
        Cells cells;
        for (const TObject* row : rows) cells.values.push_back(Zorn_HashGetInt(row->v.t, key));
        lists.push_back(CellsList(cells, code, fmt::format("{}, column {}", what, key)));
    }
    return lists;
}

std::vector<PlannedValue> RecordLists(const TObject* table, const DateFields& dateFields, const std::string& what) {
    const std::vector<const TObject*> rows = RowTables(table);
    std::vector<PlannedValue> lists;
    for (const auto& [field, firstValue] : StringEntries(Zorn_HashGetInt(table->v.t, 0))) {
        Cells cells;
        for (const TObject* row : rows)
            cells.values.push_back(
                Zorn_HashGetStringEx(row->v.t, field.data(), static_cast<int32_t>(field.size())));
        std::optional<int> code = UntypedListCode(cells);
        if (!code) continue;
        if (*code == 10 && dateFields.count(field) != 0) code = 17;
        lists.push_back(CellsList(cells, *code, fmt::format("{}, field {}", what, field)));
    }
    return lists;
}

bool IsRecordArray(const TObject* table) {
    const TObject* first = Zorn_HashGetInt(table->v.t, 0);
    return first != nullptr && first->type == ZT_TABLE && !StringEntries(first).empty();
}

}  // namespace

bool Caseless::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

PlannedValue HostScalar(const TObject* value, std::string what) {
    std::optional<BindValue> bound;
    if (value != nullptr) {
        switch (value->type) {
        case ZT_INT: bound = BindValue(static_cast<Poco::Int32>(value->v.i)); break;
        case ZT_REAL: bound = BindValue(static_cast<double>(value->v.d)); break;
        case ZT_STRING:
        case ZT_STROBJ: bound = BindValue(host_text(value)); break;
        case ZT_BINARY: bound = HostToTypedValue(value, 13); break;
        case ZT_INT64: bound = BindValue(static_cast<Poco::Int64>(value->v.i64)); break;
        case ZT_WSTRING: bound = HostToTypedValue(value, 12); break;
        default: break;
        }
    }
    if (!bound) return NullValue(std::move(what));
    PlannedValue planned;
    planned.what = std::move(what);
    planned.value = std::make_shared<BindValue>(std::move(*bound));
    return planned;
}

bool IsOneDimensional(const TObject* table) {
    if (table == nullptr || table->type != ZT_TABLE || table->v.t == nullptr) return false;
    const ZTable* t = table->v.t;
    for (int32_t i = 0; i < t->count; ++i) {
        const ZEntry* e = t->entries[i];
        if (e == nullptr) continue;
        if (!IsIntKey(e->key)) {
            if (e->key.type != ZT_NIL) return false;
        } else if (e->value.type == ZT_TABLE) {
            return false;
        }
    }
    return true;
}

std::optional<PlannedValue> HostArrayList(const TObject* table, std::optional<int> code, const std::string& what) {
    const Cells cells = ArrayElements(table);
    if (cells.size() == 0) return std::nullopt;
    std::optional<int> listCode = code ? ListCode(*code) : std::nullopt;
    if (!listCode) listCode = UntypedListCode(cells);
    if (!listCode) return std::nullopt;
    return CellsList(cells, *listCode, what);
}

std::vector<PlannedValue> TableLists(const TObject* table, const DateFields& dateFields, const std::string& what) {
    if (IsOneDimensional(table)) {
        std::vector<PlannedValue> lists;
        if (auto list = HostArrayList(table, std::nullopt, what)) lists.push_back(std::move(*list));
        return lists;
    }
    if (IsRecordArray(table)) return RecordLists(table, dateFields, what);
    return ColumnLists(table, what);
}

namespace {

// A number among a list's arguments converts as the same number held in a
// variable does (exactly, whatever its literal kind): the arguments of
// @i64(a, 2, c) are variables and literals alike.
std::optional<BindValue> ArgNumberToTyped(const ArgValue& value, int code) {
    TObject number{};
    if (const auto* i32 = std::get_if<int32_t>(&value)) {
        number.type = ZT_INT;
        number.v.i = *i32;
    } else if (const auto* i64 = std::get_if<int64_t>(&value)) {
        number.type = ZT_INT64;
        number.v.i64 = *i64;
    } else if (const auto* real = std::get_if<double>(&value)) {
        number.type = ZT_REAL;
        number.v.d = *real;
    } else {
        return ArgToTypedValue(value, code);
    }
    return HostToTypedValue(&number, code);
}

}  // namespace

PlannedValue ArgList(const std::vector<ArgValue>& values, int code, const std::string& what) {
    const std::optional<int> listCode = ListCode(code);
    if (!listCode) BinderError(fmt::format("can't bind vec type {}", code));
    PlannedValue list = NewList(*listCode, what);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::optional<BindValue> converted;
        try {
            converted = ArgNumberToTyped(values[i], *listCode);
        } catch (const ValueRefused& refused) {
            BinderError(fmt::format("{}, value {}: {}", what, i, refused.message()));
        }
        if (!converted)
            BinderError(fmt::format("{}, value {}: type index {} does not convert to {}; give a value of that type",
                                    what, i, values[i].index(), TypeName(*listCode)));
        AppendConverted(*list.value, std::move(*converted));
    }
    return list;
}

}  // namespace dbi
