// Output and input-output parameters of procedure calls, against the real
// drivers: for each kind of value and each direction, the value the
// procedure leaves in the parameter comes back exactly, NULL included, and
// an io parameter's input reaches the procedure.  Sessions whose connector
// returns no output parameters refuse them.
#include <memory>
#include <string>
#include <vector>

#include <Poco/Data/DataException.h>
#include <Poco/Data/Date.h>
#include <Poco/Data/Time.h>
#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/UTFString.h>
#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "connector/values/column_type.h"
#include "connector/statement/execute.h"
#include "connector/statement/further_results.h"
#include "connector/statement/output_parameter.h"
#include "table_fixture.h"

using namespace Poco::Data::Keywords;
using ::testing::HasSubstr;

namespace dbi::test {
namespace {

// One procedure with one parameter v: `v := <expression>` (PostgreSQL) or
// `SET v = <expression>` (MariaDB).  An empty expected value is NULL.
struct OutCase {
    const char* name;
    int code;
    const char* pgType;
    const char* myType;
    bool inputOutput;
    Poco::Dynamic::Var input;
    const char* pgExpression;
    const char* myExpression;
    Poco::Dynamic::Var expected;
};

const Poco::UTF16String kWide = [] {
    Poco::UTF16String w;
    Poco::UnicodeConverter::convert(std::string("h\xC3\xA9llo \xE2\x82\xAC"), w);
    return w;
}();

const OutCase kCases[] = {
    {"i32 io", kInt32, "integer", "INT", true, 5, "v + 1", "v + 1", Poco::Int32(6)},
    {"i32 out", kInt32, "integer", "INT", false, {}, "7", "7", Poco::Int32(7)},
    {"i32 io set to NULL", kInt32, "integer", "INT", true, 5, "NULL", "NULL", {}},
    {"i32 out set to NULL", kInt32, "integer", "INT", false, {}, "NULL", "NULL", {}},
    {"i32 io sent as NULL", kInt32, "integer", "INT", true, {}, "COALESCE(v, 0) + 1", "COALESCE(v, 0) + 1",
     Poco::Int32(1)},
    {"i32 io sent as NULL and left NULL", kInt32, "integer", "INT", true, {}, "v", "v", {}},
    {"str io sent as NULL and left NULL", kString, "text", "VARCHAR(100)", true, {}, "v", "v", {}},
    {"i64 io", kInt64, "bigint", "BIGINT", true, Poco::Int64(5000000000), "v + 1", "v + 1",
     Poco::Int64(5000000001)},
    {"i16 out", kInt16, "smallint", "SMALLINT", false, {}, "-300", "-300", Poco::Int16(-300)},
    {"bool io", kBool, "boolean", "BOOLEAN", true, true, "NOT v", "NOT v", false},
    {"f64 io", kDouble, "double precision", "DOUBLE", true, 0.1, "v + 0.2", "v + 0.2", 0.1 + 0.2},
    {"f64 out", kDouble, "double precision", "DOUBLE", false, {}, "1e300", "1e300", 1e300},
    {"str io", kString, "text", "VARCHAR(100)", true, std::string("abc"), "v || 'z'", "CONCAT(v, 'z')",
     std::string("abcz")},
    {"str out", kString, "text", "VARCHAR(100)", false, {}, "'h\xC3\xA9llo'", "'h\xC3\xA9llo'",
     std::string("h\xC3\xA9llo")},
    {"str out empty", kString, "text", "VARCHAR(100)", false, {}, "''", "''", std::string()},
    {"str out set to NULL", kString, "text", "VARCHAR(100)", false, {}, "NULL", "NULL", {}},
    {"wstr io", kWString, "text", "VARCHAR(100)", true, kWide, "v || '!'", "CONCAT(v, '!')",
     kWide + Poco::UTF16String(1, u'!')},
    {"date io", kDate, "date", "DATE", true, Poco::Data::Date(2020, 2, 28), "v + 1", "v + INTERVAL 1 DAY",
     Poco::Data::Date(2020, 2, 29)},
    {"time out", kTime, "time", "TIME", false, {}, "'07:08:09'", "'07:08:09'", Poco::Data::Time(7, 8, 9)},
    {"datetime io", kDateTime, "timestamp", "DATETIME(6)", true, Poco::DateTime(2020, 1, 2, 3, 4, 5, 250, 7),
     "v + interval '1 day'", "v + INTERVAL 1 DAY", Poco::DateTime(2020, 1, 3, 3, 4, 5, 250, 7)},
    {"datetime out", kDateTime, "timestamp", "DATETIME", false, {}, "'2021-05-06 07:08:09'",
     "'2021-05-06 07:08:09'", Poco::DateTime(2021, 5, 6, 7, 8, 9)},
    {"datetime out set to NULL", kDateTime, "timestamp", "DATETIME", false, {}, "NULL", "NULL", {}},
};

// The value with its type, so that a value of another type never compares
// equal.
std::string shown(const Poco::Dynamic::Var& v) {
    if (v.isEmpty()) return "NULL";
    const std::type_info& t = v.type();
    if (t == typeid(Poco::Data::Date)) {
        const auto& d = v.extract<Poco::Data::Date>();
        return "date " + std::to_string(d.year()) + "-" + std::to_string(d.month()) + "-" + std::to_string(d.day());
    }
    if (t == typeid(Poco::Data::Time)) {
        const auto& tm = v.extract<Poco::Data::Time>();
        return "time " + std::to_string(tm.hour()) + ":" + std::to_string(tm.minute()) + ":" +
               std::to_string(tm.second());
    }
    if (t == typeid(Poco::DateTime))
        return "datetime " + Poco::DateTimeFormatter::format(v.extract<Poco::DateTime>(), "%Y-%m-%d %H:%M:%S.%i%c");
    if (t == typeid(Poco::UTF16String)) {
        std::string utf8;
        Poco::UnicodeConverter::convert(v.extract<Poco::UTF16String>(), utf8);
        return "wstring " + utf8;
    }
    if (t == typeid(double)) return "double " + fmt::format("{}", v.extract<double>());
    return std::string(t.name()) + " " + v.convert<std::string>();
}

// The delivered value, or the error that stood in its way.
std::string delivered(const OutputParameter& p) {
    try {
        return shown(p.value());
    } catch (const Poco::Exception& e) {
        return "error " + e.displayText();
    }
}

class OutputParameters : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mysql_ = backend().name == "odbc_mysql";
        // As dbi_session opens ODBC sessions: text is read piecewise.
        if (backend().isOdbc()) session().setFeature("autoExtract", false);
    }
    void TearDown() override {
        if (db_) {
            for (const std::string& name : procedures_) run("DROP PROCEDURE IF EXISTS " + name);
        }
        TableTest::TearDown();
    }

