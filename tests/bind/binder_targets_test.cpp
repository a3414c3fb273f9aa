// What the binder records for after the execution: `@@` targets with their
// placeholders, `@meta` and `@result` variables with the frame base of the
// expression that named them, and the result settings of the directives.
#include <memory>
#include <string>
#include <vector>

#include "ast.h"
#include "bind/my_binder.h"
#include "exec/statement_text.h"
#include "opened_session.h"
#include "session/session_use.h"

namespace dbi::test {
namespace {

class BinderTargets : public OpenedSessionTest {
protected:
    // Parses and binds the annotations of `source` (frame base `frameBase`)
    // for the text "SELECT 1".
    void bind(const std::string& source, int32_t frameBase = 0) {
        // The program is held in a member because exprs_ point at its trees. exprs_ and args_ are
        // emptied first, so a second bind in one test starts from scratch.
        program_ = zorn::Parse(source, "t.zs");
        exprs_.clear();
        args_.clear();
        // exprs_ is filled completely before any address is taken, so the TObjects never point
        // into a vector that could reallocate.
        for (const zorn::Expr* a : program_->annotations) exprs_.push_back(ZExpr{a->tree, frameBase});
        for (ZExpr& e : exprs_) {
            TObject v{};
            v.type = ZT_EXPR;
            v.v.expr = &e;
            args_.push_back(v);
        }
        SessionUse use(db_);
        connector_ = use.connector();
        binder_ = std::make_unique<MyBinder>(nullptr, connector_);
        const auto count = static_cast<int32_t>(args_.size());
        // parse comes before the statement text is built, because the text is made with
        // binder_->namedMode(), which reflects the parsed annotations.
        binder_->parse(count, args_.data());
        const StatementText text(use, "SELECT 1", binder_->namedMode());
        Poco::Data::Statement stmt = text.NewStatement(use);
        binder_->bind(stmt, text.markers(), count, args_.data());
    }

    std::unique_ptr<zorn::Program> program_;
    std::vector<ZExpr> exprs_;
    std::vector<TObject> args_;
    Connector connector_;
    std::unique_ptr<MyBinder> binder_;
};

struct IntoCase {
    const char* source;
    bool singleRowInto;
    // One row per @@ target, in declaration order. dataType is -1 for an untyped target such as
    // @@a.
    std::vector<std::vector<int32_t>> into;  // {slot, column, isVector, dataType}
};

// Every case is bound with frame base 3, and each target must carry that base. In the first case,
// @@i32 records data type 5 and @@str records 11; both are scalars, at columns 0 and 1.
TEST_F(BinderTargets, IntoAnnotationsBecomePlaceholdersInDeclarationOrder) {
    const IntoCase cases[] = {
        {"local a local b f(@@i32(a), @@str(b))", true, {{0, 0, 0, 5}, {1, 1, 0, 11}}},
        {"local a local b f(@@a, @@vec(b))", false, {{0, 0, 0, -1}, {1, 1, 1, -1}}},
        {"local a local b local c f(@@datetimevec(a), @@u64(b), @@wstrvec(c))", true,
         {{0, 0, 1, 17}, {1, 1, 0, 8}, {2, 2, 1, 12}}},
        {"local a local b f(@@i32(a), @@b)", false, {{0, 0, 0, 5}, {1, 1, 0, -1}}},
    };
    for (const IntoCase& c : cases) {
        SCOPED_TRACE(c.source);
        bind(c.source, 3);
        const OutputTargets& targets = binder_->targets();
        EXPECT_EQ(targets.singleRowInto, c.singleRowInto);
        ASSERT_EQ(targets.into.size(), c.into.size());
        for (std::size_t i = 0; i < c.into.size(); ++i) {
            const IntoTarget& t = targets.into[i];
            EXPECT_EQ((std::vector<int32_t>{t.variable.slot, t.what.column, t.what.isVector, t.what.dataType}),
                      c.into[i]);
            EXPECT_EQ(t.variable.frameBase, 3);
        }
    }
}

// Targets keep annotation order, and one variable may serve both kinds. m is meta[0] with slot 0,
// and is also result[1] with slot 0 again; r, the third local, is result[0] with slot 2.
TEST_F(BinderTargets, MetaAndResultVariablesKeepTheirFrameBase) {
    bind("local m local n local r f(@meta(m), @meta(n), @result(r), @result(m))", 5);
    const OutputTargets& targets = binder_->targets();
    ASSERT_EQ(targets.meta.size(), 2u);
    EXPECT_EQ(targets.meta[0].slot, 0);
    EXPECT_EQ(targets.meta[0].frameBase, 5);
    ASSERT_EQ(targets.result.size(), 2u);
    EXPECT_EQ(targets.result[0].slot, 2);
    EXPECT_EQ(targets.result[1].slot, 0);
    EXPECT_EQ(targets.result[1].frameBase, 5);
}

// @upper(1) comes after @upper(2), so the case mode is Upper. @null(0) leaves nullAsNil off. The
// one-argument @encoding("GBK") leaves fromCharset at the UTF-8 the two-argument form set.
TEST_F(BinderTargets, TheLaterSettingWins) {
    bind("f(@upper(2), @upper(1), @null(0), @unicode(1), @encoding(\"UTF-8\", \"GBK\"), @encoding(\"GBK\"))");
    const ResultSettings& settings = binder_->settings();
    EXPECT_EQ(settings.caseMode, ResultSettings::Upper);
    EXPECT_FALSE(settings.nullAsNil);
    EXPECT_TRUE(settings.wide);
    EXPECT_EQ(settings.fromCharset, "UTF-8");
    EXPECT_EQ(settings.toCharset, "GBK");

    // A new bind builds a new binder, so settings start over. Here @upper(3) leaves the case
    // Unchanged and @null(1) turns nil-for-NULL on.
    bind("f(@upper(3), @null(1), @unicode(\"yes\"))");
    EXPECT_EQ(binder_->settings().caseMode, ResultSettings::Unchanged);
    EXPECT_TRUE(binder_->settings().nullAsNil);
    EXPECT_FALSE(binder_->settings().wide) << "a non-integer argument sets nothing";
}

}  // namespace
}  // namespace dbi::test
