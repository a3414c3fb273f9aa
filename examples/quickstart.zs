-- quickstart.zs: a first session with the dbi plug-in, on an embedded
-- SQLite database.  Run it with `make demo`, or: build/bin/zorn examples/quickstart.zs
--
-- Every dbi_* function answers with a result record: r[0] is the status
-- (0 for success) and r[1] the payload, or the error message.

local function check(r, what)
  if r[0] ~= 0 then error(what .. ": " .. tostring(r[1])) end
  return r[1]
end

-- A session on a database in memory.  (sqlite:/path/file.db opens a file;
-- postgresql://, mysql:// and odbc:// URLs reach servers.)
local db = check(dbi_session("sqlite::memory:"), "dbi_session")
print("connected:", db.connector)

-- A listener: a script function called before every dbi_exec, with the
-- session, the SQL text and a value handed on to the after-listener.
function log_statement(session, sql, hook)
  print("  [sql] " .. sql)
  return nil
end
dbi_listen("before_execute", "log_statement")

check(dbi_exec(db, "CREATE TABLE fruit (id INTEGER PRIMARY KEY, name TEXT, price REAL, picked DATE)"),
      "create")

-- Plain values bind to the ? markers in order.
print("inserted", check(dbi_exec(db, "INSERT INTO fruit (id, name, price) VALUES (?, ?, ?)", 1, "apple", 0.5),
                        "insert one"))

-- Arrays bind one row per element: three rows in one call.
local ids = {2, 3, 4}
local names = {"pear", "plum", "quince"}
local prices = {0.8, 0.3, 1.2}
print("inserted", check(dbi_exec(db, "INSERT INTO fruit (id, name, price) VALUES (?, ?, ?)", ids, names, prices),
                        "insert many"))

-- A typed annotation converts before binding: @date turns a date text (or
-- a host date number) into a date.
local when = "2024-09-01"
print("binding the date", when, "(host date number " .. tostring(strtodate(when)) .. ")")
check(dbi_exec(db, "UPDATE fruit SET picked = ? WHERE id = ?", @date(when), 1), "update")

-- Dates come back as host date numbers (days since 1899-12-30, the
-- fraction the time of day); datetostr turns one into ISO text.
local picked = check(dbi_exec(db, "SELECT picked FROM fruit WHERE id = 1"), "select date")[0].picked
print("picked:", picked, "=", datetostr(picked))

-- Named parameters: the target after => names the :parameter it fills.
local cheap = 1.0
local rows = check(dbi_exec(db, "SELECT name, price FROM fruit WHERE price < :limit ORDER BY price",
                            @cheap => ":limit"), "select named")
for i = 0, #rows - 1 do
  print("  cheap:", rows[i].name, rows[i].price)
end

-- Directives shape the result: @upper(1) upper-cases the column names,
-- @meta(m) receives the column descriptions.
local m = {}
rows = check(dbi_exec(db, "SELECT id, name FROM fruit ORDER BY id", @upper(1), @meta(m)), "select upper")
print("columns:", m[0][0], m[0][1], m[1][0], m[1][1])
print("first row:", rows[0].ID, rows[0].NAME)

-- @@ targets receive a single row's values into variables.
local name = ""
local price = 0
check(dbi_exec(db, "SELECT name, price FROM fruit WHERE id = ?", 3, @@str(name), @@f64(price)), "select into")
print("fruit 3:", name, price)

-- Transactions: a rolled-back insert leaves nothing; a committed one stays.
check(dbi_trans_begin(db), "begin")
check(dbi_exec(db, "INSERT INTO fruit (id, name, price) VALUES (?, ?, ?)", 5, "lemon", 0.4), "insert lemon")
check(dbi_rollback(db), "rollback")
check(dbi_trans_begin(db), "begin")
check(dbi_exec(db, "INSERT INTO fruit (id, name, price) VALUES (?, ?, ?)", 6, "fig", 0.9), "insert fig")
check(dbi_commit(db), "commit")
rows = check(dbi_exec(db, "SELECT name FROM fruit WHERE id >= 5"), "select after transactions")
print("after the transactions:", #rows, "row(s):", rows[0].name)

-- Errors come back as status 1 and a message; the script goes on.
local r = dbi_exec(db, "SELECT nothing FROM nowhere")
print("an error:", r[0], r[1])

dbi_close(db)
