// MySQL sessions, direct and pooled, talk utf8mb4: characters outside the
// Basic Multilingual Plane arrive whole and can be stored.
#include <gtest/gtest.h>

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>

#include "backends.h"
#include "veltsql/veltsql.h"

namespace {

using dbi::test::BackendTest;
using namespace Poco::Data::Keywords;

const std::string kFourByteText = "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E";  // U+1F600, U+1D11E

void ExpectUtf8mb4(Poco::Data::Session& session, const std::string& table) {
    Poco::Data::RecordSet charset(session, "SELECT @@character_set_client, @@character_set_results");
    EXPECT_EQ(charset.value(0, 0).convert<std::string>(), "utf8mb4");
    EXPECT_EQ(charset.value(1, 0).convert<std::string>(), "utf8mb4");

    session << "DROP TABLE IF EXISTS " + table, now;
    session << "CREATE TABLE " + table + " (t VARCHAR(20)) CHARACTER SET utf8mb4", now;
    std::string sent = kFourByteText;
    session << "INSERT INTO " + table + " VALUES (?)", use(sent), now;
    Poco::Data::RecordSet rs(session, "SELECT t, '" + kFourByteText + "' FROM " + table);
    EXPECT_EQ(rs.value(0, 0).convert<std::string>(), kFourByteText);
    EXPECT_EQ(rs.value(1, 0).convert<std::string>(), kFourByteText);
    session << "DROP TABLE " + table, now;
}

TEST_F(BackendTest, MysqlSessionsTalkUtf8mb4) {
    if (backend().name != "mysql") GTEST_SKIP() << "the native MySQL connector only";
    auto direct = veltsql::CreateSessionPtr(backend().url.c_str());
    ASSERT_NE(direct, nullptr);
    ExpectUtf8mb4(*direct->session, "veltsql_utf8mb4_direct");

    ASSERT_NE(veltsql::CreateSessionPoolPtr("utf8mb4", backend().url, 1, 2, 60), nullptr);
    auto pooled = veltsql::getPoolSessionPtr("utf8mb4");
    ExpectUtf8mb4(*pooled->session, "veltsql_utf8mb4_pooled");
}

}  // namespace
