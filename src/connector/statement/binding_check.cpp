/*
 * Checks a statement's bindings before it runs. Every binding must carry the same nonzero number
 * of rows. Where the backend can count markers without running the text, the total of bound values
 * must also equal that count. Values are summed from each binding's column count, so one binding
 * can fill several markers. Backends with no count here skip the marker check.
 */
#include "connector/statement/binding_check.h"

#include <algorithm>
#include <optional>

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/connector.h"
#include "connector/odbc/odbc.h"
#include "connector/gate/poco_gate.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {
namespace {

std::optional<std::size_t> marker_count(Poco::Data::Statement& stmt, const Connector& connector) {
    const std::string sql = stmt.toString();
    const Backend backend = connector.backend;
    // PostgreSQL markers are counted from the text. ODBC asks the driver, which needs the
    // connection handle.
    if (backend == Backend::PostgreSQL) return PostgresMarkerCount(sql);
    // SQLite statements check their markers as they compile.
    if (backend != Backend::ODBC) return std::nullopt;
    return OdbcParameterCount(static_cast<SQLHDBC>(connector.odbc()), sql);
}

}  // namespace

void CheckBindings(Poco::Data::Statement& stmt, const Connector& connector) {
    const Poco::Data::AbstractBindingVec& bindings = gate::BindingsOf(*gate::ImplOf(stmt));

    std::size_t values = 0;
    std::size_t firstRows = 0;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const std::size_t rows = bindings[i]->numOfRowsHandled();
        // This is the 1-based marker of the binding's first value. If the first binding fills 2
        // columns, the second binding is reported as parameter 3.
        const std::size_t position = values + 1;
        if (rows == 0)
            throw Poco::Data::BindingException(fmt::format(
                "parameter {} is an empty list of values: the statement would run for no row; bind at least one "
                "value or leave the statement unrun",
                position));
        if (i == 0) {
            firstRows = rows;
        } else if (rows != firstRows) {
            throw Poco::Data::BindingException(fmt::format(
                "parameter {} holds {} {} but parameter 1 holds {}: every parameter needs the same number of rows "
                "(a single value is not repeated beside a list; make it a list of {} values)",
                position, rows, rows == 1 ? "value" : "values", firstRows, std::max(rows, firstRows)));
        }
        values += bindings[i]->numOfColumnsHandled();
    }

    // Without values, every connector refuses a text with markers itself;
    // counting them costs a prepare (a round trip on ODBC), so only a
    // statement with values pays it.
    if (values == 0) return;
    const std::optional<std::size_t> markers = marker_count(stmt, connector);
    // An empty optional means this backend has no count here, and the marker check is skipped.
    if (markers) CheckMarkerCount(connector.kind_name(), *markers, values);
}

std::size_t BoundValueCount(const Poco::Data::AbstractBindingVec& bindings) {
    std::size_t values = 0;
    for (const Poco::Data::AbstractBinding::Ptr& binding : bindings) values += binding->numOfColumnsHandled();
    return values;
}

void CheckMarkerCount(const char* kind, std::size_t markers, std::size_t values) {
    // Markers and values must match exactly; a surplus on either side is refused.
    if (markers == values) return;
    throw Poco::Data::BindingException(fmt::format(
        "the {} statement has {} parameter {} but {} {} bound: bind one value (or one list of values) per marker",
        kind, markers, markers == 1 ? "marker" : "markers", values, values == 1 ? "value is" : "values are"));
}

}  // namespace dbi
