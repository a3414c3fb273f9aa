-- mariadb.zs: MariaDB (or MySQL) through the mysql:// connector.
--   DBI_TEST_MYSQL_URL=mysql://user:password@127.0.0.1:3306/dbname build/bin/zorn examples/mariadb.zs
-- (`make test` sets DBI_TEST_MYSQL_URL to its own test server.)

local function check(r, what)
  if r[0] ~= 0 then error(what .. ": " .. tostring(r[1])) end
  return r[1]
end

local url = getenv("DBI_TEST_MYSQL_URL")
if url == nil then error("set DBI_TEST_MYSQL_URL to a mysql:// URL (scripts/test-services env prints one)") end
local db = check(dbi_session(url), "dbi_session")
print("connected:", db.connector)

check(dbi_exec(db, "CREATE TEMPORARY TABLE stock (id INT AUTO_INCREMENT PRIMARY KEY, item VARCHAR(40), "
                   .. "qty INT UNSIGNED, counted DATE)"), "create")
local counted = {"2024-02-29", "2024-03-01"}
check(dbi_exec(db, "INSERT INTO stock (item, qty, counted) VALUES (?, ?, ?)",
               {"bolts", "nuts"}, {3000000000, 12}, @date(counted)), "insert")
print("the last id:", db.lastrowid)

-- An unsigned value above 2^31 arrives as a 64-bit integer, exactly.
local rows = check(dbi_exec(db, "SELECT item, qty, counted FROM stock ORDER BY id"), "select")
for i = 0, #rows - 1 do
  print(rows[i].item, rows[i].qty, datetostr(rows[i].counted))
end

-- Sessions run one statement per call: a second statement is an error
-- that says so, never a second statement run.
local r = dbi_exec(db, "SELECT 1; SELECT 2")
print("two statements:", r[0])

dbi_close(db)
