#include "connector/statement/execute.h"

#include <Poco/Data/ODBC/ODBCException.h>
#include <Poco/Exception.h>
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

#include "connector/statement/binding_check.h"
#include "connector/odbc/odbc.h"
#include "connector/statement/list_batch.h"
#include "connector/statement/per_row_count.h"
#include "connector/gate/poco_gate.h"
#include "connector/postgresql/postgresql.h"
#include "connector/sqlite/sqlite.h"

namespace dbi {
namespace {

// A statement stopped at its query time-out is reported as such.
void report_stopped(const OdbcQueryTimeout* timeout, const std::string& driverText) {
    if (timeout != nullptr && timeout->stopped(driverText))
        throw Poco::Data::ODBC::ODBCException(QueryTimeoutMessage(timeout->seconds(), driverText));
}

// Which row of a list an execution failed on, said before the error.
std::string where_it_failed(const std::optional<ListRowFailure>& failed) {
    if (!failed) return {};
    const ListRowFailure& f = *failed;
    const std::string before = f.before == 0   ? "no row before it ran"
                               : f.before == 1 ? "the 1 row before it ran"
                                               : fmt::format("the {} rows before it ran", f.before);
    if (!f.row)
        return fmt::format("the {} rows bound failed as one array after the driver ran {} of them: ", f.rows,
                           f.before);
    return fmt::format("row {} (counting from 0) of the {} rows bound failed, and {}: ", *f.row, f.rows, before);
}

// The error again, its message said once (SQLite) and prefixed with where
// it happened, its kind and code kept.
[[noreturn]] void rethrow_told(const Poco::Exception& error, Backend backend, const std::string& where) {
    const std::string said = backend == Backend::SQLite ? SqliteErrorSaidOnce(error.message()) : error.message();
    if (where.empty() && said == error.message()) throw;
    std::unique_ptr<Poco::Exception> copy(error.clone());
    // Assigning through the base keeps the dynamic type (and an ODBC
    // error's diagnostics) and replaces message, code and nested error.
    if (const Poco::Exception* nested = error.nested())
        copy->Poco::Exception::operator=(Poco::Exception(where + said, *nested, error.code()));
    else
        copy->Poco::Exception::operator=(Poco::Exception(where + said, error.code()));
    copy->rethrow();
    throw;  // not reached: rethrow() throws
}

// A SQLite statement that failed between two rows (a value refused, its
// columns changed) is reset too: until then it keeps its table locked, so
// that dropping or altering it fails with "database table is locked".
void make_reexecutable(Poco::Data::StatementImpl& impl, Backend backend) {
    gate::MarkStatementDone(impl);
    gate::ForgetSqliteLeftover(impl);
    if (backend == Backend::SQLite) ReleaseSqlitePendingRows(impl);
}

// Whatever the execution's outcome.
void after_execution(Poco::Data::StatementImpl& impl, Backend backend) {
    if (backend == Backend::SQLite) ReleaseSqliteTextRows(impl);
}

}  // namespace

std::size_t RunStatement(Poco::Data::Statement& stmt, const Connector& connector, BindingCheck check) {
    const Backend backend = connector.backend;
    if (check == BindingCheck::Run) CheckBindings(stmt, connector);
    Poco::Data::StatementImpl& impl = *gate::ImplOf(stmt);
    PerRowCount* perRow = PerRowCount::Attach(impl, backend);
    if (perRow != nullptr) perRow->Restart();
    if (perRow != nullptr) {
        ListBatchRun batch = RunListBatch(stmt, connector);
        // Done, as after the data layer's own run: the next execute() starts
        // it afresh, and dbi_stmt_done says it has run.
        if (batch.outcome != ListBatchRun::Outcome::NotTaken) gate::MarkStatementDone(impl);
        if (batch.outcome == ListBatchRun::Outcome::Ran) return batch.affected;
        if (batch.outcome == ListBatchRun::Outcome::Failed) {
            const std::string where = where_it_failed(batch.failure);
            if (where.empty()) batch.error->rethrow();
            rethrow_told(*batch.error, backend, where);
        }
        // Rows a batch bound and gave up on are not counted.
        perRow->Restart();
    }
    const std::unique_ptr<OdbcQueryTimeout> timeout =
        backend == Backend::ODBC ? LimitOdbcStatement(impl, connector) : nullptr;
    const std::unique_ptr<OdbcParamStatus> arrayRows =
        backend == Backend::ODBC && perRow == nullptr ? OdbcParamStatus::Watch(impl) : nullptr;
    std::size_t count = 0;
    try {
        count = stmt.execute();
    } catch (const Poco::Exception& error) {
        after_execution(impl, backend);
        if (backend == Backend::PostgreSQL && PostgresResultFreedBy(error)) gate::ForgetFreedPostgresResult(impl);
        make_reexecutable(impl, backend);
        report_stopped(timeout.get(), error.message());
        rethrow_told(error, backend,
                     where_it_failed(perRow != nullptr ? perRow->Failed()
                                     : arrayRows != nullptr ? arrayRows->Failed()
                                                            : std::nullopt));
    } catch (...) {
        after_execution(impl, backend);
        make_reexecutable(impl, backend);
        throw;
    }
    after_execution(impl, backend);
    if (backend == Backend::ODBC) {
        if (std::optional<std::size_t> bulk = OdbcBulkRowCount(impl)) return *bulk;
    }
    return perRow != nullptr ? perRow->Total(count) : count;
}

}  // namespace dbi
