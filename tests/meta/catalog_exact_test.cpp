// The connector's catalogue reading in memory, as the copy reads a target
// table's columns: a name the plug-in looks up itself is exact, while
// dbi_meta's names are the catalogue's patterns ('_' matches any
// character).
#include <set>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "connector/statement/catalog.h"
#include "opened_session.h"
#include "session/session_use.h"

namespace dbi::test {
namespace {

class CatalogReading : public OpenedSessionTest {
protected:
    void SetUp() override {
        OpenedSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("DROP TABLE IF EXISTS dbi_mx_1");
        run("DROP TABLE IF EXISTS dbi_mxa1");
        run("CREATE TABLE dbi_mx_1 (a_one INT)");
        run("CREATE TABLE dbi_mxa1 (a_other INT)");
    }
    void TearDown() override {
        if (db_) {
            run("DROP TABLE IF EXISTS dbi_mx_1");
            run("DROP TABLE IF EXISTS dbi_mxa1");
        }
    }

    // The COLUMN_NAME of each row of the column listing of `table`.
    std::set<std::string> columns(const std::string& table, bool exact) {
        SessionUse use(db_);
        CatalogPatterns patterns;
        patterns.object = table;
        patterns.exact = exact;
        const CatalogRows rows = ReadCatalog(use.connector(), CatalogKind::Columns, patterns);
        EXPECT_EQ(rows.status, 0) << rows.message;
        std::set<std::string> names;
        for (const CatalogRow& row : rows.rows)
            for (const auto& [key, value] : row)
                if (key == "COLUMN_NAME") names.insert(std::get<std::string>(value));
        return names;
    }
};

TEST_F(CatalogReading, APatternMatchesOtherNamesAnExactNameOnlyItself) {
    EXPECT_EQ(columns("dbi_mx_1", false), (std::set<std::string>{"a_one", "a_other"}));
    EXPECT_EQ(columns("dbi_mx_1", true), (std::set<std::string>{"a_one"}));
    EXPECT_EQ(columns("dbi_mx%", true), (std::set<std::string>{}));
}

TEST_F(CatalogReading, SizesAndNumbersArriveAsIntegersTextsAsText) {
    SessionUse use(db_);
    CatalogPatterns patterns;
    patterns.object = "dbi_mxa1";
    const CatalogRows rows = ReadCatalog(use.connector(), CatalogKind::Columns, patterns);
    ASSERT_EQ(rows.status, 0) << rows.message;
    ASSERT_EQ(rows.rows.size(), 1u);
    bool sawType = false, sawPosition = false;
    for (const auto& [key, value] : rows.rows[0]) {
        // SQL_INTEGER, or SQL_BIGINT where the SQLite driver runs with BigInt=1
        if (key == "DATA_TYPE") sawType = std::get<int32_t>(value) == 4 || std::get<int32_t>(value) == -5;
        if (key == "ORDINAL_POSITION") sawPosition = std::get<int32_t>(value) == 1;
        if (key == "TABLE_NAME") {
            EXPECT_EQ(std::get<std::string>(value), "dbi_mxa1");
        }
    }
    EXPECT_TRUE(sawType);
    EXPECT_TRUE(sawPosition);
}

}  // namespace
}  // namespace dbi::test
