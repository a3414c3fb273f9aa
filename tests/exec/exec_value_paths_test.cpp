// Every way a value reaches a script takes the same rules: one table of
// values per backend, each read as a row of the result table, into an
// untyped `@@` target, into an `@@vec` target, into an `@@` target of the
// value's own type and, where the backend's connector returns output
// parameters (ODBC with PostgreSQL or MariaDB), as an out parameter of a
// procedure.  Rows and untyped targets give a time as a day fraction, typed
// targets and out parameters as the text "hh:mm:ss"; everything else
// arrives alike on every path, or is refused on every path naming where it
// was going and what to read instead.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zorn.h>

#include "script_fixture.h"
#include "text.h"

namespace dbi::test {
namespace {

using namespace std::string_literals;

// A real as the script runner prints it.
std::string Real(double d) { return "real:" + zorn::FormatReal(d); }

struct PathCase {
    std::string what;
    std::string select;    // one row, one column v
    std::string typed;     // the @@ annotation of the value's type, without "@@"
    std::string untyped;   // what a row, `@@` and `@@vec` show ("kind:value"), or the refusal
    std::string declared;  // what the typed target and the out parameter show, or the refusal
    std::string outType;   // the SQL type of the procedure's out parameter; empty: no out-parameter case
    std::string outValue;  // the SQL expression the procedure sets it to
    std::string outStart;  // the script value the variable starts with
};

const std::string kU64Above =
    "the value 18446744073709551615 is above 9223372036854775807, the largest host integer";

std::vector<PathCase> CasesOf(const std::string& backend) {
    const std::string dayFraction = Real(Zr_EncodeTime(9, 5, 7, 0));
    std::vector<PathCase> cases;
    if (backend == "mysql" || backend == "odbc_mysql") {
        cases = {
            {"u32 of 2^31", "SELECT u AS v FROM dbi_vx", "u32", "i64:2147483648", "i64:2147483648", "INT UNSIGNED",
             "2147483648", "0"},
            {"u32 largest", "SELECT m AS v FROM dbi_vx", "u32", "i64:4294967295", "i64:4294967295", "INT UNSIGNED",
             "4294967295", "0"},
            {"u64 above 2^63-1", "SELECT b AS v FROM dbi_vx", "u64", "column v: " + kU64Above + "; select it as text",
             "@@u64 target 1: " + kU64Above + "; select it as text, or declare the target @@str", "BIGINT UNSIGNED",
             "18446744073709551615", "0"},
            {"text with a NUL", "SELECT s AS v FROM dbi_vx", "str", "str:a\0b"s, "str:a\0b"s,
             "VARCHAR(10)", "CONCAT('a', CHAR(0), 'b')", "\"\""},
            {"time below zero", "SELECT t AS v FROM dbi_vx", "time", Real(-10.0 / 24), "str:-10:00:00", "", "", ""},
            {"time over 24 hours", "SELECT CAST('25:30:00' AS TIME) AS v", "time", Real(25.5 / 24),
             "str:25:30:00", "", "", ""},
            {"time of day", "SELECT CAST('09:05:07' AS TIME) AS v", "time", dayFraction, "str:09:05:07", "TIME",
             "'09:05:07'", "\"00:00:00\""},
            {"first date", "SELECT CAST('0001-01-01' AS DATE) AS v", "date", Real(-693593), Real(-693593), "DATE",
             "'0001-01-01'", "0"},
            {"last date", "SELECT CAST('9999-12-31' AS DATE) AS v", "date", Real(2958465), Real(2958465), "DATE",
             "'9999-12-31'", "0"},
            {"date of year 0", "SELECT z AS v FROM dbi_vx", "date",
             "column v: the date 0000-01-01 is outside the years 1 to 9999 that a host date number holds; select it "
             "as text",
             "@@date target 1: the date 0000-01-01 is outside the years 1 to 9999 that a host date number holds; "
             "select it as text, or declare the target @@str",
             "", "", ""},
        };
    } else if (backend == "postgresql" || backend == "odbc_postgresql") {
        cases = {
            {"NaN", "SELECT 'NaN'::float8 AS v", "f64", Real(std::nan("")), Real(std::nan("")), "float8", "'NaN'",
             "0.5"},
            {"infinity", "SELECT 'Infinity'::float8 AS v", "f64", Real(HUGE_VAL), Real(HUGE_VAL), "float8",
             "'Infinity'", "0.5"},
            {"minus infinity", "SELECT '-Infinity'::float8 AS v", "f64", Real(-HUGE_VAL), Real(-HUGE_VAL), "float8",
             "'-Infinity'", "0.5"},
            {"time of day", "SELECT '09:05:07'::time AS v", "time", dayFraction, "str:09:05:07", "time",
             "'09:05:07'", "\"00:00:00\""},
            {"first date", "SELECT '0001-01-01'::date AS v", "date", Real(-693593), Real(-693593), "date",
             "'0001-01-01'", "0"},
            {"last date", "SELECT '9999-12-31'::date AS v", "date", Real(2958465), Real(2958465), "date",
             "'9999-12-31'", "0"},
        };
    } else {
        cases = {
            {"first date", "SELECT d AS v FROM dbi_vx", "date", Real(-693593), Real(-693593), "", "", ""},
            {"largest i64", "SELECT i AS v FROM dbi_vx", "i64", "i64:9223372036854775807",
             "i64:9223372036854775807", "", "", ""},
        };
        if (backend == "sqlite")  // the SQLite ODBC driver ends text at a NUL (README)
            cases.push_back({"text with a NUL", "SELECT CAST(X'610062' AS TEXT) AS v", "str", "str:a\0b"s,
                             "str:a\0b"s, "", "", ""});
    }
    return cases;
}

std::vector<std::string> SetupOf(const std::string& dialect) {
    if (dialect == "mysql")
        return {"CREATE TABLE dbi_vx (u INT UNSIGNED, m INT UNSIGNED, b BIGINT UNSIGNED, t TIME, z DATE, "
                "s VARCHAR(10))",
                "INSERT INTO dbi_vx VALUES (2147483648, 4294967295, 18446744073709551615, '-10:00:00', "
                "'0000-01-01', CONCAT('a', CHAR(0), 'b'))"};
    if (dialect == "sqlite")
        return {"CREATE TABLE dbi_vx (d DATE, i INTEGER)",
                "INSERT INTO dbi_vx VALUES ('0001-01-01', 9223372036854775807)"};
    return {};
}

std::string ProcedureOf(const std::string& dialect, const PathCase& c) {
    if (dialect == "mysql") return "CREATE PROCEDURE dbi_vp(OUT v " + c.outType + ") SET v = " + c.outValue;
    return "CREATE PROCEDURE dbi_vp(OUT v " + c.outType + ") LANGUAGE plpgsql AS $$ BEGIN v := " + c.outValue +
           "; END $$";
}

class ValuePaths : public ScriptTest {
protected:
    bool hasOutParameters() const { return backend().isOdbc() && !isSqlite(); }

