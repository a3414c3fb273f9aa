// ODBC statements whose results are read in blocks of bound rows must
// deliver what the data layer's record set delivers: the same column names
// and type codes, value for value in the same types, NULLs, the same count,
// and the same refusals.  Each case runs once each way on its own statement
// and compares; statements the block reading does not take must run as
// before, also after it looked at them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <Poco/Data/Date.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/DateTime.h>
#include <Poco/UTFString.h>
#include <Poco/UnicodeConverter.h>
#include <fmt/format.h>

#include "connector/gate/poco_gate.h"
#include "connector/odbc/odbc.h"
#include "connector/statement/execute.h"
#include "connector/statement/native_run.h"
#include "result/record_set_source.h"
#include "table_fixture.h"

namespace dbi::test {
namespace {

using Poco::Data::Keywords::bind;

// A value as text with its type, so that a value of another type or
// another precision never compares equal.
std::string Show(const Poco::Dynamic::Var& v) {
    if (v.isEmpty()) return "NULL";
    const std::type_info& t = v.type();
    if (t == typeid(bool)) return v.extract<bool>() ? "bool:true" : "bool:false";
    if (t == typeid(Poco::Int8)) return fmt::format("i8:{}", v.extract<Poco::Int8>());
    if (t == typeid(Poco::UInt8)) return fmt::format("u8:{}", v.extract<Poco::UInt8>());
    if (t == typeid(Poco::Int16)) return fmt::format("i16:{}", v.extract<Poco::Int16>());
    if (t == typeid(Poco::UInt16)) return fmt::format("u16:{}", v.extract<Poco::UInt16>());
    if (t == typeid(Poco::Int32)) return fmt::format("i32:{}", v.extract<Poco::Int32>());
    if (t == typeid(Poco::UInt32)) return fmt::format("u32:{}", v.extract<Poco::UInt32>());
    if (t == typeid(Poco::Int64)) return fmt::format("i64:{}", v.extract<Poco::Int64>());
    if (t == typeid(Poco::UInt64)) return fmt::format("u64:{}", v.extract<Poco::UInt64>());
    if (t == typeid(float)) return fmt::format("f32:{:.9g}", v.extract<float>());
    if (t == typeid(double)) return fmt::format("f64:{:.17g}", v.extract<double>());
    if (t == typeid(std::string)) return "str:[" + v.extract<std::string>() + "]";
    if (t == typeid(Poco::UTF16String)) {
        std::string utf8;
        Poco::UnicodeConverter::convert(v.extract<Poco::UTF16String>(), utf8);
        return "wstr:[" + utf8 + "]";
    }
    if (t == typeid(Poco::Data::Date)) {
        const auto& d = v.extract<Poco::Data::Date>();
        return fmt::format("date:{}-{}-{}", d.year(), d.month(), d.day());
    }
    if (t == typeid(Poco::DateTime)) {
        const auto& d = v.extract<Poco::DateTime>();
        return fmt::format("ts:{}-{}-{} {}:{}:{}.{:03}{:03}", d.year(), d.month(), d.day(), d.hour(), d.minute(),
                           d.second(), d.millisecond(), d.microsecond());
    }
    return std::string("other:") + t.name();
}

// What a script would be given: columns, rows, count, or the failure.
struct Reading {
    bool native = false;  // the block reading took the statement
    std::vector<std::string> columns;  // name and type code
    std::vector<std::string> rows;
    std::size_t affected = 0;
    std::string failure;  // kind and message

