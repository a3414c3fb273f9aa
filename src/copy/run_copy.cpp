/*
 * Runs one copy of snapshot data into a table through a session. Copy converts and splits the
 * table name and checks @merge support. It may then create the table from the kinds of the values
 * before probing the target. Each data column is matched to a target column by name, ignoring
 * case, then converted, and rows that omit the same columns are grouped into runs for
 * WriteCopyRows. RunCopy catches every failure into a CopyResult that also reports how many rows
 * were written.
 */
#include "copy/run_copy.h"

#include <map>
#include <memory>

#include <Poco/Data/DataException.h>
#include <absl/strings/str_split.h>
#include <fmt/format.h>

#include "connector/copy/bulk_copy.h"
#include "copy/copy_values.h"
#include "exec/sql_text_encoding.h"
#include "plugin/guard.h"
#include "plugin/text.h"
#include "session/session_use.h"

namespace dbi {
namespace {

[[noreturn]] void Refuse(const std::string& message) { throw Poco::Data::DataException(message, -1); }

bool IsIdentifier(const std::string& part) {
    if (part.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(part[0]);
    // An identifier starts with a letter, _ or a byte of 0x80 or above, and may go on with digits
    // and $ too: "t$1" passes, "1t" fails.
    if (!(std::isalpha(first) || first == '_' || first >= 0x80)) return false;
    for (unsigned char c : part)
        if (!(std::isalnum(c) || c == '_' || c == '$' || c >= 0x80)) return false;
    return true;
}

// The type a created column takes from all of its values.
CopyColumnKind KindOf(const CopyData& data, const CopyDataColumn& column, const CopyContext& context) {
    // Worked cases: 1 and 3000000000 give BigInteger; 1 and 2.5 give Real; an all-number @date
    // column gives DateTime even if every value is an integer; a column with only nil gives
    // Untyped.
    bool any = false, ints = true, wide = false, numbers = true, bytes = true;
    for (const CopyCell& c : column.cells) {
        if (c.kind == ZT_NIL || c.kind == kCellMissing) continue;
        any = true;
        const bool integer = c.kind == ZT_INT || c.kind == ZT_INT64;
        ints = ints && integer;
        wide = wide || (integer && (c.integer < INT32_MIN || c.integer > INT32_MAX));
        numbers = numbers && (integer || c.kind == ZT_REAL);
        bytes = bytes && c.kind == ZT_BINARY;
    }
    (void)data;
    if (!any) return CopyColumnKind::Untyped;
    if (context.date_columns.count(column.name) != 0 && numbers) return CopyColumnKind::DateTime;
    if (ints) return wide ? CopyColumnKind::BigInteger : CopyColumnKind::Integer;
    if (numbers) return CopyColumnKind::Real;
    if (bytes) return CopyColumnKind::Bytes;
    return CopyColumnKind::Text;
}

// Rows that leave out the same columns go together: a missing key, or nil
// for a NOT NULL column, leaves the column to its default.
std::vector<CopyRun> RunsOf(const CopyData& data, const std::vector<const CopyDataColumn*>& columns,
                            const CopyTarget& target, const std::vector<std::size_t>& targetIndex) {
    std::vector<CopyRun> runs;
    std::vector<std::size_t> present;  // reused: one row's columns
    for (std::size_t row = 0; row < data.rows; ++row) {
        present.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const CopyCell& cell = columns[i]->cells[row];
            // nil in a nullable column stays as an explicit NULL; in a NOT NULL column it is left
            // out, so the column's default applies.
            const bool leftOut = cell.kind == kCellMissing ||
                                 (cell.kind == ZT_NIL && !target.columns[targetIndex[i]].nullable);
            if (!leftOut) present.push_back(i);
        }
        // A run grows only while consecutive rows have the same column set: rows 0 and 1 with
        // {a,b} and row 2 with {a} give runs [0,2) and [2,3).
        if (!runs.empty() && runs.back().columns == present && runs.back().end == row) {
            ++runs.back().end;
        } else {
            runs.push_back(CopyRun{present, row, row + 1});
        }
    }
    return runs;
}

void Copy(SessionUse& use, const std::string& table, const CopyData& data, const CopyContext& context,
          uint64_t& written) {
    const Connector& connector = use.connector();
    // Names go into SQL text: where SQL text is written in a configured
    // encoding (ODBC), so are they; messages name them as converted.
    std::string tableText = table;
    // The name is converted before splitting, so both the parts and the messages use the converted
    // text.
    ConvertSqlTextEncoding(connector, tableText);
    const std::vector<std::string> parts = SplitTableName(tableText, CopyTableNameParts(connector));
    if (context.merge && !CopyCanMerge(connector))
        Refuse(fmt::format("@merge is not available for copies on {} sessions; copy without it",
                           connector.kind_name()));
    // Data with no columns creates nothing.
    if (context.create_table && !data.columns.empty()) {
        std::vector<std::pair<std::string, CopyColumnKind>> columns;
        for (const CopyDataColumn& column : data.columns) {
            std::string name = column.name;
            ConvertSqlTextEncoding(connector, name);
            columns.emplace_back(name, KindOf(data, column, context));
        }
        CreateCopyTable(connector, parts, columns);
    }
    // The probe comes after any creation, so a table just created is found; an empty column list
    // means there is no table.
    CopyTarget target = ProbeCopyTarget(connector, parts, context.merge);
    if (target.columns.empty())
        Refuse(fmt::format("table {} does not exist; create it first or copy with @create_table(1)", tableText));
    if (context.merge && target.keys.empty())
        Refuse(fmt::format("@merge needs the primary key of table {}, and it has none", tableText));

    // Each data column to the target column of that name, ignoring case.
    std::map<std::string, std::size_t, NameLess> byName;
    // emplace keeps the first of any target names that are equal ignoring case.
    for (std::size_t i = 0; i < target.columns.size(); ++i) byName.emplace(target.columns[i].name, i);
    std::vector<const CopyDataColumn*> columns;
    std::vector<std::size_t> targetIndex;
    std::map<std::size_t, std::string> taken;
    for (const CopyDataColumn& column : data.columns) {
        std::string name = column.name;
        ConvertSqlTextEncoding(connector, name);
        auto found = byName.find(name);
        if (found == byName.end())
            Refuse(fmt::format("the data names column {}, which table {} does not have; nothing was written",
                               name, tableText));
        // Two data names that match one target column ignoring case, such as "Id" and "ID", are
        // refused.
        if (!taken.emplace(found->second, name).second)
            Refuse(fmt::format("the data names column {} twice ({} and {}); nothing was written",
                               target.columns[found->second].name, taken[found->second], name));
        columns.push_back(&column);
        targetIndex.push_back(found->second);
    }
    // Only the columns the data names, in the data's order.
    CopyTarget used;
    // used lists only the data's columns, in the data's order, so values[i] and used.columns[i]
    // line up.
    used.table = target.table;
    used.keys = target.keys;
    std::vector<CopyColumnValues> values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        CopyTargetColumn column = target.columns[targetIndex[i]];
        // An @date column whose target is not a date, time or timestamp, a decimal or a blob is
        // converted as timestamp text.
        if (context.date_columns.count(column.name) != 0 &&
            (column.type < kCopyDate || column.type > kCopyTimestamp) && !column.decimal &&
            column.type != kCopyBlob)
            column.type = kCopyTimestamp;
        values.push_back(ConvertCopyColumn(data, *columns[i], column));
        used.columns.push_back(std::move(column));
    }
    // used.columns already follows the data's order, so each data column maps to its own index.
    std::vector<std::size_t> identity(columns.size());
    for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = i;
    const std::vector<CopyRun> runs = RunsOf(data, columns, used, identity);
    WriteCopyRows(connector, CopyWrite{used, values, runs, context.merge}, written);
}

}  // namespace

