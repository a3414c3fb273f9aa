#include "result/output_targets.h"

#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/values/column_type.h"
#include "result/column_names.h"
#include "result/column_value.h"
#include "result/declared_value.h"
#include "result/host_value.h"

namespace dbi {
namespace {

// "@@i32 target 2": the annotation and its position among the targets.
std::string TargetName(const IntoTarget& target, std::size_t index) {
    return fmt::format("{} target {}", target.annotation.empty() ? "@@" : target.annotation, index + 1);
}

// The annotation that takes every row instead of one: "@@i32" -> "@@i32vec";
// "@@vec" for the types without a vector form.
std::string VectorForm(const std::string& annotation) {
    static const char* const kWithVector[] = {"@@i32", "@@i64", "@@f32", "@@f64", "@@str",
                                               "@@wstr", "@@blob", "@@date", "@@time", "@@datetime"};
    for (const char* name : kWithVector)
        if (annotation == name) return annotation + "vec";
    return "@@vec";
}

// Refuses, before any variable changes, a result the targets cannot take
// without guessing: a target without a column, a scalar target offered
// several rows, a declared type no value converts to.
void CheckShape(const OutputTargets& targets, std::size_t columns, std::size_t rows) {
    for (std::size_t i = 0; i < targets.into.size(); ++i) {
        const IntoTarget& t = targets.into[i];
        if (i >= columns)
            throw Poco::Data::DataException(
                fmt::format("{} has no column to receive: the statement returned {} column{}; give one target per "
                            "column",
                            TargetName(t, i), columns, columns == 1 ? "" : "s"));
        if (!targets.singleRowInto) continue;
        if (t.what.dataType != -1) CheckDeclarable(t.what.dataType, TargetName(t, i));
        if (t.what.isVector != 1 && rows > 1)
            throw Poco::Data::DataException(fmt::format("{} receives one value but the statement returned {} rows; use {}",
                                                        TargetName(t, i), rows, VectorForm(t.annotation)));
    }
}

// The live variables of the targets, in order (null where the host has none).
std::vector<TObject*> Variables(ZContext* ctx, const OutputTargets& targets) {
    std::vector<TObject*> vars;
    vars.reserve(targets.into.size());
    for (const IntoTarget& t : targets.into) vars.push_back(VariableOf(ctx, t.variable));
    return vars;
}

// The variable becomes a fresh array (nothing left from an earlier value).
ZTable* FreshArray(ZContext* ctx, TObject* var, std::size_t room) {
    Zorn_FreeObjectContent(var);
    return Zorn_ForceTable(ctx, var, static_cast<int32_t>(room))->v.t;
}

TObject* Element(ZContext* ctx, ZTable* table, std::size_t row) {
    return Zorn_HashSetInt(ctx, table, static_cast<int32_t>(row));
}

// Typed targets (@@i32, @@strvec ...): a scalar takes the one row, a vector
// every row; each cell is converted to the declared type.  NULL is nil.
void DeliverTyped(ZContext* ctx, const OutputTargets& targets, ResultSource& source, const ResultSettings& settings,
                  std::size_t rows) {
    const std::vector<TObject*> vars = Variables(ctx, targets);
    std::vector<ZTable*> arrays(vars.size(), nullptr);
    for (std::size_t i = 0; i < vars.size(); ++i) {
        if (vars[i] == nullptr) continue;
        if (targets.into[i].what.isVector == 1)
            arrays[i] = FreshArray(ctx, vars[i], rows);
        else
            Zorn_FreeObjectContent(vars[i]);
    }
    // Row by row: a source may rely on reading its rows in order.
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < vars.size(); ++i) {
            if (vars[i] == nullptr) continue;
            const IntoTarget& t = targets.into[i];
            TObject* dest = arrays[i] != nullptr ? Element(ctx, arrays[i], r) : vars[i];
            const Poco::Dynamic::Var cell = source.value(r, i);
            if (cell.isEmpty())
                Zorn_FreeObjectContent(dest);
            else if (t.what.dataType == -1)
                ColumnValueToHost(ctx, source.columnType(i), source.columnName(i), cell, dest, true, settings.wide, "",
                                  "");
            else
                BinderValueToHost(ctx, dest, CellAsDeclared(cell, t.what.dataType, TargetName(t, i)),
                                  HostValueRules::Target(TargetName(t, i)));
        }
    }
}

