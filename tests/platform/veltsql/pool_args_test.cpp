// Pool creation rules that need no database server: sizes, names, URLs.
#include <gtest/gtest.h>

#include <Poco/Data/DataException.h>

#include "veltsql/veltsql.h"

namespace {

TEST(VeltsqlPoolArgs, UnusableSizesAreRefused) {
    const struct {
        int min, max, idle;
    } cases[] = {{-1, 4, 60}, {0, 0, 60}, {5, 4, 60}, {1, 4, -1}, {1, 4, 0}, {1, 4, 3000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << "/" << c.max << "/" << c.idle);
        try {
            veltsql::CreateSessionPoolPtr("badsizes", "sqlite::memory:", c.min, c.max, c.idle);
            ADD_FAILURE() << "no exception";
        } catch (const Poco::Data::DataException& e) {
            EXPECT_NE(e.message().find("session pool badsizes:"), std::string::npos) << e.message();
        }
    }
    EXPECT_THROW(veltsql::getPoolSessionPtr("badsizes"), Poco::NotFoundException) << "a refused pool is not kept";
    EXPECT_NE(veltsql::CreateSessionPoolPtr("badsizes", "sqlite::memory:", 0, 1, 1), nullptr);
}

TEST(VeltsqlPoolArgs, NameIsTakenOnce) {
    Poco::Data::SessionPool* first = veltsql::CreateSessionPoolPtr("taken", "sqlite::memory:", 1, 3, 60);
    ASSERT_NE(first, nullptr);
    try {
        veltsql::CreateSessionPoolPtr("taken", "sqlite::memory:", 1, 8, 60);
        ADD_FAILURE() << "no exception";
    } catch (const Poco::Data::SessionPoolExistsException& e) {
        EXPECT_EQ(e.message(), "session pool taken already exists");
    }
    EXPECT_EQ(first->capacity(), 3) << "the first pool stays";
    auto s = veltsql::getPoolSessionPtr("taken");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dialect, "sqlite");
    EXPECT_EQ(first->used(), 1);
}

TEST(VeltsqlPoolArgs, UnknownNamesAndUrls) {
    try {
        veltsql::getPoolSessionPtr("nowhere");
        ADD_FAILURE() << "no exception";
    } catch (const Poco::NotFoundException& e) {
        EXPECT_NE(e.message().find("nowhere"), std::string::npos) << e.message();
    }
    EXPECT_EQ(veltsql::CreateSessionPoolPtr("http", "http://h/x", 1, 2, 60), nullptr);
    EXPECT_THROW(veltsql::getPoolSessionPtr("http"), Poco::NotFoundException);
    EXPECT_THROW(veltsql::CreateSessionPoolPtr("bad", "postgresql://u:p@ss@h/db", 1, 2, 60),
                 Poco::Data::DataException);
    // Pools pass connect_timeout to every connector, MySQL's too.
    EXPECT_NE(veltsql::CreateSessionPoolPtr("mytimeout", "mysql://u:p@h/db?connect_timeout=2", 1, 2, 60), nullptr);
}

}  // namespace
