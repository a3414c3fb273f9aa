// dbi_meta from scripts on every backend: on the ODBC drivers each kind of
// listing, with table and column names longer than any fixed buffer would
// hold, texts longer than 254 bytes, the all-tables listing, procedures
// where the database has them, and a driver's error; on every other
// session, and for a kind word of none of the six, the result stays as the
// host passed it.
#include <string>

#include "script_fixture.h"

namespace dbi::test {
namespace {

// 50, 48 and 48 bytes: past the 35 and 30 a fixed-size buffer would keep.
const std::string kParent = "dbi_meta_parent_table_whose_name_is_longer_than_35";
const std::string kKey = "parent_key_column_named_longer_than_thirty_bytes";
const std::string kRef = "child_reference_column_named_beyond_thirty_bytes";

class Meta : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!backend().isOdbc()) GTEST_SKIP() << "dbi_meta lists ODBC catalogues only (see LeavesTheResult...)";
    }

    // Two tables, the child referring to the parent's two-column key, and
    // `show(rows, key...)` printing the keys of each row.
    std::string prelude() const {
        const std::string longDefault(300, 'x');
        return "P = \"" + kParent + "\"\n"
               "function show(rows, a, b, c)\n"
               "  local line = \"\"\n"
               "  for i = 0, #rows - 1 do\n"
               "    local r = rows[i]\n"
               "    line = line .. tostring(r[a])\n"
               "    if b then line = line .. \" \" .. tostring(r[b]) end\n"
               "    if c then line = line .. \" \" .. tostring(r[c]) end\n"
               "    line = line .. \";\"\n"
               "  end\n"
               "  print(line)\n"
               "end\n"
               "dbi_exec(db, \"DROP TABLE IF EXISTS dbi_mc\")\n"
               "dbi_exec(db, \"DROP TABLE IF EXISTS \" .. P)\n"
               "ok(dbi_exec(db, \"CREATE TABLE \" .. P .. \" (" + kKey + " INT NOT NULL, k2 INT NOT NULL, "
               "note VARCHAR(20), d VARCHAR(400) DEFAULT '" + longDefault + "', PRIMARY KEY (" + kKey + ", k2))\"))\n"
               "ok(dbi_exec(db, \"CREATE TABLE dbi_mc (id INT PRIMARY KEY, " + kRef + " INT, r2 INT, "
               "FOREIGN KEY (" + kRef + ", r2) REFERENCES \" .. P .. \" (" + kKey + ", k2))\"))\n";
    }

    static std::string closing() { return "dbi_exec(db, \"DROP TABLE dbi_mc\")\ndbi_exec(db, \"DROP TABLE \" .. P)\n"; }

    void expectListing(const std::string& body, const std::string& expected) {
        expectPrints(prelude() + body + closing(), expected);
    }

    // The default of column d (300 x) as each driver gives it: MariaDB's
    // quoted, SQLite's as written; psqlODBC itself answers the word
    // TRUNCATE for a default this long (the plug-in reads what it sends
    // whole, as the other two show).
    std::string longDefaultLength() const { return isPostgresDriver() ? "8" : isMariaDbDriver() ? "302" : "300"; }

    bool isPostgresDriver() const { return backend().name == "odbc_postgresql"; }
    bool isMariaDbDriver() const { return backend().name == "odbc_mysql"; }
};

TEST_F(Meta, TableListsEveryColumnWithItsWholeNamesAndTexts) {
    expectListing(R"zs(
local rows = ok(dbi_meta(db, "table", P))
show(rows, "COLUMN_NAME", "ORDINAL_POSITION")
print(rows[0].TABLE_NAME == P, type(rows[0].REMARKS), rows[0].NULLABLE, rows[2].NULLABLE)
print(#rows[3].COLUMN_DEF, rows[3].COLUMN_SIZE)
show(ok(dbi_meta(db, "TABLE", "dbi_mc")), "COLUMN_NAME")
print(#ok(dbi_meta(db, "table", "dbi_no_such_table")))
)zs",
                  kKey + " 1;k2 2;note 3;d 4;\n1\t10\t0\t1\n" + longDefaultLength() + "\t400\nid;" + kRef +
                      ";r2;\n0\n");
}

// MariaDB's LONGTEXT holds 4294967295 characters, which 32 bits would give
// as -1.
TEST_F(Meta, SizesBeyond32BitsArriveWhole) {
    if (!isMariaDbDriver()) GTEST_SKIP() << "LONGTEXT is MariaDB's";
    expectPrints(R"zs(
dbi_exec(db, "DROP TABLE IF EXISTS dbi_mlt")
ok(dbi_exec(db, "CREATE TABLE dbi_mlt (t LONGTEXT)"))
local c = ok(dbi_meta(db, "table", "dbi_mlt"))[0]
print(c.COLUMN_SIZE, c.TYPE_NAME)
dbi_exec(db, "DROP TABLE dbi_mlt")
)zs",
                 "4294967295\tLONGTEXT\n");
}

