-- postgresql.zs: dbi_exec on a PostgreSQL server.
--   DBI_TEST_PG_URL=postgresql://user:password@127.0.0.1:5432/dbname build/bin/zorn examples/postgresql.zs
-- (`make test` sets DBI_TEST_PG_URL to its own test server.)

local function check(r, what)
  if r[0] ~= 0 then error(what .. ": " .. tostring(r[1])) end
  return r[1]
end

local url = getenv("DBI_TEST_PG_URL")
if url == nil then error("set DBI_TEST_PG_URL to a postgresql:// URL (scripts/test-services env prints one)") end
local db = check(dbi_session(url), "dbi_session")
print("connected:", db.connector)

-- A temporary table lives as long as the session.
check(dbi_exec(db, "CREATE TEMPORARY TABLE visit (id serial PRIMARY KEY, who text, at timestamp)"), "create")

-- ? markers become $1, $2 ... for PostgreSQL; a date text binds with @datetime.
check(dbi_exec(db, "INSERT INTO visit (who, at) VALUES (?, ?)", "ada", @datetime("2024-02-29 10:30:00")),
      "insert")
-- Lists insert one row per element; the annotation types the whole list.
local who = {"grace", "alan"}
local at = {strtodate("2024-03-01 09:00"), strtodate("2024-03-02 17:45")}
print("inserted", check(dbi_exec(db, "INSERT INTO visit (who, at) VALUES (?, ?)", who, @datetime(at)),
                        "insert many"))
print("the last id:", db.lastrowid)

local rows = check(dbi_exec(db, "SELECT id, who, at FROM visit ORDER BY at"), "select")
for i = 0, #rows - 1 do
  print(rows[i].id, rows[i].who, datetostr(rows[i].at))
end

-- Server errors come back as status 1 with PostgreSQL's own message.
local r = dbi_exec(db, "SELECT no_such_column FROM visit")
print("an error:", r[0])

dbi_close(db)
