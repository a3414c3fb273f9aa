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

    bool isPostgresDriver() const { return backend().name == "odbc_postgresql"; }
    bool isMariaDbDriver() const { return backend().name == "odbc_mysql"; }
};

TEST_F(Meta, TableListsEveryColumnWithItsWholeNamesAndTexts) {
    expectListing(R"zs(
local rows = ok(dbi_meta(db, "table", P))
show(rows, "COLUMN_NAME", "ORDINAL_POSITION")
print(rows[0].TABLE_NAME == P, type(rows[0].REMARKS), rows[0].NULLABLE, rows[2].NULLABLE)
print(#rows[3].COLUMN_DEF > 300, rows[3].COLUMN_SIZE, rows[0].DATA_TYPE)
show(ok(dbi_meta(db, "TABLE", "dbi_mc")), "COLUMN_NAME")
print(#ok(dbi_meta(db, "table", "dbi_no_such_table")))
)zs",
                  kKey + " 1;k2 2;note 3;d 4;\ntrue\t10\t0\t1\ntrue\t400\t4\nid;" + kRef + ";r2;\n0\n");
}

TEST_F(Meta, PrimaryKeyListsItsColumnsInKeyOrder) {
    expectListing(R"zs(
local rows = ok(dbi_meta(db, "pk", P))
show(rows, "COLUMN_NAME", "KEY_SEQ")
print(rows[0].TABLE_NAME == P, rows[1].TABLE_NAME == P)
print(#ok(dbi_meta(db, "pk", "dbi_no_such_table")))
)zs",
                  kKey + " 1;k2 2;\ntrue\ttrue\n0\n");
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
  local found = ""
  for i = 0, #rows - 1 do
    local r = rows[i]
    if r.TABLE_NAME == P or r.TABLE_NAME == "dbi_mc" then found = found .. r.TABLE_NAME .. " " .. r.TABLE_TYPE .. ";" end
  end
  print(found == "dbi_mc TABLE;" .. P .. " TABLE;", #rows >= 2)
end
)zs",
                  "true\ttrue\ntrue\ttrue\n");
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