    // CREATE PROCEDURE name(<params>) that runs `assignments` (one per
    // line, `target := expression`), in the session's dialect.
    void makeProcedure(const std::string& name, const std::string& params,
                       const std::vector<std::pair<std::string, std::string>>& assignments) {
        run("DROP PROCEDURE IF EXISTS " + name);
        std::string body;
        for (const auto& [target, expression] : assignments)
            body += mysql_ ? "SET " + target + " = " + expression + "; " : target + " := " + expression + "; ";
        if (mysql_)
            run("CREATE PROCEDURE " + name + "(" + params + ") BEGIN " + body + "END");
        else
            run("CREATE PROCEDURE " + name + "(" + params + ") LANGUAGE plpgsql AS $$ BEGIN " + body + "END $$");
        procedures_.push_back(name);
    }

    // Runs the call and reads what the execution returned, as dbi_exec does.
    void execute(Poco::Data::Statement& stmt) {
        RunStatement(stmt, connector());
        TakeFurtherResults(stmt, connector());
    }

    bool mysql_ = false;

private:
    std::vector<std::string> procedures_;
};

bool ReturnsOutputParameters(const BackendInfo& b) { return b.name == "odbc_postgresql" || b.name == "odbc_mysql"; }

TEST_F(OutputParameters, EachKindAndDirectionComesBack) {
    if (!ReturnsOutputParameters(backend())) GTEST_SKIP() << backend().name << " has no output parameters";
    ASSERT_TRUE(connector().can.output_parameters);
    int n = 0;
    for (const OutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string name = "dbi_out_" + std::to_string(++n);
        const std::string direction = c.inputOutput ? "INOUT" : "OUT";
        makeProcedure(name, direction + " v " + (mysql_ ? c.myType : c.pgType),
                      {{"v", mysql_ ? c.myExpression : c.pgExpression}});
        Poco::Data::Statement stmt = newStatement();
        stmt << "CALL " + name + "(?)";
        OutputParameterPtr v = BindOutputParameter(stmt, connector(), c.code, c.inputOutput, c.input, "v");
        ASSERT_NO_THROW(execute(stmt));
        EXPECT_EQ(delivered(*v), shown(c.expected));
    }
}