    std::string summary() const {
        std::string out = fmt::format("affected {}; failure [{}]\n", affected, failure);
        for (const auto& c : columns) out += c + " | ";
        out += "\n";
        for (const auto& r : rows) out += r + "\n";
        return out;
    }
};

void Collect(ResultSource& source, Reading& out) {
    for (std::size_t c = 0; c < source.columnCount(); ++c)
        out.columns.push_back(fmt::format("{}:{}", source.columnName(c), source.columnType(c)));
    for (std::size_t r = 0; r < source.rowCount(); ++r) {
        std::string row;
        for (std::size_t c = 0; c < source.columnCount(); ++c) row += Show(source.value(r, c)) + " ";
        out.rows.push_back(row);
    }
}

class OdbcNativeRunTest : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!backend().isOdbc()) GTEST_SKIP() << "ODBC sessions only";
        // As scripts' sessions read (bound buffers cut UTF-8 text).
        session().setFeature("autoExtract", false);
    }
    void TearDown() override {
        SetNativeRunsForTesting(true);
        TableTest::TearDown();
    }

    bool takes_blocks() const { return backend().name != "odbc_sqlite"; }
    std::string timestamp_type() const { return dialect() == "mysql" ? "DATETIME(6)" : "TIMESTAMP"; }

    // Binds the values of a case on a new statement.
    using Binder = std::function<void(Poco::Data::Statement&)>;

    // Runs `sql` once on `stmt`: natively when allowed and taken, else as
    // the data layer runs it and reads it into a record set.
    Reading run_on(Poco::Data::Statement& stmt, bool native) {
        Reading out;
        SetNativeRunsForTesting(native);
        try {
            if (std::optional<NativeRun> run = RunNatively(stmt, connector(), BindingCheck::Run)) {
                out.native = true;
                out.affected = run->affected;
                Collect(*run->rows, out);
            } else {
                out.affected = RunStatement(stmt, connector(), BindingCheck::Run);
                if (gate::ColumnsReturnedOf(*gate::ImplOf(stmt)) > 0) {
                    Poco::Data::RecordSet rs(stmt);
                    RecordSetSource source(rs, connector());
                    Collect(source, out);
                }
            }
        } catch (const Poco::Exception& e) {
            out.failure = e.className() + std::string(": ") + e.message();
        }
        SetNativeRunsForTesting(true);
        return out;
    }

    Reading read(const std::string& sql, const Binder& binder, bool native) {
        Poco::Data::Statement stmt = newStatement();
        stmt << sql;
        if (binder) binder(stmt);
        return run_on(stmt, native);
    }

    // Both readings agree, and the block reading took the statement
    // where it should.
    void expect_same(const std::string& sql, const Binder& binder, bool taken) {
        SCOPED_TRACE(sql);
        const Reading before = read(sql, binder, false);
        const Reading after = read(sql, binder, true);
        EXPECT_FALSE(before.native);
        EXPECT_EQ(after.native, taken && takes_blocks());
        EXPECT_EQ(after.summary(), before.summary());
    }

    // dbi_bn: every column kind the block reading takes, `rows` rows: in
    // row r, column r % 10 is NULL (row 0 has none: column 0 is k).
    void make_rows(int rows) {
        makeTable("dbi_bn", "k INT, i2 SMALLINT, i4 INT, i8 BIGINT, f4 REAL, f8 DOUBLE PRECISION, vc VARCHAR(20), "
                            "ch CHAR(4), d DATE, ts " + timestamp_type());
        const char* texts[] = {"",
                               "plain",
                               "12345678901234567890",        // at the column's bound
                               "\xc3\xa9t\xc3\xa9",            // été
                               "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97"
                               "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97"
                               "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97"
                               "\xe6\xbc\xa2\xe5\xad\x97",  // 20 three-byte characters
                               "a'b"};
        std::string values;
        for (int r = 0; r < rows; ++r) {
            auto cell = [&](int col, const std::string& v) { return r % 10 == col && r > 0 ? "NULL" : v; };
            std::string text = texts[r % 6];
            std::string quoted;
            for (char ch : text) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
            values += fmt::format(
                "{}({}, {}, {}, {}, {}, {}, {}, {}, {}, {})", r == 0 ? "" : ", ", r,
                cell(1, std::to_string(r % 2 ? -r : r)), cell(2, std::to_string(r * 1000003 % 2147483647)),
                cell(3, std::to_string(static_cast<long long>(r) * 3000000019LL)),
                cell(4, fmt::format("{}.5", r)), cell(5, fmt::format("{}.000000001", r)),
                cell(6, "'" + quoted + "'"), cell(7, r % 3 ? "'ab'" : "''"),
                cell(8, fmt::format("'{}-{:02}-{:02}'", 1900 + r % 200, 1 + r % 12, 1 + r % 28)),
                cell(9, fmt::format("'2024-{:02}-{:02} {:02}:{:02}:{:02}.{:06}'", 1 + r % 12, 1 + r % 28, r % 24,
                                    r % 60, (r * 7) % 60, (r * 7919) % 1000000)));
        }
        run("INSERT INTO dbi_bn VALUES " + values);
    }
};

