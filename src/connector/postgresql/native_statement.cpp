// PostgreSQL statements that run through libpq natively (postgresql.h
// says what and why).
//
// A statement's server-side name is its own ("dbi_s" and a number no
// other statement of the process takes), made on its first native run and
// let go of when the statement goes (statement_names.h): a statement
// dropped from a session's cache, or closed with the session, leaves
// nothing behind on the server once the session goes back to its pool or
// closes, and no more than a few names in between.  A server statement
// outlives the failure of the execution that made it (prepared statements
// are not transactional), so it is kept whenever the Parse was accepted.
#include <atomic>
#include <string>
#include <utility>

#include <libpq-fe.h>

#include <Poco/Data/AbstractBinding.h>
#include <Poco/Data/DataException.h>
#include <Poco/Data/PostgreSQL/PostgreSQLStatementImpl.h>
#include <Poco/Data/PostgreSQL/PostgreSQLTypes.h>
#include <Poco/Data/PostgreSQL/SessionHandle.h>
#include <Poco/Data/PostgreSQL/SessionImpl.h>
#include <Poco/NumberParser.h>

#include "connector/gate/poco_gate.h"
#include "connector/postgresql/parameters.h"
#include "connector/postgresql/postgresql.h"
#include "connector/postgresql/pipeline_results.h"
#include "connector/postgresql/result_source.h"
#include "connector/postgresql/statement_names.h"
#include "connector/postgresql/type_oids.h"
#include "connector/statement/binding_check.h"
#include "connector/values/column_type.h"
#include "connector/values/sql_keywords.h"

namespace dbi {
namespace {

using Poco::Data::MetaColumn;

std::string next_name() {
    static std::atomic<unsigned long long> counter{0};
    return "dbi_s" + std::to_string(++counter);
}

class PostgresStatement : public Poco::Data::PostgreSQL::PostgreSQLStatementImpl {
public:
    explicit PostgresStatement(Poco::Data::PostgreSQL::SessionImpl& session)
        : PostgreSQLStatementImpl(session), handle_(session.handle()) {}

    ~PostgresStatement() override {
        if (name_.empty()) return;
        try {
            Poco::FastMutex::ScopedLock lock(handle_.mutex());
            Deallocate(handle_);
        } catch (...) {
            // Left to the server, which forgets it with the connection.
        }
    }

    PostgresHandle& handle() { return handle_; }

    // The server's name for `sql`, when a run made it: the text of a
    // statement does not change, but a name is never used for another.
    const std::string* Prepared(const std::string& sql) const {
        return !name_.empty() && sql == sql_ ? &name_ : nullptr;
    }
    // A new name for `sql` (the one before, if any, is let go first); the
    // connection's mutex held.
    const std::string& Name(PGconn* conn, const std::string& sql) {
        Deallocate(conn);
        sql_ = sql;
        pendingName_ = next_name();
        return pendingName_;
    }
    // The server accepted the Parse under the new name.
    void Made() { name_ = std::move(pendingName_); }

private:
    // With the connection's mutex held.
    void Deallocate(PGconn* conn) {
        if (name_.empty()) return;
        DeallocatePostgresStatementLater(conn, std::move(name_));
        name_.clear();
    }

    PostgresHandle& handle_;
    std::string sql_;
    std::string name_;
    std::string pendingName_;
};

// What only the connector's execution does: limits, lists, output
// parameters, COPY.
bool connector_must_run(Poco::Data::StatementImpl& impl, const std::string& sql) {
    const gate::ExtractionLimits limits = gate::ExtractionLimitsOf(impl);
    if (limits.upper.value() != Poco::Data::Limit::LIMIT_UNLIMITED || limits.lower != 0) return true;
    for (const Poco::Data::AbstractBinding::Ptr& binding : gate::BindingsOf(impl))
        if (binding->numOfRowsHandled() != 1 || binding->getDirection() != Poco::Data::AbstractBinder::PD_IN)
            return true;
    return FirstKeyword(sql) == "COPY";
}

// The columns as the record set path delivers them: the connector's type
// for each (MetaColumn from the column's OID), read from the server's text
// where record_set.cpp corrects the connector, else as the connector reads.
std::vector<PostgresColumn> record_set_columns(const PGresult* result) {
    std::vector<PostgresColumn> columns(static_cast<std::size_t>(PQnfields(result)));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int field = static_cast<int>(c);
        const Oid oid = PQftype(result, field);
        if (oid == pg_oid::kUuid) throw Poco::Data::DataException(PostgresUuidRefusal(PQfname(result, field)));
        PostgresColumn& column = columns[c];
        const int text = PostgresTextType(oid, PQfmod(result, field));
        if (text >= 0) {
            column.type = text;
            column.read = text == kString ? PostgresRead::String : PostgresRead::Text;
            continue;
        }
        const MetaColumn::ColumnDataType type = Poco::Data::PostgreSQL::oidToColumnDataType(oid);
        column.type = static_cast<int>(type);
        switch (type) {
        case MetaColumn::FDT_BOOL: column.read = PostgresRead::ConnectorBool; break;
        case MetaColumn::FDT_INT16: column.read = PostgresRead::ConnectorInt16; break;
        case MetaColumn::FDT_INT32: column.read = PostgresRead::ConnectorInt32; break;
        case MetaColumn::FDT_STRING: column.read = PostgresRead::String; break;
        case MetaColumn::FDT_CLOB: column.read = PostgresRead::Clob; break;
        case MetaColumn::FDT_BLOB: column.read = PostgresRead::ConnectorHex; break;
        case MetaColumn::FDT_TIME: column.read = PostgresRead::ConnectorTime; break;
        default: column.read = PostgresRead::Text; break;
        }
    }
    return columns;
}

NativeRun rows_of(PostgresResultPtr result) {
    NativeRun run;
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
        run.affected = static_cast<std::size_t>(PQntuples(result.get()));
    } else {
        int count = 0;
        if (Poco::NumberParser::tryParse(PQcmdTuples(result.get()), count) && count >= 0)
            run.affected = static_cast<std::size_t>(count);
    }
    std::vector<PostgresColumn> columns = record_set_columns(result.get());
    run.rows = std::make_unique<PostgresResultSource>(std::move(result), std::move(columns));
    return run;
}

