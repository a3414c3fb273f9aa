// Lists go to a driver that takes arrays as one array, except when their
// texts would need more room in all than is reasonable (every row gets a
// slot as long as the longest element): then row by row, with every row
// stored whole.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bind/bind_plan.h"
#include "connector/statement/execute.h"
#include "connector/gate/poco_gate.h"
#include "exec/statement_text.h"
#include "opened_session.h"
#include "session/session_use.h"

using namespace Poco::Data::Keywords;

namespace dbi::test {
namespace {

constexpr int kRows = 2000;
const std::string kLong(40000, 'L');  // 2,000 slots of 40,000 bytes: 80 MB as one array

PlannedValue Planned(const char* what, BindValue value, bool isVector) {
    PlannedValue planned;
    planned.what = what;
    planned.isVector = isVector;
    planned.value = std::make_shared<BindValue>(std::move(value));
    return planned;
}

std::vector<Poco::Int32> Ids() {
    std::vector<Poco::Int32> ids(kRows);
    for (int i = 0; i < kRows; ++i) ids[static_cast<std::size_t>(i)] = i;
    return ids;
}

struct ShapeCase {
    const char* name;
    PlannedValue texts;
    bool asOneArray;
    std::size_t longRows;  // rows whose text is the long one
};

class ArrayShape : public OpenedSessionTest {
protected:
    void SetUp() override {
        OpenedSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("DROP TABLE IF EXISTS dbi_shape");
        run("CREATE TABLE dbi_shape (id INTEGER, v TEXT)");
    }
    void TearDown() override {
        if (db_) run("DROP TABLE IF EXISTS dbi_shape");
    }
};

TEST_F(ArrayShape, LongTextsAmongManyRowsGoRowByRow) {
    std::vector<std::string> shortTexts(kRows, "short");
    std::vector<std::string> oneLong = shortTexts;
    oneLong[7] = kLong;
    const std::vector<ShapeCase> cases = {
        {"short texts", Planned("argument 1", shortTexts, true), true, 0},
        {"one long text in the list", Planned("argument 1", oneLong, true), false, 1},
        {"a long text beside the list", Planned("argument 1", kLong, false), false, kRows},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        run("DELETE FROM dbi_shape");
        SessionUse use(db_);
        ASSERT_TRUE(use.connector().can.bulk_binding);
        const StatementText text(use, "INSERT INTO dbi_shape (id, v) VALUES (?, ?)", false);
        Poco::Data::Statement stmt = text.NewStatement(use);
        BindPlan plan;
        plan.add(Planned("argument 0", Ids(), true));
        plan.add(c.texts);
        plan.attach(stmt, use.connector());
        for (const auto& binding : gate::BindingsOf(*gate::ImplOf(stmt)))
            EXPECT_EQ(binding->isBulk(), c.asOneArray);
        EXPECT_EQ(RunStatement(stmt, use.connector()), static_cast<std::size_t>(kRows));
        Poco::Int64 rows = -1;
        Poco::Int64 longRows = -1;
        session() << "SELECT COUNT(*) FROM dbi_shape", into(rows), now;
        session() << "SELECT COUNT(*) FROM dbi_shape WHERE v = '" + kLong + "'", into(longRows), now;
        EXPECT_EQ(rows, kRows);
        EXPECT_EQ(longRows, static_cast<Poco::Int64>(c.longRows));
    }
}

}  // namespace
}  // namespace dbi::test