// Every kind of column, NULLs in each, texts empty, at their bound and in
// UTF-8, over several blocks of rows; a parameter, no rows, a column
// alone, and names given in the text.
TEST_F(OdbcNativeRunTest, DeliversWhatTheRecordSetDelivers) {
    make_rows(1300);
    const auto none = Binder{};
    const struct {
        const char* sql;
        Binder binder;
    } cases[] = {
        {"SELECT * FROM dbi_bn ORDER BY k", none},
        {"SELECT k, vc AS \"Texte été\", ts AS \"when\" FROM dbi_bn WHERE k < 20 ORDER BY k", none},
        {"SELECT * FROM dbi_bn WHERE k >= ? ORDER BY k", [](Poco::Data::Statement& s) { s, bind(1290); }},
        {"SELECT * FROM dbi_bn WHERE k < ?", [](Poco::Data::Statement& s) { s, bind(-5); }},
        {"SELECT * FROM dbi_bn WHERE k < 0", none},
        {"SELECT d FROM dbi_bn WHERE k BETWEEN 1 AND 12 ORDER BY k", none},
        {"  WITH w AS (SELECT k, f8 FROM dbi_bn) SELECT f8, k FROM w ORDER BY k;", none},
    };
    for (const auto& c : cases) expect_same(c.sql, c.binder, true);
}

// What the block reading leaves to the data layer runs as it ran before,
// although the statement was compiled to find out.
TEST_F(OdbcNativeRunTest, LeavesOtherStatementsAsTheyWere) {
    makeTable("dbi_bn", "k INT, t TEXT, n NUMERIC(30, 2), v VARCHAR(300)");
    run("INSERT INTO dbi_bn VALUES (1, 'long', 12.5, 'x'), (2, NULL, NULL, NULL)");
    const struct {
        const char* sql;
        Binder binder;
    } cases[] = {
        {"SELECT k, t FROM dbi_bn ORDER BY k", nullptr},         // text without a bound
        {"SELECT k, n FROM dbi_bn ORDER BY k", nullptr},         // exact numerics
        {"SELECT k, v FROM dbi_bn ORDER BY k", nullptr},         // a bound past what one piece holds
        {"UPDATE dbi_bn SET k = k + 0 WHERE k > ?", [](Poco::Data::Statement& s) { s, bind(0); }},
        {"SELECT k FROM dbi_bn; SELECT k FROM dbi_bn", nullptr},  // several results
        {"SELECT k FROM no_such_table_bn", nullptr},
    };
    for (const auto& c : cases) expect_same(c.sql, c.binder, false);
}

// A statement kept and run again, each time either way, reads its rows
// each time: the handle is given back as the data layer left it.
TEST_F(OdbcNativeRunTest, KeptStatementRunsAgainEitherWay) {
    make_rows(700);
    Poco::Data::Statement stmt = newStatement();
    int from = 0;
    stmt << "SELECT k, vc, i8 FROM dbi_bn WHERE k >= ? ORDER BY k", Poco::Data::Keywords::use(from);
    std::string first;
    for (bool native : {true, false, true, true, false}) {
        from = 100;
        const Reading r = run_on(stmt, native);
        EXPECT_EQ(r.native, native && takes_blocks());
        EXPECT_EQ(r.failure, "");
        EXPECT_EQ(r.rows.size(), 600u);
        if (first.empty()) first = r.summary();
        EXPECT_EQ(r.summary(), first);
    }
}

// psqlODBC writes 'infinity' as the last second of 9999, which both
// readings refuse alike; a plain value on either side of it reads.
TEST_F(OdbcNativeRunTest, RefusesWhatTheRecordSetRefuses) {
    if (backend().name != "odbc_postgresql") GTEST_SKIP() << "psqlODBC's stand-in for 'infinity'";
    makeTable("dbi_bn", "k INT, ts TIMESTAMP");
    run("INSERT INTO dbi_bn VALUES (1, '2024-01-01 00:00:00'), (2, 'infinity'), (3, '9999-12-31 23:59:58')");
    expect_same("SELECT k, ts FROM dbi_bn ORDER BY k", nullptr, true);
    expect_same("SELECT k, ts FROM dbi_bn WHERE k <> 2 ORDER BY k", nullptr, true);
    const Reading refused = read("SELECT k, ts FROM dbi_bn ORDER BY k", nullptr, true);
    EXPECT_NE(refused.failure.find("'infinity'"), std::string::npos) << refused.failure;
}

}  // namespace
}  // namespace dbi::test
