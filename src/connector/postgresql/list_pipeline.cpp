// A statement bound to lists, sent through libpq's pipeline mode.
//
// The statement is prepared once (the unnamed statement) and described:
// only a statement that returns no rows takes this path.  Then every row is
// bound and executed in the same stream, a chunk of rows at a time, each
// chunk followed by a flush request so the answers come back while the
// next rows are bound; a chunk is read before the next is sent, so neither
// side's socket buffer fills with unread answers.
//
// All rows go before one Sync: under auto-commit they form one implicit
// transaction, so a row that fails leaves nothing written, the rows after
// it included (they are skipped by the server).  The rows before it are
// then sent again, alone, and commit: exactly what running the rows one by
// one and stopping at the failing one leaves.  Inside the script's
// transaction the failure is reported as it comes and the server holds the
// transaction aborted, as after a per-row execution.
//
// Values are bound into POCO's own PostgreSQL binder and sent in the form
// its statement executor sends them, and a refusal is reported in its
// words, so nothing a script reads changes but the round trips.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include <Poco/Data/PostgreSQL/PostgreSQLException.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>

#include "connector/postgresql/parameters.h"
#include "connector/postgresql/pipeline_results.h"
#include "connector/postgresql/postgresql.h"

namespace dbi {
namespace {

// Rows sent before their answers are read: a chunk's answers (about 30
// bytes a row) stay far below what the sockets buffer.
constexpr std::size_t kRowsPerChunk = 1000;

using ResultPtr = PostgresResultPtr;

std::unique_ptr<Poco::Exception> execute_error(const PGresult* result) { return PostgresExecuteError(result); }
std::unique_ptr<Poco::Exception> prepare_error(const PGresult* result, const std::string& sql) {
    return PostgresPrepareError(result, sql);
}
std::unique_ptr<Poco::Exception> connection_error(PGconn* conn) { return PostgresConnectionError(conn); }

// What one pass over the rows left.
struct Pass {
    std::size_t affected = 0;
    std::optional<std::size_t> failedRow;    // the first row the server refused
    std::unique_ptr<Poco::Exception> error;  // set with failedRow, or alone when the connection failed
};

class Pipeline {
public:
    Pipeline(PGconn* conn, const std::string& sql, Poco::Data::AbstractBindingVec& bindings)
        : conn_(conn), sql_(sql), params_(bindings) {}

    std::size_t rows() const { return params_.rows(); }

    // Parse and Describe, answered before any row is sent: true when the
    // statement returns no rows.  On false the caller ends the pipeline.
    bool preparedWithoutRows(std::unique_ptr<Poco::Exception>& refused) {
        if (PQsendPrepare(conn_, "", sql_.c_str(), 0, nullptr) == 0 || PQsendDescribePrepared(conn_, "") == 0 ||
            !flushRequest())
            return false;
        ResultPtr prepared = queryResult();
        if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            if (prepared && PQresultStatus(prepared.get()) == PGRES_FATAL_ERROR)
                refused = prepare_error(prepared.get(), sql_);
            queryResult();  // the Describe, skipped
            return false;
        }
        ResultPtr described = queryResult();
        return described && PQresultStatus(described.get()) == PGRES_COMMAND_OK && PQnfields(described.get()) == 0;
    }

    // Sends rows [0, limit) (after a new Parse when `parse`), stopping at the
    // first refusal, then a Sync, and reads everything.
    Pass run(std::size_t limit, bool parse) {
        Pass pass;
        params_.rewind();
        if (parse) {
            if (PQsendPrepare(conn_, "", sql_.c_str(), 0, nullptr) == 0 || !flushRequest())
                return broken(std::move(pass));
            ResultPtr prepared = queryResult();
            if (!prepared) return broken(std::move(pass));
            if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
                pass.failedRow = 0;
                pass.error = prepare_error(prepared.get(), sql_);
                return synced(std::move(pass));
            }
        }
        for (std::size_t first = 0; first < limit && !pass.failedRow; first += kRowsPerChunk) {
            const std::size_t end = std::min(limit, first + kRowsPerChunk);
            for (std::size_t row = first; row < end; ++row)
                if (!sendRow()) return broken(std::move(pass));
            if (!flushRequest()) return broken(std::move(pass));
            for (std::size_t row = first; row < end; ++row) {
                ResultPtr result = queryResult();
                if (!result) return broken(std::move(pass));
                switch (PQresultStatus(result.get())) {
                case PGRES_COMMAND_OK: pass.affected += std::strtoull(PQcmdTuples(result.get()), nullptr, 10); break;
                case PGRES_TUPLES_OK: pass.affected += static_cast<std::size_t>(PQntuples(result.get())); break;
                case PGRES_PIPELINE_ABORTED: break;  // skipped after the refused row
                default:
                    if (!pass.failedRow) {
                        pass.failedRow = row;
                        pass.error = execute_error(result.get());
                    }
                }
            }
        }
        return synced(std::move(pass));
    }

