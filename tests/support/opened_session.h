// A session of the current backend, opened as dbi_session opens it, for
// white-box tests that link the plug-in's objects (no PKG_Init runs there).
#pragma once

#include <gtest/gtest.h>

#include "backends.h"
#include "connector/connector.h"
#include "connector/gate/start_up.h"
#include "session/open_session.h"
#include "session/session_record.h"

namespace dbi::test {

class OpenedSessionTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // What PKG_Init does before any statement can run.
        ASSERT_TRUE(PrepareConnectors());
        db_ = open_session(backend().url);
        ASSERT_TRUE(db_ && db_->session) << backend().name;
    }

    Poco::Data::Session& session() { return *db_->session; }
    Connector connector() { return ConnectorOf(db_->session.get(), db_->dialect); }
    void run(const std::string& sql) { session() << sql, Poco::Data::Keywords::now; }

    SessionPtr db_;
};

}  // namespace dbi::test
