// A session of the current backend for tests of the connector layer.
#pragma once

#include "opened_session.h"
#include "session/session_use.h"

namespace dbi::test {

class ConnectorTest : public OpenedSessionTest {
protected:
    const SessionPtr& shared() const { return db_; }
    SessionPtr open_another() const { return open_session(backend().url); }
};

}  // namespace dbi::test