    // The script that reads the case's value on every path, printing
    // "<path> <kind>:<value>" or "<path> <refusal>" per line.
    std::string body(const PathCase& c) const {
        const std::string sql = "\"" + c.select + "\"";
        std::string s = R"zs(
function kind(x)
  local t = type(x)
  if t == 0 then return "i32" end
  if t == 20 then return "i64" end
  if t == 1 then return "real" end
  if t == 2 then return "str" end
  if t == 24 then return "wstr" end
  if t == 10 then return "nil" end
  return "type " .. t
end
function report(path, r, x)
  if r[0] ~= 0 then print(path .. " " .. r[1]) else print(path .. " " .. kind(x) .. ":" .. tostring(x)) end
end
dbi_exec(db, "DROP TABLE IF EXISTS dbi_vx")
)zs";
        for (const std::string& sql_ : SetupOf(backend().dialect)) s += "ok(dbi_exec(db, \"" + sql_ + "\"))\n";
        s += "local r = dbi_exec(db, " + sql + ")\n";
        s += "if r[0] == 0 then report(\"row\", r, r[1][0].v) else report(\"row\", r) end\n";
        s += "local a = 77\nreport(\"@@\", dbi_exec(db, " + sql + ", @@a), a)\n";
        s += "local b = 77\nr = dbi_exec(db, " + sql + ", @@vec(b))\n";
        s += "if r[0] == 0 then report(\"@@vec\", r, b[0]) else report(\"@@vec\", r) end\n";
        if (!c.declared.empty())
            s += "local c = 77\nreport(\"@@" + c.typed + "\", dbi_exec(db, " + sql + ", @@" + c.typed + "(c)), c)\n";
        if (hasOutParameters() && !c.outType.empty()) {
            s += "dbi_exec(db, \"DROP PROCEDURE IF EXISTS dbi_vp\")\n";
            s += "ok(dbi_exec(db, \"" + ProcedureOf(backend().dialect, c) + "\"))\n";
            s += "local o = " + c.outStart + "\n";
            s += "report(\"out\", dbi_exec(db, \"CALL dbi_vp(?)\", @" + c.typed + "(o) => out), o)\n";
            s += "dbi_exec(db, \"DROP PROCEDURE dbi_vp\")\n";
        }
        s += "dbi_exec(db, \"DROP TABLE IF EXISTS dbi_vx\")\n";
        return s;
    }

    std::string expected(const PathCase& c) const {
        std::string e = "row " + c.untyped + "\n@@ " + c.untyped + "\n@@vec " + c.untyped + "\n";
        if (!c.declared.empty()) e += "@@" + c.typed + " " + c.declared + "\n";
        if (hasOutParameters() && !c.outType.empty()) {
            std::string out = c.declared;
            const std::string target = "@@" + c.typed + " target 1: ";
            // MariaDB's driver hands the out values back as a data set too,
            // whose column v is refused before the parameter is read.
            if (out.rfind(target, 0) == 0 && backend().name == "odbc_mysql")
                out = c.untyped;
            else if (out.rfind(target, 0) == 0)  // an out parameter is named as the binder names it
                out = "argument 0 (@" + c.typed + "): " +
                      out.substr(target.size(), out.find("; select") - target.size()) + "; bind it as @str";
            e += "out " + out + "\n";
        }
        return e;
    }
};

TEST_F(ValuePaths, EveryPathDeliversAValueByTheSameRules) {
    const std::vector<PathCase> cases = CasesOf(backend().name);
    ASSERT_FALSE(cases.empty()) << "no cases for " << backend().name;
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectPrints(body(c), expected(c));
    }
}

}  // namespace
}  // namespace dbi::test
