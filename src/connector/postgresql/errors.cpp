#include "connector/postgresql/postgresql.h"

namespace dbi {

// The connector's exception prefixes the server's refusal with this text.
bool PostgresResultFreedBy(const Poco::Exception& error) {
    return error.message().rfind("[PostgreSQL]: postgresql_stmt_execute error", 0) == 0;
}

}  // namespace dbi
