// Lists bound without a copy: a binding shares its list, so the list lives
// as long as the statement whatever its first owner does, and on SQLite
// texts bound in place leave nothing with SQLite once the statement ran.
#include <memory>
#include <string>
#include <vector>

#include <Poco/Data/SQLite/SQLiteStatementImpl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "connector/statement/execute.h"
#include "connector/statement/owned_bindings.h"
#include "connector/gate/poco_gate.h"
#include "table_fixture.h"

using namespace Poco::Data::Keywords;

namespace dbi::test {
namespace {

class ListBinding : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        makeTable("dbi_lists", "id INTEGER PRIMARY KEY, v VARCHAR(400)");
    }
    std::string insertSql() { return "INSERT INTO dbi_lists (id, v) VALUES (" + markers(2) + ")"; }
    std::vector<std::string> stored() {
        std::vector<std::string> values;
        session() << "SELECT v FROM dbi_lists ORDER BY id", into(values), now;
        return values;
    }
    // Binds `ids` and `texts` sharing them, then gives up the test's own
    // hold on them: the statement alone keeps them.
    void bindShared(Poco::Data::Statement& stmt, std::vector<int> ids, std::vector<std::string> texts, bool bulk) {
        auto idList = std::make_shared<const std::vector<int>>(std::move(ids));
        auto textList = std::make_shared<const std::vector<std::string>>(std::move(texts));
        AddListValues(stmt, connector(), idList, *idList, bulk);
        AddListValues(stmt, connector(), textList, *textList, bulk);
    }
};

const std::vector<std::string> kTexts = {"", "short", std::string(200, 'x') + " long enough to live on the heap",
                                         "Gr\xc3\xbc\xc3\x9f" "e"};

TEST_F(ListBinding, ListsOutliveTheirFirstOwner) {
    for (bool bulk : {false, true}) {
        if (bulk && !connector().can.bulk_binding) continue;
        SCOPED_TRACE(bulk ? "as one array" : "row by row");
        run("DELETE FROM dbi_lists");
        Poco::Data::Statement stmt = newStatement();
        stmt << insertSql();
        bindShared(stmt, {1, 2, 3, 4}, kTexts, bulk);
        EXPECT_EQ(RunStatement(stmt, connector()), 4u);
        EXPECT_EQ(stored(), kTexts);
    }
}

class SqliteTextsInPlace : public ListBinding {
protected:
    void SetUp() override {
        ListBinding::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (kind() != dbi::Backend::SQLite) GTEST_SKIP() << "texts are bound in place on SQLite only";
    }
    // The statement's text with its current parameter values.
    static std::string expanded(Poco::Data::Statement& stmt) {
        auto& impl = dynamic_cast<Poco::Data::SQLite::SQLiteStatementImpl&>(*gate::ImplOf(stmt));
        char* sql = sqlite3_expanded_sql(gate::SqlitePrepared(impl));
        const std::string text = sql != nullptr ? sql : "";
        sqlite3_free(sql);
        return text;
    }
};

// Texts with NUL bytes keep them: the binding gives SQLite each length.
TEST_F(SqliteTextsInPlace, TextsKeepEveryByte) {
    const std::vector<std::string> texts = {std::string("a\0b", 3), std::string(2, '\0')};
    Poco::Data::Statement stmt = newStatement();
    stmt << insertSql();
    bindShared(stmt, {1, 2}, texts, false);
    RunStatement(stmt, connector());
    std::vector<std::string> hex;
    session() << "SELECT hex(v) FROM dbi_lists ORDER BY id", into(hex), now;
    EXPECT_EQ(hex, (std::vector<std::string>{"610062", "0000"}));
}

// No pointer into a list stays with SQLite after the execution, whether it
// succeeded or stopped at a row.
TEST_F(SqliteTextsInPlace, ParametersAreClearedAfterTheExecution) {
    {
        Poco::Data::Statement stmt = newStatement();
        stmt << insertSql();
        bindShared(stmt, {1, 2}, {"first", "second"}, false);
        RunStatement(stmt, connector());
        EXPECT_EQ(expanded(stmt).find("second"), std::string::npos) << expanded(stmt);
    }
    {
        Poco::Data::Statement stmt = newStatement();
        stmt << insertSql();
        bindShared(stmt, {3, 1}, {"third", "duplicate key"}, false);
        expectDuplicateKey([&] { RunStatement(stmt, connector()); });
        EXPECT_EQ(expanded(stmt).find("duplicate key"), std::string::npos) << expanded(stmt);
    }
}

}  // namespace
}  // namespace dbi::test
