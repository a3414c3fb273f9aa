// Real record sets delivered into `@@` and `@meta` variables through
// RecordSetSource, as dbi_exec hands them over.
#include <string>
#include <vector>

#include "connector/values/column_type.h"
#include "record_set_fixture.h"
#include "rendered.h"
#include "result/output_targets.h"

namespace dbi::test {
namespace {

// A bare host context with one frame of variables, each holding 77.
class Variables {
public:
    // Sets every variable of the new frame to 77, so a target that receives nothing still renders
    // as i32:77 (the "typed, no rows" case expects exactly that).
    explicit Variables(int32_t count) : ctx_(Zorn_NewContext(nullptr, nullptr)), count_(count) {
        Zorn_PushFrame(ctx_, count);
        for (int32_t i = 0; i < count; ++i) Zorn_SetInt(ctx_, var(i), 77);
    }
    // The frame is popped while the context still exists, and only then is the context freed.
    ~Variables() {
        Zorn_PopFrame(ctx_, 0);
        Zorn_FreeContext(ctx_);
    }
    ZContext* ctx() const { return ctx_; }
    // Slots count from the frame's base, so slot 0 is the first variable this object pushed, not
    // the first on the whole stack.
    TObject* var(int32_t slot) const { return Zorn_StackVar(ctx_, ctx_->frame_base + slot); }
    VariableRef ref(int32_t slot) const { return VariableRef{slot, ctx_->frame_base}; }
    // Renders each variable in slot order; the tests compare this list, so a value of the right
    // number but the wrong kind fails.
    std::vector<std::string> held() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < count_; ++i) out.push_back(Rendered(var(i)));
        return out;
    }

private:
    ZContext* ctx_;
    int32_t count_;
};

// One declared output target: isVector 1 asks for every row as a table keyed 0, 1, ...; the plain
// "@@" target uses dataType -1.
struct Declared {
    const char* annotation;
    int32_t isVector;
    int32_t dataType;
};

class RecordSetTargets : public RecordSets {
protected:
    void SetUp() override {
        // When the base fixture skips this backend or fails, the early return keeps the table from
        // being created.
        RecordSets::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("DROP TABLE IF EXISTS dbi_rs");
        run("CREATE TABLE dbi_rs (id INT, name VARCHAR(20))");
        run("INSERT INTO dbi_rs VALUES (1, 'ann')");
        run("INSERT INTO dbi_rs VALUES (2, NULL)");
    }

    // Target i writes into variable i, and its placeholder carries the same index i; the returned
    // list shows what each variable holds after delivery.
    std::vector<std::string> deliver(const std::string& sql, const std::vector<Declared>& declared,
                                     bool singleRowInto) {
        Variables vars(static_cast<int32_t>(declared.size()));
        OutputTargets targets;
        targets.singleRowInto = singleRowInto;
        for (std::size_t i = 0; i < declared.size(); ++i) {
            const auto slot = static_cast<int32_t>(i);
            targets.into.push_back(IntoTarget{vars.ref(slot),
                                              Placeholder{slot, declared[i].isVector, declared[i].dataType, 0},
                                              declared[i].annotation});
        }
        // The statement comes from NewStatement, because a SQLite record set of a statement made
        // any other way is refused.
        Poco::Data::Statement stmt = NewStatement(session(), connector());
        stmt << sql;
        stmt.execute();
        Poco::Data::RecordSet rs(stmt);
        RecordSetSource source(rs);
        DeliverIntoTargets(vars.ctx(), targets, source, ResultSettings());
        return vars.held();
    }
};

TEST_F(RecordSetTargets, RowsReachTheTargets) {
    const Declared i32{"@@i32", 0, kInt32}, str{"@@str", 0, kString}, i32vec{"@@i32vec", 1, kInt32},
        strvec{"@@strvec", 1, kString}, plain{"@@", 0, -1};
    const std::string all = "SELECT id, name FROM dbi_rs ORDER BY id";
    const std::string first = "SELECT id, name FROM dbi_rs WHERE id = 1";
    const std::string none = "SELECT id, name FROM dbi_rs WHERE id > 5";
    const struct {
        const char* what;
        std::string sql;
        std::vector<Declared> targets;
        bool singleRowInto;
        std::vector<std::string> expected;
    } cases[] = {
        {"typed scalars", first, {i32, str}, true, {"i32:1", "str:\"ann\""}},
        {"typed scalars as text", first, {str, str}, true, {"str:\"1\"", "str:\"ann\""}},
        {"typed vectors", all, {i32vec, strvec}, true, {"{0: i32:1, 1: i32:2}", "{0: str:\"ann\", 1: nil}"}},
        {"typed, no rows", none, {i32, str}, true, {"i32:77", "i32:77"}},
        {"placeholders, two rows", all, {plain, plain}, false,
         {"{0: i32:1, 1: i32:2}", "{0: str:\"ann\", 1: nil}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The connector may hand back i64 values, so each "i64:" is rewritten to "i32:" before
        // comparing; for example "i64:1" becomes "i32:1".
        std::vector<std::string> held = deliver(c.sql, c.targets, c.singleRowInto);
        // Integer columns may arrive wider on some connectors (SQLite's INT is 64-bit).
        for (std::string& h : held)
            for (std::size_t at = h.find("i64:"); at != std::string::npos; at = h.find("i64:", at)) h.replace(at, 4, "i32:");
        EXPECT_EQ(held, c.expected);
    }
}

TEST_F(RecordSetTargets, AScalarOfferedSeveralRowsIsRefused) {
    // With singleRowInto set, a scalar target offered two rows is refused. The message counts
    // targets from 1 and suggests the vector annotation in its place.
    const std::string message = refusal([&] {
        deliver("SELECT id, name FROM dbi_rs ORDER BY id", {{"@@i32", 0, kInt32}, {"@@strvec", 1, kString}}, true);
    });
    EXPECT_EQ(message, "@@i32 target 1 receives one value but the statement returned 2 rows; use @@i32vec");
}

TEST_F(RecordSetTargets, TheDescriptionNamesEachColumnAndItsType) {
    Variables vars(1);
    OutputTargets targets;
    targets.meta.push_back(vars.ref(0));
    Poco::Data::Statement stmt = NewStatement(session(), connector());
    stmt << "SELECT id, name FROM dbi_rs";
    stmt.execute();
    Poco::Data::RecordSet rs(stmt);
    RecordSetSource source(rs);
    ResultSettings upper;
    upper.caseMode = ResultSettings::Upper;
    // The meta variable receives one {name, type name} pair per column; Upper turns id and name
    // into ID and NAME.
    DescribeColumns(vars.ctx(), targets, source, upper);
    // The type name of column 0 is taken from the source, because INT reads as a different type on
    // different backends; only the text column is pinned to "str".
    EXPECT_EQ(Rendered(vars.var(0)), "{0: {0: str:\"ID\", 1: str:\"" + std::string(column_type_name(source.columnType(0))) +
                                         "\"}, 1: {0: str:\"NAME\", 1: str:\"" +
                                         column_type_name(source.columnType(1)) + "\"}}");
    EXPECT_EQ(std::string(column_type_name(source.columnType(1))), "str");
}

}  // namespace
}  // namespace dbi::test
