-- odbc.zs: a database through an ODBC driver (here psqlODBC's DSN).
--   DBI_TEST_ODBC_PG_URL='odbc://DSN=mydsn;UID=user;PWD=secret' build/bin/zorn examples/odbc.zs
-- (`make test` sets it to the DSN dbi_pg of its own ODBC configuration.)

local function check(r, what)
  if r[0] ~= 0 then error(what .. ": " .. tostring(r[1])) end
  return r[1]
end

local url = getenv("DBI_TEST_ODBC_PG_URL")
if url == nil then error("set DBI_TEST_ODBC_PG_URL to an odbc:// URL (scripts/test-services env prints one)") end
local db = check(dbi_session(url), "dbi_session")
print("connected:", db.connector, "dialect:", db.dialect)

-- Parameters bind through the driver; lists go as one array where the
-- driver takes one.
check(dbi_exec(db, "CREATE TEMPORARY TABLE note (id int, body text)"), "create")
print("inserted", check(dbi_exec(db, "INSERT INTO note (id, body) VALUES (?, ?)", {1, 2, 3},
                                 {"first", "second", "third"}), "insert"))
local rows = check(dbi_exec(db, "SELECT id, body FROM note WHERE id >= ? ORDER BY id", 2), "select")
for i = 0, #rows - 1 do print(rows[i].id, rows[i].body) end

-- dbi_exec_direct sends the text as it is, without preparing it.
local n = check(dbi_exec_direct(db, "SELECT count(*) AS n FROM note"), "direct")
print("notes:", n[0].n)

dbi_close(db)
