// The ODBC connector's error texts on one line: its multi-line dump of
// diagnostic records becomes each record's words with its SQLSTATE, what
// was said before the dump stays in front, and a data source name the
// driver manager does not know is named with where to configure it.
#include <string>

#include <gtest/gtest.h>

#include "connector/odbc/odbc.h"

namespace dbi {
namespace {

// As the connector writes a record.
std::string Record(int n, const std::string& state, const std::string& native, const std::string& words) {
    return "===========================\nODBC Diagnostic record #" + std::to_string(n) +
           ":\n===========================\nSQLSTATE = " + state + "\nNative Error Code = " + native + "\n" +
           words + "\n\n";
}

const std::string kHead = "ODBC Error: ODBC handle exception\n===================\nConnection:\nServer:\n";

TEST(OdbcErrorText, TheDumpReadsOnOneLine) {
    struct Case {
        std::string text;
        std::string readable;
    };
    const Case cases[] = {
        {kHead + Record(1, "HY009", "0", "[unixODBC][Driver Manager]Invalid use of null pointer"),
         "[unixODBC][Driver Manager]Invalid use of null pointer (SQLSTATE HY009)"},
        // several records, the words of one over two lines, a repeat said once
        {kHead + Record(1, "42P01", "7", "ERROR: relation \"x\" does not exist;\nError while executing the query") +
             Record(2, "42P01", "7", "ERROR: relation \"x\" does not exist;\nError while executing the query") +
             Record(3, "01000", "0", "a warning"),
         "ERROR: relation \"x\" does not exist; Error while executing the query (SQLSTATE 42P01); a warning "
         "(SQLSTATE 01000)"},
        // what the plug-in said first stays first
        {"row 1 (counting from 0) of the 2 rows bound failed, and the 1 row before it ran: " + kHead +
             Record(1, "23505", "1", "duplicate key"),
         "row 1 (counting from 0) of the 2 rows bound failed, and the 1 row before it ran: duplicate key "
         "(SQLSTATE 23505)"},
        // a sentence before the dump runs straight on; a bare phrase gets a colon
        {"the statement was cancelled: it ran past the session's query time-out of 1 s. " + kHead +
             Record(1, "57014", "7", "ERROR: canceling statement due to statement timeout"),
         "the statement was cancelled: it ran past the session's query time-out of 1 s. ERROR: canceling "
         "statement due to statement timeout (SQLSTATE 57014)"},
        {"SQLBindParameter(3)" + kHead + Record(1, "HY004", "0", "invalid type"),
         "SQLBindParameter(3): invalid type (SQLSTATE HY004)"},
        // no dump: line breaks become spaces, a one-line text is kept as it is
        {"first line\nsecond  line\n", "first line second line"},
        {"one line  as  it is", "one line  as  it is"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OdbcReadableText(c.text), c.readable);
    }
}

TEST(OdbcErrorText, RecordsKeepStateNativeCodeAndWords) {
    const auto records = OdbcDiagnostics(kHead + Record(1, "08001", "101", "could not connect") +
                                         Record(2, "HY000", "0", "more"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].state, "08001");
    EXPECT_EQ(records[0].native, "101");
    EXPECT_EQ(records[0].message, "could not connect");
    EXPECT_EQ(records[1].state, "HY000");
    EXPECT_EQ(records[1].message, "more");
    EXPECT_TRUE(OdbcDiagnostics("no records here").empty());
}

TEST(OdbcErrorText, AnUnknownDataSourceIsNamedWithWhereToLook) {
    const std::string dump =
        kHead + Record(1, "IM002", "0", "[unixODBC][Driver Manager]Data source name not found and no default "
                                        "driver specified");
    const std::string said = "[unixODBC][Driver Manager]Data source name not found and no default driver "
                             "specified (SQLSTATE IM002)";
    const std::string where = " is not configured where the driver manager looks: add it to odbc.ini (the "
                              "variables ODBCINI and ODBCSYSINI name the files read; `odbcinst -q -s` lists the "
                              "DSNs found), or correct the name. The driver manager said: ";
    EXPECT_EQ(OdbcConnectText(dump, "DSN=orders;UID=u"), "the DSN 'orders'" + where + said);
    EXPECT_EQ(OdbcConnectText(dump, "uid=u;dsn=last"), "the DSN 'last'" + where + said);
    EXPECT_EQ(OdbcConnectText(dump, ""), "the data source" + where + said);
    // Another failure to connect is only put on one line.
    EXPECT_EQ(OdbcConnectText(kHead + Record(1, "08001", "101", "could not connect"), "DSN=orders"),
              "could not connect (SQLSTATE 08001)");
}

}  // namespace
}  // namespace dbi