// Plain `@@` / `@@vec` targets: one row gives scalars (a vector target an
// array of one, converted to its declared type if it has one); several rows
// give arrays converted by the columns' own types.
void DeliverPlaceholders(ZContext* ctx, const OutputTargets& targets, ResultSource& source,
                         const ResultSettings& settings, std::size_t rows) {
    const std::vector<TObject*> vars = Variables(ctx, targets);
    if (rows == 1) {
        for (std::size_t i = 0; i < vars.size(); ++i) {
            if (vars[i] == nullptr) continue;
            const IntoTarget& t = targets.into[i];
            Zorn_FreeObjectContent(vars[i]);
            const Poco::Dynamic::Var cell = source.value(0, i);
            if (cell.isEmpty()) continue;  // nil, whatever the NULL setting
            TObject* dest = vars[i];
            if (t.what.isVector == 1) {
                dest = Element(ctx, FreshArray(ctx, vars[i], 4), 0);
                if (t.what.dataType != -1) {
                    HostValueRules rules = HostValueRules::Target(TargetName(t, i));
                    rules.wide = settings.wide;
                    ValueToHost(ctx, dest, CellAsDeclaredVar(cell, t.what.dataType, TargetName(t, i)), rules);
                    continue;
                }
            }
            ColumnValueToHost(ctx, source.columnType(i), source.columnName(i), cell, dest, settings.nullAsNil,
                              settings.wide, "", "");
        }
        return;
    }
    std::vector<ZTable*> arrays(vars.size(), nullptr);
    for (std::size_t i = 0; i < vars.size(); ++i)
        if (vars[i] != nullptr) arrays[i] = FreshArray(ctx, vars[i], rows);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < vars.size(); ++i)
            if (arrays[i] != nullptr)
                ColumnValueToHost(ctx, source.columnType(i), source.columnName(i), source.value(r, i),
                                  Element(ctx, arrays[i], r), settings.nullAsNil, settings.wide, "", "");
}

}  // namespace

void DescribeColumns(ZContext* ctx, const OutputTargets& targets, ResultSource& source,
                     const ResultSettings& settings) {
    if (targets.meta.empty()) return;
    TObject* var = VariableOf(ctx, targets.meta.front());
    if (var == nullptr) return;
    const std::size_t columns = source.columnCount();
    ZTable* table = FreshArray(ctx, var, columns);
    for (std::size_t c = 0; c < columns; ++c) {
        std::string name = ConvertColumnName(source.columnName(c), settings);
        // The description shows names upper-cased under either case setting.
        if (settings.caseMode != ResultSettings::Unchanged) name = FoldColumnName(name, ResultSettings::Upper);
        ZTable* entry = FreshArray(ctx, Element(ctx, table, c), 4);
        Zorn_SetStringEx(ctx, Zorn_HashSetInt(ctx, entry, 0), name.data(), static_cast<int32_t>(name.size()));
        Zorn_SetString(ctx, Zorn_HashSetInt(ctx, entry, 1), column_type_name(source.columnType(c)));
    }
}

void DeliverIntoTargets(ZContext* ctx, const OutputTargets& targets, ResultSource& source,
                        const ResultSettings& settings) {
    if (targets.into.empty()) return;
    const std::size_t columns = source.columnCount();
    if (columns == 0) return;
    const std::size_t rows = source.rowCount();
    CheckShape(targets, columns, rows);
    if (rows == 0) return;
    if (targets.singleRowInto)
        DeliverTyped(ctx, targets, source, settings, rows);
    else
        DeliverPlaceholders(ctx, targets, source, settings, rows);
}

}  // namespace dbi
