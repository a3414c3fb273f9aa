// PostgreSQL record sets: the values the connector reads wrongly are read
// from the server's own text (date-times with their milliseconds, numeric
// beyond a double's 15 digits as exact text), also when a limit makes each
// execution extract one slice of the result.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <Poco/Data/Limit.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Statement.h>
#include <zorn.h>

#include "host_values.h"
#include "record_set_fixture.h"
#include "connector/values/column_type.h"
#include "result/record_set_table.h"

namespace dbi {
namespace {

using test::Expect;
using test::Matches;
using test::RecordSets;
using test::Show;
using test::Slot;

double datetime(int y, int mo, int d, int h, int mi, int s, int ms) { return Zr_EncodeDateTime(y, mo, d, h, mi, s, ms); }

struct Case {
    std::string expr;  // a value selected with its type
    int code;          // the type code the host sees
    Expect value;
};

class PostgresRecordSets : public RecordSets {
protected:
    void SetUp() override { SetUpOnly(backend().name == "postgresql", "PostgreSQL only"); }
    // All cases as the columns c0, c1, ... of one row.
    void check(const std::vector<Case>& cases) {
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < cases.size(); ++i)
            sql += (i ? ", " : "") + cases[i].expr + " AS c" + std::to_string(i);
        Slot slot;
        std::vector<int> types;
        convert(sql, &slot.v, ResultSettings(), &types);
        ASSERT_EQ(types.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(types[i], cases[i].code) << cases[i].expr;
            const TObject* cell = slot.cell(0, "c" + std::to_string(i));
            EXPECT_TRUE(Matches(cell, cases[i].value)) << cases[i].expr << " delivered " << Show(cell);
        }
    }
};

// The connector reads '10:11:12.345' as 10:11:12.  Milliseconds are kept,
// microseconds dropped (never rounded into the next second).
TEST_F(PostgresRecordSets, DateTimesKeepTheirMilliseconds) {
    run("SET TIME ZONE 'UTC'");
    check({
        {"'2024-02-29 10:11:12.345678'::timestamp", kDateTime, Expect::real(datetime(2024, 2, 29, 10, 11, 12, 345))},
        {"'2024-02-29 10:11:12.3456'::timestamp(3)", kDateTime, Expect::real(datetime(2024, 2, 29, 10, 11, 12, 346))},
        {"'2024-02-29 23:59:59.999999'::timestamp", kDateTime, Expect::real(datetime(2024, 2, 29, 23, 59, 59, 999))},
        {"'2024-02-29 10:11:12'::timestamp", kDateTime, Expect::real(datetime(2024, 2, 29, 10, 11, 12, 0))},
        // the wall clock of the session's time zone, as the server writes it
        {"'2024-02-29 10:11:12.5+02'::timestamptz", kDateTime, Expect::real(datetime(2024, 2, 29, 8, 11, 12, 500))},
        {"'0001-01-01 00:00:00.007'::timestamptz", kDateTime, Expect::real(datetime(1, 1, 1, 0, 0, 0, 7))},
        {"NULL::timestamp", kDateTime, Expect::nil()},
        {"'2024-02-29'::date", kDate, Expect::real(45351)},
    });
}

// A double holds every decimal of up to 15 significant digits: numeric
// declared that narrow stays a double, any other numeric is its exact text.
TEST_F(PostgresRecordSets, NumericBeyondFifteenDigitsIsExactText) {
    check({
        {"12.25::numeric(10,2)", kDouble, Expect::real(12.25)},
        {"'NaN'::numeric(10,2)", kDouble, Expect::real(std::nan(""))},  // the connector read 0.0
        {"1234567890123.45::numeric(15,2)", kDouble, Expect::real(1234567890123.45)},
        {"(-0.000000000000001)::numeric(15,15)", kDouble, Expect::real(-0.000000000000001)},
        {"12345678901234.56::numeric(16,2)", kString, Expect::text("12345678901234.56")},
        {"12345678901234567890.123456789::numeric(38,9)", kString, Expect::text("12345678901234567890.123456789")},
        {"0.1::numeric", kString, Expect::text("0.1")},
        {"9007199254740993::numeric(16,0)", kString, Expect::text("9007199254740993")},
        {"'NaN'::numeric", kString, Expect::text("NaN")},
        {"NULL::numeric", kString, Expect::nil()},
        {"0.1::float8", kDouble, Expect::real(0.1)},
    });
}

// Under a limit each execution extracts the next slice of the one result
// the server sent; every slice reads its own rows.
TEST_F(PostgresRecordSets, LimitedExecutionsReadTheirOwnRows) {
    run("DROP TABLE IF EXISTS dbi_rs");
    run("CREATE TABLE dbi_rs (k int, t timestamp, n numeric)");
    run("INSERT INTO dbi_rs SELECT g, '2024-02-29 10:11:12'::timestamp + g * interval '1.001 second', g * 1.5 "
        "FROM generate_series(1, 5) g");
    struct Run {
        Poco::Data::Limit limit;
        std::vector<int> slices;  // rows per execution
    };
    const std::vector<Run> runs = {
        {Poco::Data::Limit(2, false), {2, 2, 1}},
        {Poco::Data::Limit(5, false), {5}},
        {Poco::Data::Limit(3, false), {3, 2}},
    };
    for (const Run& r : runs) {
        Poco::Data::Statement stmt(session());
        stmt << "SELECT k, t, n FROM dbi_rs ORDER BY k", r.limit;
        int k = 1;
        for (const int rows : r.slices) {
            SCOPED_TRACE("limit " + std::to_string(r.limit.value()) + ", slice from row " + std::to_string(k));
            ASSERT_FALSE(stmt.done());
            stmt.execute();
            Poco::Data::RecordSet rs(stmt);
            Slot slot;
            RecordSetToTable(nullptr, 0, rs, &slot.v, ResultSettings());
            ASSERT_EQ(slot.count(), rows);
            for (int i = 0; i < rows; ++i, ++k) {
                EXPECT_TRUE(Matches(slot.cell(i, "k"), Expect::i32(k))) << Show(slot.cell(i, "k"));
                EXPECT_TRUE(Matches(slot.cell(i, "t"), Expect::real(datetime(2024, 2, 29, 10, 11, 12 + k, k))))
                    << Show(slot.cell(i, "t"));
                const std::string n = k % 2 ? std::to_string(k + k / 2) + ".5" : std::to_string(k + k / 2) + ".0";
                EXPECT_TRUE(Matches(slot.cell(i, "n"), Expect::text(n))) << Show(slot.cell(i, "n"));
            }
        }
        EXPECT_TRUE(stmt.done());
    }
}

}  // namespace
}  // namespace dbi