TEST_F(Meta, PrimaryKeyListsItsColumnsInKeyOrder) {
    expectListing(R"zs(
local rows = ok(dbi_meta(db, "pk", P))
show(rows, "COLUMN_NAME", "KEY_SEQ")
print(rows[0].TABLE_NAME == P, rows[1].TABLE_NAME == P)
print(#ok(dbi_meta(db, "pk", "dbi_no_such_table")))
)zs",
                  kKey + " 1;k2 2;\n1\t1\n0\n");
}

TEST_F(Meta, ForeignKeysListTheColumnsElsewhereThatReferToTheKey) {
    expectListing(R"zs(
show(ok(dbi_meta(db, "fk", P)), "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ")
print(#ok(dbi_meta(db, "Fk", "dbi_mc")))
)zs",
                  "dbi_mc " + kRef + " 1;dbi_mc r2 2;\n0\n");
}

TEST_F(Meta, TablesListsEveryTableWithoutPatterns) {
    expectListing(R"zs(
for k = 1, 2 do
  local word = "tables"
  if k == 2 then word = "TABLES" end
  local rows = ok(dbi_meta(db, word))
  local found = 0
  for i = 0, #rows - 1 do
    local r = rows[i]
    if (r.TABLE_NAME == P or r.TABLE_NAME == "dbi_mc") and r.TABLE_TYPE == "TABLE" then found = found + 1 end
  end
  print(found)
end
)zs",
                  "2\n2\n");
}

TEST_F(Meta, ProceduresAndTheirParametersWhereTheDatabaseHasThem) {
    std::string create, drop = "", listing = "dbi_meta(db, \"procs\")", expected = "1\na 1;b 1;\n";
    if (isPostgresDriver()) {
        create = "CREATE OR REPLACE FUNCTION dbi_mp(a integer, b text) RETURNS integer AS 'SELECT 1' LANGUAGE sql";
        drop = "DROP FUNCTION IF EXISTS dbi_mp(integer, text)";
        listing = "dbi_meta(db, \"procs\", \"public\")";
        expected = "1\nnil 5;a 1;b 1;\n";
    } else if (isMariaDbDriver()) {
        create = "CREATE PROCEDURE dbi_mp(IN a INT, IN b VARCHAR(10)) SELECT 1";
        drop = "DROP PROCEDURE IF EXISTS dbi_mp";
    } else {
        expected = "0\n\n";  // SQLite has no procedures
    }
    std::string body;
    if (!drop.empty()) body += "dbi_exec_direct(db, \"" + drop + "\")\n";
    if (!create.empty()) body += "ok(dbi_exec_direct(db, \"" + create + "\"))\n";
    body += "local procs = ok(" + listing + ")\n"
            "local n = 0\n"
            "for i = 0, #procs - 1 do if procs[i].PROCEDURE_NAME == \"dbi_mp\" then n = n + 1 end end\n"
            "print(n)\n"
            "show(ok(dbi_meta(db, \"proc\", \"dbi_mp\")), \"COLUMN_NAME\", \"COLUMN_TYPE\")\n";
    if (!drop.empty()) body += "dbi_exec_direct(db, \"" + drop + "\")\n";
    expectListing(body, expected);
}

// Asking for the key of no table at all is refused by the driver manager:
// the result is its diagnostic record on one line, its words and SQLSTATE.
TEST_F(Meta, ADriverErrorGivesMinusOneAndTheDiagnostics) {
    const Run run = script(prelude() + "local r = dbi_meta(db, \"pk\")\nprint(r[0])\nprint(r[1])\n" + closing());
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(run.out, "-1\n[unixODBC][Driver Manager]Invalid use of null pointer (SQLSTATE HY009)\n");
}

}  // namespace

using MetaEverywhere = ScriptTest;

TEST_F(MetaEverywhere, LeavesTheResultUntouchedOffOdbcAndForUnknownKinds) {
    expectPrints(R"zs(
print(type(dbi_meta(db, "tables")))
print(type(dbi_meta(db, "columns", "dbi_x")))
print(type(dbi_meta(db, "")))
)zs",
                 std::string(backend().isOdbc() ? "5" : "10") + "\n10\n10\n");
}

TEST_F(MetaEverywhere, RejectsArgumentsThatAreNoStringsAndClosedSessions) {
    for (const char* call : {"dbi_meta(db, \"table\", 5)", "dbi_meta(db, 5)", "dbi_meta(db)", "dbi_meta(\"db\", \"tables\")",
                             "dbi_meta(gone, \"tables\")"}) {
        SCOPED_TRACE(call);
        const Run run = script(std::string("local gone = ok(dbi_session(dburl))\ndbi_close(gone)\n") + call + "\n");
        EXPECT_NE(run.rc, 0);
        EXPECT_NE(run.err.find("bad argument to dbi_meta"), std::string::npos) << run.err;
    }
}

}  // namespace dbi::test
