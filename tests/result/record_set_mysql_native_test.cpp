// Statements on MariaDB run through the client library (native runs) and
// through the data layer's record sets give the host the same: column
// names, type codes, values and NULLs of every column type, counts, and
// the same errors with the same messages.  Each statement runs twice, the
// second time as a kept statement run again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Statement.h>
#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <zorn.h>

#include "connector/mysql/mysql.h"
#include "connector/statement/execute.h"
#include "connector/statement/kept_statement.h"
#include "connector/statement/native_run.h"
#include "connector/statement/new_statement.h"
#include "record_set_fixture.h"
#include "rendered.h"
#include "result/record_set_source.h"
#include "result/record_set_table.h"
#include "native_runs_switch.h"

namespace dbi {
namespace {

using Poco::Data::Keywords::bind;
using test::Rendered;
using test::Slot;

// Outcome holds what one path, native or through record sets, gave over all runs of a case, so the
// two paths are compared by equal strings.
struct Outcome {
    std::string delivered;  // per run: the type codes, the count and the host value
    std::string error;      // the exception's kind and message, when one ends the runs
};

class MySqlNativeRuns : public test::RecordSets {
protected:
    void SetUp() override {
        // Skips every backend not named "mysql"; IsSkipped then ends the setup so that no table is
        // created there.
        SetUpOnly(backend().name == "mysql", "statements of the MySQL connector");
        if (IsSkipped()) return;
        run("DROP TABLE IF EXISTS dbi_rs");
        run("CREATE TABLE dbi_rs (id INT PRIMARY KEY, ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT, "
            "su SMALLINT UNSIGNED, mi MEDIUMINT, i INT, iu INT UNSIGNED, bi BIGINT, bu BIGINT UNSIGNED, f FLOAT, "
            "d DOUBLE, dn DECIMAL(10,3), dw DECIMAL(30,4), vc VARCHAR(20), ch CHAR(3), tx TEXT, vb VARBINARY(10), "
            "bl BLOB, dt DATE, tm TIME(3), dtt DATETIME(6), en ENUM('a','b'), bt BIT(8), ts TIMESTAMP NULL, "
            "lt LONGTEXT) CHARACTER SET utf8mb4");
        // Row 1 holds edge values: the lowest signed integers, the highest unsigned ones, a
        // four-byte UTF-8 character, an empty BLOB, a leap day, a negative TIME with a fraction
        // and six fractional digits of DATETIME.
        run("INSERT INTO dbi_rs VALUES (1, -128, 255, -32768, 65535, -8388608, -2147483648, 4294967295, "
            "-9223372036854775807, 9223372036854775807, 1.5, -2.25e300, -1234567.125, 12345678901.0625, "
            "'caf\xC3\xA9 \xF0\x9F\x98\x80', 'ab', 'text \xC3\xA9', x'00ff10', '', '2024-02-29', '-12:30:00.5', "
            "'2024-01-02 03:04:05.123456', 'b', b'101', '2024-01-01 00:00:00', 'long')");
        // Row 2 sets only the key, so every other column of it is NULL.
        run("INSERT INTO dbi_rs (id) VALUES (2)");
        // Row 4 is inserted before row 3; the cases that read several rows sort by id.
        run("INSERT INTO dbi_rs (id, tm, dt, dtt) VALUES (4, '10:20:30.250', '2023-12-31', '2000-01-01 00:00:00')");
        // Row 3's TEXT is 600 characters or 900 bytes and its BLOB 800 bytes, with a TIME of 100
        // hours, the extreme DATETIME and DECIMAL values and the largest BIGINT UNSIGNED, so
        // values exceed a first fetch buffer and the host's integers.
        run("INSERT INTO dbi_rs (id, tx, bl, tm, dt, dtt, dw, bu) VALUES (3, REPEAT('x\xC3\xA9', 300), "
            "REPEAT(x'00ff', 400), '100:00:00', '0001-01-01', '9999-12-31 23:59:59.999999', "
            "-99999999999.9999, 18446744073709551615)");
    }
    void TearDown() override {
        // outcome leaves the switch at what its last call set, so it is turned back on for later
        // tests.
        test::SetNativeRuns(true);
        RecordSets::TearDown();
    }