bool ran(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

// One exchange in pipeline mode: the names let go of since (when the
// connection is idle), then Parse under a new name when `parse`, and
// Bind, Describe, Execute and Sync.  The statement is named once the
// server accepted the Parse.  Throws as the connector would for a refused
// text or execution.
PostgresResultPtr exchange(PGconn* conn, PostgresStatement& stmt, const std::string& sql,
                           const PostgresParameters& params, bool parse) {
    if (PQenterPipelineMode(conn) == 0) PostgresConnectionError(conn)->rethrow();
    struct LeavePipeline {
        PGconn* conn;
        ~LeavePipeline() { PQexitPipelineMode(conn); }
    } leave{conn};
    const bool deallocating = SendDuePostgresDeallocations(conn);
    const std::string name = parse ? stmt.Name(conn, sql) : *stmt.Prepared(sql);
    if ((parse && PQsendPrepare(conn, name.c_str(), sql.c_str(), 0, nullptr) == 0) ||
        PQsendQueryPrepared(conn, name.c_str(), params.count(), params.values(), params.lengths(), params.formats(),
                            0) == 0 ||
        PQpipelineSync(conn) == 0)
        PostgresConnectionError(conn)->rethrow();
    // Whatever the DEALLOCATEs answered, they ended at their own Sync.
    if (deallocating && !SkipToPostgresSync(conn)) PostgresConnectionError(conn)->rethrow();
    PostgresResultPtr prepared(nullptr, &PQclear);
    if (parse) {
        prepared = NextPostgresResult(conn);
        if (prepared) NextPostgresResult(conn);  // the end of the Parse's answers
    }
    PostgresResultPtr executed = NextPostgresResult(conn);
    if (executed) NextPostgresResult(conn);
    // Up to the Sync, so that the connection leaves the pipeline idle.
    const bool synced = SkipToPostgresSync(conn);
    if (parse) {
        if (!prepared) PostgresConnectionError(conn)->rethrow();
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) PostgresPrepareError(prepared.get(), sql)->rethrow();
        stmt.Made();
    }
    if (!executed || !synced) PostgresConnectionError(conn)->rethrow();
    if (!ran(executed.get())) PostgresExecuteError(executed.get())->rethrow();
    return executed;
}

}  // namespace

Poco::Data::Statement NewPostgresStatement(const Connector& connector) {
    auto* pg = dynamic_cast<Poco::Data::PostgreSQL::SessionImpl*>(connector.impl);
    if (pg == nullptr) throw Poco::InvalidArgumentException("not a session of the PostgreSQL connector");
    return Poco::Data::Statement(new PostgresStatement(*pg));
}

std::optional<NativeRun> RunPostgresNatively(Poco::Data::Statement& stmt, const Connector& connector,
                                             BindingCheck check) {
    Poco::Data::StatementImpl::Ptr impl = gate::ImplOf(stmt);
    auto* pg = dynamic_cast<PostgresStatement*>(impl.get());
    if (pg == nullptr) return std::nullopt;
    const std::string sql = pg->toString();
    if (connector_must_run(*pg, sql)) return std::nullopt;
    if (check == BindingCheck::Run) CheckBindings(stmt, connector);

    PostgresParameters params(gate::BindingsOf(*pg));
    params.bindNext();
    PostgresResultPtr result(nullptr, &PQclear);
    {
        // The connector guards its connection with this mutex; no connector
        // call is made while it is held.
        Poco::FastMutex::ScopedLock lock(pg->handle().mutex());
        PGconn* conn = pg->handle();
        // A connection that is gone or busy: the connector says so.
        if (conn == nullptr || PQstatus(conn) != CONNECTION_OK || PQpipelineStatus(conn) != PQ_PIPELINE_OFF)
            return std::nullopt;
        const PGTransactionStatusType state = PQtransactionStatus(conn);
        if (state != PQTRANS_IDLE && state != PQTRANS_INTRANS && state != PQTRANS_INERROR) return std::nullopt;
        const std::string* name = pg->Prepared(sql);
        if (name != nullptr && !PostgresDeallocationsDue(conn)) {
            result.reset(PQexecPrepared(conn, name->c_str(), params.count(), params.values(), params.lengths(),
                                        params.formats(), 0));
            if (!result) PostgresConnectionError(conn)->rethrow();
            if (!ran(result.get())) PostgresExecuteError(result.get())->rethrow();
        } else {
            result = exchange(conn, *pg, sql, params, name == nullptr);
        }
    }
    return rows_of(std::move(result));
}

}  // namespace dbi
