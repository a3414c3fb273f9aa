/*
 * Maps each Backend to its name for messages; Other, or any unlisted value, gives "other".
 */
#include "connector/backend.h"

namespace dbi {

const char* backend_name(Backend backend) {
    switch (backend) {
    case Backend::SQLite: return "SQLite";
    case Backend::PostgreSQL: return "PostgreSQL";
    case Backend::MySQL: return "MySQL";
    case Backend::ODBC: return "ODBC";
    default: return "other";
    }
}

}  // namespace dbi
