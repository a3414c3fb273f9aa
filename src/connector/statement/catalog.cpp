/*
 * Reads a catalogue through ODBC, the only connector that has one; any other connector raises
 * NotSupportedException naming its backend.
 */
#include "connector/statement/catalog.h"

#include <Poco/Data/DataException.h>
#include <fmt/format.h>

#include "connector/odbc/odbc.h"

namespace dbi {

CatalogRows ReadCatalog(const Connector& connector, CatalogKind kind, const CatalogPatterns& patterns) {
    if (void* dbc = connector.odbc()) return ReadOdbcCatalog(dbc, kind, patterns);
    throw Poco::Data::NotSupportedException(
        fmt::format("the {} connector has no catalogue", backend_name(connector.backend)));
}

}  // namespace dbi
