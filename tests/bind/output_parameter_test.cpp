// Out and io parameters over ODBC: bound by the connector with the type and
// input the binder gives them, they deliver what the procedure hands back;
// a nil variable sends NULL.  (The conversion into the script variable is
// the output targets', tested with them.)
#include <memory>
#include <string>

#include "bind/bind_plan.h"
#include "connector/statement/execute.h"
#include "connector/statement/further_results.h"
#include "exec/statement_text.h"
#include "opened_session.h"
#include "session/session_use.h"

namespace dbi::test {
namespace {

class OutputParameters : public OpenedSessionTest {
protected:
    void SetUp() override {
        OpenedSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("DROP PROCEDURE IF EXISTS dbi_bp");
        // Both dialects define the same procedure: y = COALESCE(x, -1) + 1, then x = x * 2. For
        // example, x = 21 gives y = 22 and x = 42.
        if (backend().dialect == "mysql") {
            run("CREATE PROCEDURE dbi_bp(INOUT x INT, OUT y INT) BEGIN SET y = COALESCE(x, -1) + 1; SET x = x * 2; "
                "END");
        } else {
            run("CREATE PROCEDURE dbi_bp(INOUT x INT, OUT y INT) LANGUAGE plpgsql AS $$ BEGIN y := COALESCE(x, -1) "
                "+ 1; x := x * 2; END $$");
        }
    }
    void TearDown() override {
        if (db_) run("DROP PROCEDURE IF EXISTS dbi_bp");
    }

    // A scalar int plan labelled "argument 0"; that label is the name error messages use.
    static PlannedValue Value(Poco::Int32 v, ParamDirection direction) {
        PlannedValue planned;
        planned.what = "argument 0";
        planned.value = std::make_shared<BindValue>(v);
        planned.direction = direction;
        return planned;
    }

    // Runs CALL dbi_bp(?, ?) with io x and out y; the values delivered.
    std::vector<Poco::Dynamic::Var> call(PlannedValue x) {
        SessionUse use(db_);
        const StatementText text(use, "CALL dbi_bp(?, ?)", false);
        Poco::Data::Statement stmt = text.NewStatement(use);
        BindPlan plan;
        plan.add(std::move(x));
        // y is bound as Out; the 0 here is only the value the plan starts from.
        plan.add(Value(0, ParamDirection::Out));
        plan.attach(stmt, use.connector());
        RunStatement(stmt, use.connector());
        TakeFurtherResults(stmt, use.connector());
        return plan.outputValues();
    }
};

TEST_F(OutputParameters, AProcedureFillsIoAndOutValues) {
    const std::vector<Poco::Dynamic::Var> values = call(Value(21, ParamDirection::Io));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].convert<int>(), 42);
    EXPECT_EQ(values[1].convert<int>(), 22);
}

TEST_F(OutputParameters, ANilVariableSendsNull) {
    PlannedValue x = Value(0, ParamDirection::Io);
    // With a NULL input, x * 2 stays NULL, so it comes back empty. COALESCE turns the NULL into
    // -1, so y is -1 + 1 = 0.
    x.nullInput = true;
    const std::vector<Poco::Dynamic::Var> values = call(x);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].isEmpty()) << "NULL * 2";
    EXPECT_EQ(values[1].convert<int>(), 0);
}

TEST_F(OutputParameters, AnOutputBesideListsIsRefused) {
    SessionUse use(db_);
    const StatementText text(use, "CALL dbi_bp(?, ?)", false);
    Poco::Data::Statement stmt = text.NewStatement(use);
    PlannedValue list;
    list.what = "argument 1";
    list.isVector = true;
    list.value = std::make_shared<BindValue>(std::vector<Poco::Int32>{1, 2});
    BindPlan plan;
    plan.add(Value(1, ParamDirection::Io));
    plan.add(list);
    // attach refuses an io scalar next to a two-element list. The message names both arguments and
    // the list's length.
    try {
        plan.attach(stmt, use.connector());
        ADD_FAILURE() << "accepted";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(e.message(), "argument 0: an out or io parameter cannot be bound beside lists (argument 1 holds 2 "
                               "values); run the statement once per row instead");
    }
}

}  // namespace
}  // namespace dbi::test
