// dbi_copy_async from scripts: the data is read when the call is made, and
// dbi_wait delivers the copy's outcome once.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using AsyncCopyFromScripts = ScriptTest;

TEST_F(AsyncCopyFromScripts, WaitDeliversTheCountOrTheError) {
    expectPrints(R"zs(
fresh()
local data = {{k = 1}, {k = 2}, {k = 3}}
local name = ok(dbi_copy_async(db, "dbi_bx", data))
data[3] = {k = 4}
data[0].k = "changed"
print(ok(dbi_wait(name)))
local n = ok(dbi_exec(db, "SELECT COUNT(*) AS n, MAX(k) AS s FROM dbi_bx"))
print(n[0].n, n[0].s)
print(fails(dbi_wait(ok(dbi_copy_async(db, "dbi_missing", {{k = 1}})))))
)zs",
                 "3\n3\t3\n"
                 "table dbi_missing does not exist; create it first or copy with @create_table(1)\n");
}

}  // namespace
}  // namespace dbi::test
