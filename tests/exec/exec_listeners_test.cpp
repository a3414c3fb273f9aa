// Listeners as scripts meet them: registered by name with dbi_listen and run
// by the plug-in around each dbi_exec of the script, on every backend.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

using ExecListeners = ScriptTest;

// Listeners are registered for the whole process: each script leaves them
// pointing at a name no script defines, so later scripts run none.
const char* const kUnregister = R"zs(
dbi_listen("before_execute", "no_listener_defined")
dbi_listen("after_execute", "no_listener_defined")
)zs";

// The before-listener sees the table as it was, the after-listener as the
// statement left it, with what the before-listener returned as its hook;
// a failed statement runs no after-listener; each call's hook starts as
// nil; the listeners' own dbi_exec calls run no listener; dbi_exec_direct
// runs none.
TEST_F(ExecListeners, NamedListenersRunAroundEachStatementAndHandTheHookOn) {
    expectPrints(R"zs(
fresh()
seen = {}
function note(text) seen[#seen] = text end
function rows() return #ok(dbi_exec(db, "SELECT k FROM dbi_bx")) end
function on_before(h, sql, hook)
  note("before [" .. sql .. "] hook " .. tostring(hook) .. ", rows " .. rows() .. ", our handle " .. tostring(h == db))
  return "hook " .. #seen
end
function on_after(h, sql, hook)
  note("after [" .. sql .. "] " .. tostring(hook) .. ", rows " .. rows() .. ", our handle " .. tostring(h == db))
  return "dropped"
end
dbi_listen("before_execute", "on_before")
dbi_listen("After_Execute", "on_after")
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (?)", 1)))
fails(dbi_exec(db, "INSERT INTO dbi_bx_missing (k) VALUES (?)", 2))
dbi_exec_direct(db, "SELECT k FROM dbi_bx")
print(ok(dbi_exec(db, "SELECT k FROM dbi_bx WHERE k = ?", @i32(1))))
)zs" + std::string(kUnregister) + R"zs(
for i = 0, #seen - 1 do print(seen[i]) end
)zs",
                 "1\n"
                 "{{k = 1}}\n"
                 "before [INSERT INTO dbi_bx (k) VALUES (?)] hook nil, rows 0, our handle 1\n"
                 "after [INSERT INTO dbi_bx (k) VALUES (?)] hook 1, rows 1, our handle 1\n"
                 "before [INSERT INTO dbi_bx_missing (k) VALUES (?)] hook nil, rows 1, our handle 1\n"
                 "before [SELECT k FROM dbi_bx WHERE k = ?] hook nil, rows 1, our handle 1\n"
                 "after [SELECT k FROM dbi_bx WHERE k = ?] hook 4, rows 1, our handle 1\n");
}

// A listener is called by its name at each statement: replacing it takes
// effect at the next dbi_exec, and a name no script defines runs nothing
// and keeps the statement running.
TEST_F(ExecListeners, TheListenerNamedAtTheStatementIsTheOneCalled) {
    expectPrints(R"zs(
fresh()
calls = ""
function first(h, sql, hook) calls = calls .. "first " return nil end
function second(h, sql, hook) calls = calls .. "second " return nil end
dbi_listen("before_execute", "first")
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (1)")))
print(dbi_listen("before_execute", "second"))
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (2)")))
dbi_listen("before_execute", "no_listener_defined")
print(ok(dbi_exec(db, "INSERT INTO dbi_bx (k) VALUES (3)")))
)zs" + std::string(kUnregister) + R"zs(
print(calls)
)zs",
                 "1\nfirst\n1\n1\nfirst second \n");
}

}  // namespace
}  // namespace dbi::test
