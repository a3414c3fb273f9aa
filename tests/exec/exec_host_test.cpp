// dbi_exec called the way a host calls it: host values of every kind, and
// annotation trees a script text cannot write (a named literal without a
// type) or written in another frame.  Rejected arguments and closed
// sessions: tests/plugin/calling_convention_test.cpp.
#include <string>

#include "backends.h"
#include "test_host.h"

namespace dbi::test {
namespace {

class ExecHost : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        DBI_REQUIRE_BACKEND(CurrentBackend());
        auto opened = host().call("dbi_session", {host().str(CurrentBackend().url)});
        ASSERT_EQ(opened.status(), 0) << opened.message();
        db_ = opened.payload();
        exec("DROP TABLE IF EXISTS dbi_bh");
        ok("CREATE TABLE dbi_bh (k INT, s VARCHAR(40), b BIGINT)");
    }
    void TearDown() override {
        if (db_ != nullptr) exec("DROP TABLE IF EXISTS dbi_bh");
        HostTest::TearDown();
    }

    TestHost::CallResult exec(const std::string& sql, std::vector<const TObject*> extra = {}) {
        std::vector<const TObject*> args = {db_, host().str(sql)};
        args.insert(args.end(), extra.begin(), extra.end());
        return host().call("dbi_exec", args);
    }
    std::string ok(const std::string& sql, std::vector<const TObject*> extra = {}) {
        auto r = exec(sql, std::move(extra));
        EXPECT_EQ(r.status(), 0) << sql << ": " << r.message();
        return TestHost::Describe(r.payload());
    }

    TObject* db_ = nullptr;
};

TEST_F(ExecHost, HostValuesOfEveryKindBindByTheirKind) {
    EXPECT_EQ(ok("INSERT INTO dbi_bh (k, s, b) VALUES (?, ?, ?)",
                 {host().integer(1), host().wstr(u"wide"), host().int64(5000000000LL)}),
              "1");
    EXPECT_EQ(ok("INSERT INTO dbi_bh (k, s, b) VALUES (?, ?, ?)",
                 {host().integer(2), host().strobj("object"), host().nil()}),
              "1");
    EXPECT_EQ(ok("SELECT k, s, b FROM dbi_bh ORDER BY k"),
              "{0: {k: 1, s: \"wide\", b: 5000000000}, 1: {k: 2, s: \"object\", b: nil}}");
}

// A call prepares its text once on MySQL: the check of the result's
// columns reads them from the statement the call runs, not from a second
// prepare of the same text.  A text run again with values of the same
// kinds runs the statement kept from its first call: no prepare at all.
TEST_F(ExecHost, ACallPreparesItsTextOnceOnMySql) {
    if (CurrentBackend().name != "mysql") GTEST_SKIP() << "the server's prepare counter is MySQL's";
    const auto prepares = [this] {
        const std::string status = ok("SHOW SESSION STATUS LIKE 'Com_stmt_prepare'");
        const std::size_t at = status.find("Value: \"");
        if (at == std::string::npos) {
            ADD_FAILURE() << status;
            return 0LL;
        }
        return std::stoll(status.substr(at + 8));
    };
    ok("INSERT INTO dbi_bh (k, s) VALUES (1, 'one'), (2, 'two')");
    prepares();  // the status query is prepared once, here, and kept
    const long long before = prepares();
    EXPECT_EQ(ok("SELECT k, s FROM dbi_bh WHERE k = ?", {host().integer(1)}), "{0: {k: 1, s: \"one\"}}");
    EXPECT_EQ(prepares() - before, 1);
    EXPECT_EQ(ok("SELECT k, s FROM dbi_bh WHERE k = ?", {host().integer(2)}), "{0: {k: 2, s: \"two\"}}");
    EXPECT_EQ(prepares() - before, 1);
}

TEST_F(ExecHost, ANamedLiteralWithoutATypeBindsItsValue) {
    // @<nameless call>(5) => ":x": the literal itself is the value.
    ExprTree tree;
    ExprNode* call = tree.node(ZN_CALL, ExprTree::of(tree.node(ZN_NAME, ExprTree::of(tree.ident("")))),
                               ExprTree::of(tree.node(ZN_ARGITEM, ExprTree::none(), ExprTree::integer(5))));
    ExprNode* target = tree.node(ZN_TARGET, ExprTree::of(call), tree.text(":x"));
    ExprNode* root = tree.node(ZN_ROOT, ExprTree::none(),
                               ExprTree::of(tree.node(ZN_ANNOTATE, ExprTree::of(target))));
    EXPECT_EQ(ok("INSERT INTO dbi_bh (k, b) VALUES (:x, :x)", {host().expr(root)}), "1");
    EXPECT_EQ(ok("SELECT k, b FROM dbi_bh"), "{0: {k: 5, b: 5}}");
}

TEST_F(ExecHost, AVariableIsReadInTheFrameItsAnnotationWasWrittenIn) {
    const int32_t previous = host().pushFrame(2);
    const int32_t outer = host().frameBase();
    Zorn_SetInt(host().context(), host().var(1), 7);
    host().pushFrame(3);  // a function's frame is current; the tree names the outer slot 1
    Zorn_SetInt(host().context(), host().var(1), 99);
    ExprTree tree;
    ExprNode* root = tree.node(ZN_ROOT, ExprTree::none(),
                               ExprTree::of(tree.node(ZN_ANNOTATE, ExprTree::var(1))));
    EXPECT_EQ(ok("INSERT INTO dbi_bh (k) VALUES (?)", {host().expr(root, outer)}), "1");
    EXPECT_EQ(ok("SELECT k FROM dbi_bh"), "{0: {k: 7}}");
    (void)previous;
}

}  // namespace
}  // namespace dbi::test
