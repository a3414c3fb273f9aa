-- quickstart.zs: the dbi plug-in from a script.
-- Run it with `make demo`, or: build/bin/zorn examples/quickstart.zs

print("zorn quickstart: the dbi_legacy_plugin functions this build registers")
local names = functions()
for i = 0, #names - 1 do
  print("  " .. names[i])
end

-- A session on an embedded SQLite database, in memory.
local r = dbi_session("sqlite::memory:")
if r[0] ~= 0 then error("dbi_session failed: " .. tostring(r[1])) end
local db = r[1]
print("session", db, "connector " .. db.connector)
-- members are read (and written) through the handle type's property callback
print("dialect " .. db.dialect)
print("check", dbi_check(db)[1])
print("close", dbi_close(db))

-- Sessions can also come from a named pool; closing gives them back.
print("pool", dbi_pool("quickstart", "sqlite::memory:", 1, 2)[1])
local p = dbi_pool_session("quickstart")[1]
print("pooled session", p, "autocommit " .. p.autocommit)
print("close", dbi_close(p), "closed again", dbi_close(p))
print("after close", p.name)