std::vector<std::string> SplitTableName(const std::string& name, std::size_t maxParts) {
    // Splits at every dot, so "a..b" yields an empty part and is refused; the connector sets how
    // many parts are allowed.
    std::vector<std::string> parts = absl::StrSplit(name, '.');
    bool ok = parts.size() <= maxParts;
    for (const std::string& part : parts) ok = ok && IsIdentifier(part);
    if (!ok)
        Refuse(fmt::format("the table name {} is not a table or schema.table of letters, digits and _; name the "
                           "table plainly",
                           name));
    return parts;
}

void RunCopy(SessionUse& use, const std::string& table, const CopyData& data, const CopyContext& context,
             CopyResult& result) noexcept {
    uint64_t written = 0;
    // written holds the rows written before any failure, and it is reported together with that
    // failure.
    auto failure = capture_failure([&] { Copy(use, table, data, context, written); });
    result.count = static_cast<int64_t>(written);
    if (!failure) return;
    // The driver's messages are UTF-8; the script reads the host's code page.
    if (failure->data_access && use.connector().can.messages_in_utf8)
        failure->message = utf8_to_local(failure->message);
    RecordCopyFailure(*failure, result);
}

void RunCopy(const SessionPtr& session, const std::string& table, const CopyData& data, const CopyContext& context,
             CopyResult& result) noexcept {
    std::unique_ptr<SessionUse> use;
    // A failure to take the session into use is reported like any other copy failure.
    if (auto failure = capture_failure([&] { use = std::make_unique<SessionUse>(session); }))
        return RecordCopyFailure(*failure, result);
    RunCopy(*use, table, data, context, result);
}

void RecordCopyFailure(const Failure& failure, CopyResult& result) noexcept {
    result.status = failure.status;
    result.message = failure.message;
}

}  // namespace dbi
