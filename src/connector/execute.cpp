#include "connector/execute.h"

#include <Poco/Data/ODBC/ODBCException.h>
#include <Poco/Exception.h>

#include <memory>
#include <optional>
#include <string>

#include "connector/binding_check.h"
#include "connector/odbc/row_count.h"
#include "connector/odbc/statement_timeout.h"
#include "connector/per_row_count.h"
#include "connector/poco_gate.h"
#include "connector/sqlite/error_text.h"
#include "connector/sqlite/text_rows.h"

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

// A statement stopped at its query time-out is reported as such.
void report_stopped(const OdbcQueryTimeout* timeout, const std::string& driverText) {
    if (timeout != nullptr && timeout->stopped(driverText))
        throw Poco::Data::ODBC::ODBCException(QueryTimeoutMessage(timeout->seconds(), driverText));
}

void make_reexecutable(Poco::Data::StatementImpl& impl) {
    gate::MarkStatementDone(impl);
    gate::ForgetSqliteLeftover(impl);
}

// Whatever the execution's outcome.
void after_execution(Poco::Data::StatementImpl& impl, Backend backend) {
    if (backend == Backend::SQLite) ReleaseSqliteTextRows(impl);
}

}  // namespace

std::size_t RunStatement(Poco::Data::Statement& stmt, Backend backend) {
    CheckBindings(stmt, backend);
    Poco::Data::StatementImpl& impl = *gate::ImplOf(stmt);
    PerRowCount* perRow = PerRowCount::Attach(impl, backend);
    if (perRow != nullptr) perRow->Restart();
    const std::unique_ptr<OdbcQueryTimeout> timeout =
        backend == Backend::ODBC ? LimitOdbcStatement(stmt, impl) : nullptr;
    std::size_t count = 0;
    try {
        count = stmt.execute();
    } catch (const Poco::Exception& error) {
        after_execution(impl, backend);
        if (backend == Backend::PostgreSQL && freed_postgres_result(error)) gate::ForgetFreedPostgresResult(impl);
        make_reexecutable(impl);
        report_stopped(timeout.get(), error.message());
        if (backend == Backend::SQLite) RethrowSqliteErrorSaidOnce(error);
        throw;
    } catch (...) {
        after_execution(impl, backend);
        make_reexecutable(impl);
        throw;
    }
    after_execution(impl, backend);
    if (backend == Backend::ODBC) {
        if (std::optional<std::size_t> bulk = OdbcBulkRowCount(impl)) return *bulk;
    }
    return perRow != nullptr ? perRow->Total(count) : count;
}

}  // namespace dbi