    // outcome runs sql the given number of times on one statement and renders each run into text:
    // the column names and type codes, the count, then one line per row, so the two paths can be
    // compared as strings.
    Outcome outcome(bool native, const std::string& sql, const std::function<void(Poco::Data::Statement&)>& values,
                    int runs) {
        test::SetNativeRuns(native);
        const Connector connector = ConnectorOf(&session(), std::string());
        Poco::Data::Statement stmt = NewStatement(session(), connector);
        // Values are bound once, before the loop, so a second run executes the kept statement
        // again with the same values.
        stmt << sql;
        if (values) values(stmt);
        Outcome out;
        // An exception ends the remaining runs; delivered keeps what the earlier runs gave and
        // error the exception's displayText.
        try {
            for (int time = 0; time < runs; ++time) {
                std::optional<NativeRun> ran = RunNatively(stmt, connector, BindingCheck::Run);
                // The connector must run natively exactly when the switch is on; otherwise the
                // comparison would measure one path against itself.
                EXPECT_EQ(ran.has_value(), native);
                // rs and viaRecordSet live only for one run; source points into them or into
                // ran->rows and must not be used after the run ends.
                std::unique_ptr<Poco::Data::RecordSet> rs;
                std::unique_ptr<ResultSource> viaRecordSet;
                std::size_t count = 0;
                ResultSource* source = nullptr;
                if (ran) {
                    count = ran->affected;
                    source = ran->rows.get();
                } else {
                    // On the data-layer path RunStatement executes and gives the count; the
                    // RecordSet is built only afterwards, over the rows that execution fetched.
                    count = RunStatement(stmt, connector);
                    rs = std::make_unique<Poco::Data::RecordSet>(stmt);
                    viaRecordSet = std::make_unique<RecordSetSource>(*rs, connector);
                    source = viaRecordSet.get();
                }
                std::string types;
                for (std::size_t c = 0; c < source->columnCount(); ++c)
                    types += source->columnName(c) + ":" + std::to_string(source->columnType(c)) + " ";
                Slot slot;
                // Both paths go through the same ResultToTable, so any difference in the text
                // comes from the sources, not from the conversion.
                ResultToTable(nullptr, static_cast<int64_t>(count), *source, &slot.v, ResultSettings());
                out.delivered += types + "count " + std::to_string(count) + "\n";
                for (int32_t r = 0; r < slot.count(); ++r) {
                    for (std::size_t c = 0; c < source->columnCount(); ++c)
                        out.delivered += Rendered(slot.cell(r, source->columnName(c))) + " ";
                    out.delivered += "\n";
                }
                // Only the data-layer path holds fetched rows in the statement; they are released
                // before the statement runs again.
                if (!ran) ReleaseRows(stmt, connector);
            }
        } catch (const Poco::Exception& e) {
            out.error = e.displayText();
        }
        return out;
    }
};

// fails says whether the record-set path must end with an error; runs defaults to 2, the second
// run re-executing the kept statement.
struct Case {
    const char* name;
    std::string sql;
    std::function<void(Poco::Data::Statement&)> values;
    bool fails = false;
    int runs = 2;
};

TEST_F(MySqlNativeRuns, DeliverWhatRecordSetsDeliver) {
    const std::string readable =
        "SELECT id, ti, tu, si, su, mi, i, iu, bi, f, d, dn, dw, vc, ch, tx, vb, bl, dt, tm, dtt, en FROM dbi_rs ";
    // The first case binds 3 to skip row 3, whose long values the second case reads alone; it
    // delivers rows 1, 2 and 4 in that order.
    const Case cases[] = {
        {"every readable type, values and NULLs", readable + "WHERE id <> ? ORDER BY id",
         [](auto& s) { s, bind(3); }},
        {"values longer than the first buffer", "SELECT tx, bl, tm, dt, dtt, dw FROM dbi_rs WHERE id = ?",
         [](auto& s) { s, bind(3); }},
        // Once: run again, the data layer fails ("Type cast failed"), as it
        // binds its buffers anew from the first execution's description,
        // where these columns have other types than when prepared.
        {"values of every kind selected back",
         "SELECT CAST(? AS SIGNED) AS i, ? + 0 AS b, ? * 1.0 AS r, CAST(? AS CHAR(20)) AS t, CAST(? AS CHAR(5)) AS e, "
         "CAST(? AS DATETIME(6)) AS w", [](auto& s) {
             // Values follow the markers in order: an int, a 64-bit integer past 32 bits, a
             // double, UTF-8 text, an empty string and a date-time.
             s, bind(7), bind(Poco::Int64(5000000000)), bind(2.5), bind(std::string("caf\xC3\xA9")),
                 bind(std::string()), bind(Poco::DateTime(2024, 5, 6, 7, 8, 9));
         },
         false, 1},
        {"a text compared", "SELECT id, vc FROM dbi_rs WHERE vc = ?",
         [](auto& s) { s, bind(std::string("caf\xC3\xA9 \xF0\x9F\x98\x80")); }},
        {"no row", "SELECT id, tx FROM dbi_rs WHERE id = ?", [](auto& s) { s, bind(99); }},
        {"no value", "SELECT COUNT(*) AS n, SUM(i) AS s, AVG(d) AS a, MAX(dn) AS m FROM dbi_rs", nullptr},
        {"an unsigned value beyond the host's integers", "SELECT bu FROM dbi_rs WHERE id = 3", nullptr, true},
        {"a DECIMAL beyond a double's digits", "SELECT CAST(? AS DECIMAL(30,4)) AS w",
         [](auto& s) { s, bind(std::string("123456789012345678.5")); }, true},
        {"a BIT column", "SELECT bt FROM dbi_rs", nullptr, true},
        {"a TIMESTAMP column", "SELECT ts FROM dbi_rs", nullptr, true},
        {"a LONGTEXT column", "SELECT lt FROM dbi_rs", nullptr, true},
        {"rows changed", "UPDATE dbi_rs SET i = i + 1 WHERE id >= ?", [](auto& s) { s, bind(2); }},
        {"a key violation", "INSERT INTO dbi_rs (id) VALUES (?)", [](auto& s) { s, bind(1); }, true},
        {"a syntax error", "SELEC id FROM dbi_rs", nullptr, true},
        {"several statements", "SELECT 1; SELECT 2", nullptr, true},
        {"a marker without a type", "SELECT ? AS a", [](auto& s) { s, bind(1); }, true},
        {"more values than markers", "SELECT ? + 0 AS a", [](auto& s) { s, bind(1), bind(2); }, true},
    };
    // The record-set path runs first and the native path second on the same table, so UPDATE cases
    // see values the first path already changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome viaRecordSet = outcome(false, c.sql, c.values, c.runs);
        const Outcome native = outcome(true, c.sql, c.values, c.runs);
        EXPECT_EQ(native.delivered, viaRecordSet.delivered);
        EXPECT_EQ(native.error, viaRecordSet.error);
        // Failing is judged on the record-set path alone; the native path must match it through
        // the error comparison above.
        EXPECT_EQ(!viaRecordSet.error.empty(), c.fails) << viaRecordSet.error << viaRecordSet.delivered;
    }
}

}  // namespace
}  // namespace dbi
