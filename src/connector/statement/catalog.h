// The catalogue of a connector's data source: procedures, their
// parameters, tables, the columns of a table, its primary key and the
// foreign keys that refer to it, read into memory.  Only ODBC sessions have
// one (their driver's catalogue functions); the rows keep the result-column
// names of the ODBC catalogue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "connector/connector.h"

namespace dbi {

enum class CatalogKind {
    Procedures,        // SQLProcedures(catalog, schema)
    ProcedureColumns,  // SQLProcedureColumns(catalog, schema, procedure)
    Columns,           // SQLColumns(catalog, schema, table)
    PrimaryKeys,       // SQLPrimaryKeys(catalog, schema, table)
    ForeignKeys,       // SQLForeignKeys: the keys of other tables that refer to (catalog, schema, table)
    Tables,            // SQLTables(catalog, schema)
};

// What a catalogue call is asked for; an absent part means "all".  Schema
// and object are the catalogue's search patterns ('_' any one character,
// '%' any run) where the call takes patterns; `exact` escapes those
// characters, for a caller that looks one object up by its name.  Texts
// go to the driver as they are (UTF-8).
struct CatalogPatterns {
    std::optional<std::string> catalog;
    std::optional<std::string> schema;
    std::optional<std::string> object;
    bool exact = false;
};

// A value of a catalogue row: text whole, as the driver's narrow bytes, or
// an integer: int32_t where it fits the catalogue's 16- or 32-bit column,
// int64_t for lengths and sizes (and any value wider than its column).
using CatalogValue = std::variant<std::string, int32_t, int64_t>;

// One row: (result-column name, value) in result-column order; NULL and
// empty values are left out.
using CatalogRow = std::vector<std::pair<std::string, CatalogValue>>;

struct CatalogRows {
    int32_t status = 0;   // 0, or -1 with message when the driver failed
    std::string message;  // the driver's diagnostics (UTF-8), as the ODBC connector words them
    std::vector<CatalogRow> rows;
};

// The rows of one catalogue call on the connector's connection; call it
// under the session's use.  A driver error is answered in the result,
// never thrown, and no rows are kept then.  Throws NotSupportedException
// for a connector without a catalogue.
CatalogRows ReadCatalog(const Connector& connector, CatalogKind kind, const CatalogPatterns& patterns);

}  // namespace dbi
