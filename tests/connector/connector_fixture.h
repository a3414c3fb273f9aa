// The fixture of the connector tests: a session of the current backend,
// opened as dbi_session opens it, and the backend kind the connector layer
// is told.
#pragma once

#include <cstdint>
#include <string>

#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <veltsql/veltsql.h>

#include "backends.h"
#include "connector/backend.h"
#include "session/odbc_sqlite_bigint.h"

namespace dbi::test {

inline dbi::Backend BackendKindOf(const BackendInfo& info) {
    if (info.isOdbc()) return dbi::Backend::ODBC;
    if (info.connector == "sqlite") return dbi::Backend::SQLite;
    if (info.connector == "postgresql") return dbi::Backend::PostgreSQL;
    if (info.connector == "MySQL") return dbi::Backend::MySQL;
    return dbi::Backend::Other;
}

class ConnectorTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        db_ = open_session(backend().url);
        ASSERT_TRUE(db_ && db_->session) << backend().name;
    }
    void TearDown() override {
        if (db_) run("DROP TABLE IF EXISTS " + table_);
    }

    Poco::Data::Session& session() { return *db_->session; }
    dbi::Backend kind() const { return BackendKindOf(backend()); }
    const std::string& dialect() const { return backend().dialect; }
    bool dollarMarkers() const { return kind() == dbi::Backend::PostgreSQL; }

    void run(const std::string& sql) { session() << sql, Poco::Data::Keywords::now; }

    // A fresh table `name (columns)`, dropped after the test.
    void makeTable(const std::string& name, const std::string& columns) {
        table_ = name;
        run("DROP TABLE IF EXISTS " + name);
        run("CREATE TABLE " + name + " (" + columns + ")");
    }
    // "$1, $2" on PostgreSQL, "?, ?" elsewhere.
    std::string markers(int count) const {
        std::string out;
        for (int i = 1; i <= count; ++i) {
            if (i > 1) out += ", ";
            out += dollarMarkers() ? "$" + std::to_string(i) : "?";
        }
        return out;
    }
    std::int64_t rowCount() {
        Poco::Int64 n = -1;
        session() << "SELECT COUNT(*) FROM " + table_, Poco::Data::Keywords::into(n), Poco::Data::Keywords::now;
        return n;
    }

    veltsql::DBSessionPtr db_;
    std::string table_ = "dbi_conn";
};

}  // namespace dbi::test
