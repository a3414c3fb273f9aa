// A session of the current backend, opened as dbi_session opens it, for
// tests of the connector layer.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "backends.h"
#include "connector/sqlite/type_map.h"
#include "session/odbc_sqlite_bigint.h"
#include "session/session_use.h"

namespace dbi::test {

class ConnectorTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // What PKG_Init does before any statement can run.
        ASSERT_TRUE(WidenSqliteIntegerTypes());
        session_ = open_session(backend().url);
        ASSERT_TRUE(session_ && session_->session) << backend().name;
    }

    const SessionPtr& session() const { return session_; }
    SessionPtr open_another() const { return open_session(backend().url); }

    bool is_postgres_driver() const { return backend().dialect == "postgresql"; }
    bool is_mysql_driver() const { return backend().dialect == "mysql"; }

private:
    SessionPtr session_;
};

}  // namespace dbi::test
