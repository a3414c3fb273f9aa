// Out and io parameters over ODBC: the binder's value receives what a
// procedure hands back (the write-back into the script variable is the
// output-target conversion's, tested with it).
#include <memory>
#include <string>

#include "bind/bind_plan.h"
#include "connector/execute.h"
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
        if (backend().dialect == "mysql") {
            run("CREATE PROCEDURE dbi_bp(INOUT x INT, OUT y INT) BEGIN SET y = x + 1; SET x = x * 2; END");
        } else {
            run("CREATE PROCEDURE dbi_bp(INOUT x INT, OUT y INT) LANGUAGE plpgsql AS $$ BEGIN y := x + 1; "
                "x := x * 2; END $$");
        }
    }
    void TearDown() override {
        if (db_) run("DROP PROCEDURE IF EXISTS dbi_bp");
    }

    static PlannedValue Value(Poco::Int32 v, ParamDirection direction) {
        PlannedValue planned;
        planned.what = "argument 0";
        planned.value = std::make_shared<BindValue>(v);
        planned.direction = direction;
        return planned;
    }
};

TEST_F(OutputParameters, AProcedureFillsIoAndOutValues) {
    SessionUse use(db_);
    ASSERT_TRUE(use.connector().can.output_parameters);
    const StatementText text(use, "CALL dbi_bp(?, ?)", false);
    Poco::Data::Statement stmt = text.NewStatement(use);
    PlannedValue io = Value(21, ParamDirection::Io);
    PlannedValue out = Value(0, ParamDirection::Out);
    BindPlan plan;
    plan.add(io);
    plan.add(out);
    plan.attach(stmt, use.connector());
    RunStatement(stmt, use.connector().backend);
    EXPECT_EQ(std::get<Poco::Int32>(*io.value), 42);
    EXPECT_EQ(std::get<Poco::Int32>(*out.value), 22);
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
