-- pool.zs: one pool handing sessions to several parts of a script.  A pool
-- session goes back to its pool when it is closed.

local function check(r, what)
  if r[0] ~= 0 then error(what .. ": " .. tostring(r[1])) end
  return r[1]
end

-- A pool of at most 4 sessions on one SQLite file.
check(dbi_pool("shop", "sqlite:pool_example.db", 1, 4, 60), "dbi_pool")

local function setup()
  local db = check(dbi_pool_session("shop"), "take")
  check(dbi_exec(db, "DROP TABLE IF EXISTS sale"), "drop")
  check(dbi_exec(db, "CREATE TABLE sale (item TEXT, amount REAL)"), "create")
  dbi_close(db)  -- back to the pool
end

local function record(item, amount)
  local db = check(dbi_pool_session("shop"), "take")
  check(dbi_exec(db, "INSERT INTO sale VALUES (?, ?)", item, amount), "insert")
  dbi_close(db)
end

local function report()
  local db = check(dbi_pool_session("shop"), "take")
  local rows = check(dbi_exec(db, "SELECT item, sum(amount) AS total FROM sale GROUP BY item ORDER BY item"),
                     "report")
  for i = 0, #rows - 1 do print(rows[i].item, rows[i].total) end
  dbi_close(db)
end

setup()
record("tea", 3.5)
record("cake", 4.25)
record("tea", 3.5)
report()
