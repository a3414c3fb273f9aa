// A process of its own, started without dbi.ini: the first session numbers,
// and a dbi.ini that appears later stays unread until a restart.
#include "session_fixture.h"

namespace dbi::test {
namespace {

class FreshProcessTest : public SessionTest {
protected:
    void TearDown() override {
        DbiIni::Remove();
        SessionTest::TearDown();
    }
};

TEST_F(FreshProcessTest, FirstSessionsAreOneAndTwo) {
    DbiIni::Remove();
    TObject* first = open();
    EXPECT_EQ(nameOf(first), "dbsession$1");
    EXPECT_EQ(close(first), 1);
    TObject* second = open();
    EXPECT_EQ(nameOf(second), "dbsession$2");
    EXPECT_EQ(close(second), 1);

    DbiIni::Write("[db:late]\nurl=" + backend().url + "\n");
    auto late = session("late");
    EXPECT_EQ(late.status(), -1);
    // Looked for once, at start: a file written since is not read.
    EXPECT_EQ(late.message(), "can't create dbi session for late: it is no URL, and no dbi.ini was found beside "
                              "the host executable (" + DbiIni::Path().string() + ")");
}

}  // namespace
}  // namespace dbi::test
