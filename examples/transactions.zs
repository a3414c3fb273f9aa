-- transactions.zs: a transfer that fails half-way is rolled back whole.

local function check(r, what)
  if r[0] ~= 0 then error(what .. ": " .. tostring(r[1])) end
  return r[1]
end

local db = check(dbi_session("sqlite::memory:"), "dbi_session")
check(dbi_exec(db, "CREATE TABLE account (name TEXT PRIMARY KEY, balance INTEGER CHECK (balance >= 0))"), "create")
check(dbi_exec(db, "INSERT INTO account VALUES (?, ?)", {"ann", "bob"}, {100, 20}), "insert")

-- Moves money in one transaction: both updates, or neither.
local function transfer(from, to, amount)
  check(dbi_trans_begin(db), "begin")
  local r = dbi_exec(db, "UPDATE account SET balance = balance + ? WHERE name = ?", amount, to)
  if r[0] == 0 then r = dbi_exec(db, "UPDATE account SET balance = balance - ? WHERE name = ?", amount, from) end
  if r[0] ~= 0 then
    check(dbi_rollback(db), "rollback")
    print("transfer of", amount, "from", from, "refused:", r[1])
    return false
  end
  check(dbi_commit(db), "commit")
  print("transferred", amount, "from", from, "to", to)
  return true
end

local function balances()
  local rows = check(dbi_exec(db, "SELECT name, balance FROM account ORDER BY name"), "select")
  for i = 0, #rows - 1 do print("", rows[i].name, rows[i].balance) end
end

transfer("ann", "bob", 30)
balances()
transfer("bob", "ann", 500)  -- bob has 50: the CHECK fails, and bob's credit to ann is undone too
balances()
dbi_close(db)
