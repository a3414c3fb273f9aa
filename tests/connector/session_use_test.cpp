// One connection, one statement at a time: calls on one session queue,
// calls on different sessions never wait for each other, and no registry
// lock is held while a session is in use.
#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Data/RecordSet.h>

#include "connector_fixture.h"
#include "exec/statement_text.h"
#include "result/record_set_source.h"
#include "session/registry.h"

namespace dbi::test {
namespace {

class SessionUseTest : public ConnectorTest {};

bool in_use_is_odbc(const SessionPtr& session) {
    SessionUse in_use(session);
    return in_use.connector().is_odbc();
}

// The value a thread selects through the data layer, on the shared session.
int64_t select_on(const SessionPtr& session, int64_t value) {
    SessionUse in_use(session);
    Poco::Data::Statement stmt =
        StatementText(in_use, "SELECT " + std::to_string(value) + " AS v", false).NewStatement(in_use);
    stmt.execute();
    Poco::Data::RecordSet rs(stmt);
    RecordSetSource source(rs);
    return source.value(0, 0).convert<int64_t>();
}

// Unserialised, two statements interleave on one connection: MySQL's
// protocol goes out of order and its client crashes, libpq and the ODBC
// drivers mix up results.
TEST_F(SessionUseTest, ThreadsSharingASessionTakeTurns) {
    constexpr int kThreads = 4, kRounds = 25;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const int64_t mine = t * 1000 + i;
                if (select_on(shared(), mine) != mine) ++wrong;
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SessionUseTest, OtherSessionsAndTheRegistryDoNotWait) {
    const SessionPtr other = open_another();
    ASSERT_TRUE(other && other->session);
    std::promise<void> holding, release;
    std::thread holder([&] {
        SessionUse in_use(shared());
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    // The first session is in use until released: these must not need it.
    EXPECT_EQ(select_on(other, 7), 7);
    const std::string name = register_session(shared());
    EXPECT_TRUE(unregister_session(name));
    release.set_value();
    holder.join();
    EXPECT_EQ(select_on(shared(), 8), 8);
}

// The driver an ODBC session runs on is asked once and kept with the
// session: every later use answers from the record, even when the record
// says otherwise (a planted product shows that nothing asks again).
TEST_F(SessionUseTest, TheDriversProductIsKeptWithTheSession) {
    const SessionPtr& session = shared();
    std::string first;
    {
        SessionUse in_use(session);
        first = in_use.connector().dbms;
    }
    if (!in_use_is_odbc(session)) {
        EXPECT_EQ(first, "");
        EXPECT_FALSE(session->driverProduct.has_value());
        return;
    }
    EXPECT_NE(first, "");
    ASSERT_TRUE(session->driverProduct.has_value());
    EXPECT_EQ(*session->driverProduct, first);
    session->driverProduct = std::string("planted");
    {
        SessionUse in_use(session);
        EXPECT_EQ(in_use.connector().dbms, "planted");
    }
    session->driverProduct = first;
}

}  // namespace
}  // namespace dbi::test