    // Ends the pipeline's current part with a Sync and reads up to it.
    bool sync() { return PQpipelineSync(conn_) != 0 && SkipToPostgresSync(conn_); }

private:
    bool flushRequest() { return PQsendFlushRequest(conn_) != 0 && PQflush(conn_) == 0; }

    // One query's result; the null that ends its answers is read too.
    ResultPtr queryResult() {
        ResultPtr result = NextPostgresResult(conn_);
        if (result) NextPostgresResult(conn_);
        return result;
    }

    bool sendRow() {
        params_.bindNext();
        // libpq copies the values into its output buffer here.
        return PQsendQueryPrepared(conn_, "", params_.count(), params_.values(), params_.lengths(), params_.formats(),
                                   0) != 0;
    }

    Pass synced(Pass pass) {
        if (!sync()) return broken(std::move(pass));
        return pass;
    }

    Pass broken(Pass pass) {
        pass.failedRow.reset();
        pass.error = connection_error(conn_);
        return pass;
    }

    PGconn* conn_;
    const std::string& sql_;
    PostgresParameters params_;
};

ListBatchRun failed(Pass& pass, std::size_t rows) {
    ListBatchRun run;
    run.outcome = ListBatchRun::Outcome::Failed;
    if (pass.failedRow) run.failure = ListRowFailure{*pass.failedRow, rows, *pass.failedRow};
    run.error = std::move(pass.error);
    return run;
}

}  // namespace

ListBatchRun RunPostgresListPipeline(PostgresHandle& handle, const std::string& sql,
                                     Poco::Data::AbstractBindingVec& bindings) {
    PGconn* conn = handle;
    const PGTransactionStatusType before = PQtransactionStatus(conn);
    // An aborted transaction or a busy connection: the data layer says so.
    if (before != PQTRANS_IDLE && before != PQTRANS_INTRANS) return {};
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF || PQenterPipelineMode(conn) == 0) return {};
    struct LeavePipeline {
        PGconn* conn;
        ~LeavePipeline() { PQexitPipelineMode(conn); }
    } leave{conn};

    Pipeline pipeline(conn, sql, bindings);
    const std::size_t rows = pipeline.rows();
    std::unique_ptr<Poco::Exception> refused;
    if (!pipeline.preparedWithoutRows(refused)) {
        const bool synced = pipeline.sync();
        // Inside a transaction the refusal has aborted it: say why, as the
        // data layer would have.  Under auto-commit nothing happened, and
        // the data layer runs the statement its own way.
        if (before == PQTRANS_INTRANS && refused) {
            ListBatchRun run;
            run.outcome = ListBatchRun::Outcome::Failed;
            run.error = std::move(refused);
            return run;
        }
        if (!synced) {
            Pass pass;
            pass.error = connection_error(conn);
            return failed(pass, rows);
        }
        return {};
    }

    Pass pass;
    try {
        pass = pipeline.run(rows, false);
        // Under auto-commit a refused row took the rows before it back with
        // it: they run again, without it (and, should one of them be refused
        // now, without that one).
        while (before == PQTRANS_IDLE && pass.failedRow && *pass.failedRow > 0) {
            Pass again = pipeline.run(*pass.failedRow, true);
            if (!again.failedRow && again.error) return failed(again, rows);
            if (!again.failedRow) break;
            pass = std::move(again);
        }
    } catch (...) {
        // A value the binder refused part-way: the rows sent before it end
        // with a Sync, so they stay written as when the rows ran one by
        // one, and the connection leaves the pipeline ready for the next
        // statement.
        pipeline.sync();
        throw;
    }
    if (pass.error) return failed(pass, rows);
    ListBatchRun run;
    run.outcome = ListBatchRun::Outcome::Ran;
    run.affected = pass.affected;
    return run;
}

}  // namespace dbi
