// Every source of rows gives the same value when a cell is read again:
// record sets of the data layer and the results of direct execution alike.
#include <memory>
#include <string>

#include <Poco/Data/RecordSet.h>

#include "connector/statement/direct.h"
#include "connector_fixture.h"
#include "exec/statement_text.h"
#include "result/record_set_source.h"

namespace dbi::test {
namespace {

class ResultSourceTest : public ConnectorTest {};

void ExpectStableCells(ResultSource& source) {
    ASSERT_EQ(source.rowCount(), 1u);
    for (std::size_t c = 0; c < source.columnCount(); ++c) {
        SCOPED_TRACE(source.columnName(c));
        const Poco::Dynamic::Var first = source.value(0, c);
        const Poco::Dynamic::Var again = source.value(0, c);
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(first.convert<std::string>(), again.convert<std::string>());
    }
}

const char* const kRow = "SELECT 7 AS n, 'text' AS t";

TEST_F(ResultSourceTest, RecordSetCellsReadTwiceAgree) {
    SessionUse in_use(shared());
    Poco::Data::Statement stmt = StatementText(in_use, kRow, false).NewStatement(in_use);
    stmt.execute();
    Poco::Data::RecordSet rs(stmt);
    RecordSetSource source(rs);
    ExpectStableCells(source);
}

TEST_F(ResultSourceTest, DirectCellsReadTwiceAgree) {
    SessionUse in_use(shared());
    if (!in_use.connector().can.native_direct) GTEST_SKIP() << "no direct execution on this connector";
    DirectResult result = ExecuteDirectly(in_use.connector(), kRow);
    ASSERT_TRUE(result.rows);
    ExpectStableCells(*result.rows);
}

}  // namespace
}  // namespace dbi::test
