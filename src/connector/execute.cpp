#include "connector/execute.h"

#include <Poco/Exception.h>

#include "connector/binding_check.h"
#include "connector/odbc/row_count.h"
#include "connector/per_row_count.h"
#include "connector/poco_gate.h"

namespace dbi {
namespace {

// The one error of 1.11's StatementExecutor::execute() that is raised after
// it has freed the stored result: the server's refusal, a StatementException
// whose text the connector's exception prefixes.  Its other errors (not
// connected, not compiled, parameter count) come before the result is
// touched.
bool freed_postgres_result(const Poco::Exception& error) {
    return error.message().rfind("[PostgreSQL]: postgresql_stmt_execute error", 0) == 0;
}

void make_reexecutable(Poco::Data::StatementImpl& impl) {
    gate::MarkStatementDone(impl);
    gate::ForgetSqliteLeftover(impl);
}

}  // namespace

std::size_t RunStatement(Poco::Data::Statement& stmt, Backend backend) {
    CheckBindings(stmt, backend);
    Poco::Data::StatementImpl& impl = *gate::ImplOf(stmt);
    PerRowCount* perRow = PerRowCount::Attach(impl, backend);
    if (perRow != nullptr) perRow->Restart();
    try {
        const std::size_t count = stmt.execute();
        if (backend == Backend::ODBC) {
            if (std::optional<std::size_t> bulk = OdbcBulkRowCount(impl)) return *bulk;
        }
        return perRow != nullptr ? perRow->Total(count) : count;
    } catch (const Poco::Exception& error) {
        if (backend == Backend::PostgreSQL && freed_postgres_result(error)) gate::ForgetFreedPostgresResult(impl);
        make_reexecutable(impl);
        throw;
    } catch (...) {
        make_reexecutable(impl);
        throw;
    }
}

}  // namespace dbi
