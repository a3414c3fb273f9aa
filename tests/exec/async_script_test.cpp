// dbi_exec_async from scripts: the text is prepared as dbi_exec prepares it,
// and variables it would write into are refused before it starts.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using AsyncFromScripts = ScriptTest;

TEST_F(AsyncFromScripts, MarkersAreRewrittenAsForDbiExec) {
    expectPrints(R"zs(
fresh()
local r = ok(dbi_exec_async(db, "INSERT INTO dbi_bx (k, s) VALUES (:k, ?)", "x", @i32(3) => ":k"))
print(ok(dbi_wait(r)))
print(ok(dbi_wait(ok(dbi_exec_async(db, "SELECT k, s FROM dbi_bx WHERE k = ?", 3)))))
)zs",
                 "1\n{{k = 3, s = \"x\"}}\n");
}

TEST_F(AsyncFromScripts, TargetsAreRefusedBeforeAnythingStarts) {
    expectPrints(R"zs(
fresh()
local k
local m
print(fails(dbi_exec_async(db, "SELECT k FROM dbi_bx", @@i32(k))))
print(fails(dbi_exec_async(db, "SELECT k FROM dbi_bx", @meta(m), @result(k))))
)zs",
                 "dbi_exec_async writes into no variable, and this statement names @@ targets; leave them out and "
                 "read the rows from the result of dbi_wait\n"
                 "dbi_exec_async writes into no variable, and this statement names @meta, @result; leave them out and "
                 "read the rows from the result of dbi_wait\n");
}

}  // namespace
}  // namespace dbi::test