// Beside the connector's own input bindings, at their markers; executed
// again, the same input goes and the same value comes back.
TEST_F(OutputParameters, MixedWithInputsAndExecutedAgain) {
    if (!ReturnsOutputParameters(backend())) GTEST_SKIP() << backend().name << " has no output parameters";
    makeProcedure("dbi_out_mixed", "IN a integer, INOUT b integer, IN c text, OUT d text",
                  {{"b", "a * b"}, {"d", mysql_ ? "CONCAT(c, '/', b)" : "c || '/' || b"}});
    Poco::Data::Statement stmt = newStatement();
    stmt << "CALL dbi_out_mixed(?, ?, ?, ?)";
    stmt, bind(3);
    OutputParameterPtr b = BindOutputParameter(stmt, connector(), kInt32, true, 7, "b");
    stmt, bind(std::string("c"));
    OutputParameterPtr d = BindOutputParameter(stmt, connector(), kString, false, {}, "d");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        execute(stmt);
        EXPECT_EQ(delivered(*b), shown(Poco::Int32(21)));
        EXPECT_EQ(delivered(*d), shown(std::string("c/21")));
    }
}

// ODBC's call escape, which psqlODBC turns into a SELECT of a function
// (a procedure cannot be reached that way there) and MariaDB into a CALL.
TEST_F(OutputParameters, ThroughTheCallEscape) {
    if (!ReturnsOutputParameters(backend())) GTEST_SKIP() << backend().name << " has no output parameters";
    if (mysql_) {
        makeProcedure("dbi_out_escape", "INOUT v integer", {{"v", "v * 3"}});
    } else {
        run("DROP FUNCTION IF EXISTS dbi_out_escape(integer)");
        run("CREATE FUNCTION dbi_out_escape(INOUT v integer) LANGUAGE plpgsql AS $$ BEGIN v := v * 3; END $$");
    }
    Poco::Data::Statement stmt = newStatement();
    stmt << "{call dbi_out_escape(?)}";
    OutputParameterPtr v = BindOutputParameter(stmt, connector(), kInt32, true, 14, "v");
    try {
        execute(stmt);
    } catch (const Poco::Exception& e) {
        FAIL() << e.displayText();
    }
    EXPECT_EQ(delivered(*v), shown(Poco::Int32(42)));
    if (!mysql_) run("DROP FUNCTION dbi_out_escape(integer)");
}

// The value is refused, never delivered cut: by the output parameter, or
// already by the execution where the driver also returns the value as a
// data set (MariaDB), which the connector reads with the same limit.
TEST_F(OutputParameters, TextLongerThanItsBufferIsRefused) {
    if (!ReturnsOutputParameters(backend())) GTEST_SKIP() << backend().name << " has no output parameters";
    makeProcedure("dbi_out_long", mysql_ ? "OUT v VARCHAR(100)" : "OUT v text", {{"v", "'twelve chars'"}});
    session().setProperty("maxFieldSize", std::size_t(5));
    Poco::Data::Statement stmt = newStatement();
    stmt << "CALL dbi_out_long(?)";
    OutputParameterPtr v = BindOutputParameter(stmt, connector(), kString, false, {}, ":v");
    std::string got;
    try {
        execute(stmt);
        got = delivered(*v);
    } catch (const Poco::Exception& e) {
        got = "error " + e.displayText();
    }
    EXPECT_THAT(got, HasSubstr("error"));
    EXPECT_THAT(got, HasSubstr("maxFieldSize"));
}

TEST_F(OutputParameters, RefusedWhereTheyCannotComeBack) {
    if (ReturnsOutputParameters(backend())) {
        Poco::Data::Statement stmt = newStatement();
        EXPECT_THROW(BindOutputParameter(stmt, connector(), kBlob, false, {}, "v"), Poco::InvalidArgumentException);
        EXPECT_THROW(BindOutputParameter(stmt, connector(), kDate, true, std::string("soon"), "v"),
                     Poco::InvalidArgumentException);
        return;
    }
    EXPECT_FALSE(connector().can.output_parameters);
    Poco::Data::Statement stmt = newStatement();
    try {
        BindOutputParameter(stmt, connector(), kInt32, true, 1, "parameter 1");
        FAIL() << "bound on " << backend().name;
    } catch (const Poco::Data::NotSupportedException& e) {
        EXPECT_THAT(e.message(), HasSubstr("parameter 1"));
    }
}

}  // namespace
}  // namespace dbi::test
