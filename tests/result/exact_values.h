// Values connectors and drivers used to get wrong without a word, as one
// table for both ways a statement's rows are read (record sets, and
// dbi_exec_direct's readers): one column v per select, the values the host
// holds arrive exactly, the others are refused naming the column and
// saying to select them as text.  The setup statements make the table
// dbi_exact, which the test drops.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <zorn.h>

#include "host_values.h"

namespace dbi::test {

struct Read {
    std::string select;
    Expect value;
};

struct Unheld {
    std::string select;
    std::string shows;  // a part of the message besides "column v"
};

struct ExactValues {
    std::vector<std::string> setup;
    std::vector<Read> read;
    std::vector<Unheld> refused;
};

inline ExactValues ExactValuesOf(const std::string& backend) {
    const double nan = std::nan("");
    // Both ways to PostgreSQL read these numbers exactly.
    const std::vector<Read> postgresNumbers = {
        {"SELECT 'NaN'::float8 AS v", Expect::real(nan)},
        {"SELECT 'Infinity'::float8 AS v", Expect::real(HUGE_VAL)},
        {"SELECT '-Infinity'::float8 AS v", Expect::real(-HUGE_VAL)},
        {"SELECT 'Infinity'::real AS v", Expect::real(HUGE_VAL)},
        {"SELECT (-9007199254740993)::bigint AS v", Expect::i64(-9007199254740993)},
        {"SELECT (-9223372036854775807 - 1)::bigint AS v", Expect::i64(INT64_MIN)},
    };
    if (backend == "postgresql") {
        std::vector<Read> read = postgresNumbers;
        read.push_back({"SELECT '2024-02-29'::date AS v", Expect::real(45351)});
        read.push_back({"SELECT '24:00:00'::time AS v", Expect::real(1)});
        return {{},
                read,
                {
                    {"SELECT 'infinity'::date AS v", "infinity"},
                    {"SELECT '-infinity'::date AS v", "infinity"},
                    {"SELECT '0044-03-15 BC'::date AS v", "BC"},
                    {"SELECT '0044-03-15 10:00:00 BC'::timestamp AS v", "BC"},
                }};
    }
    if (backend == "odbc_postgresql")  // dates: the driver's documented limits (README)
        return {{}, postgresNumbers, {}};
    if (backend == "mysql" || backend == "odbc_mysql")
        return {{"CREATE TABLE dbi_exact (u INT UNSIGNED, m INT UNSIGNED, b BIGINT UNSIGNED, t TIME)",
                 "INSERT INTO dbi_exact VALUES (4294967295, 4000000000, 18446744073709551615, '-10:00:00')"},
                {
                    {"SELECT u AS v FROM dbi_exact", Expect::i64(4294967295)},
                    {"SELECT m AS v FROM dbi_exact", Expect::i64(4000000000)},
                    {"SELECT b - 9223372036854775808 AS v FROM dbi_exact", Expect::i64(INT64_MAX)},
                    {"SELECT t AS v FROM dbi_exact", Expect::real(-10.0 / 24)},
                    {"SELECT CAST('-00:30:00' AS TIME) AS v", Expect::real(-0.5 / 24)},
                    {"SELECT CAST('25:30:00' AS TIME) AS v", Expect::real(25.5 / 24)},
                    {"SELECT CAST('838:59:59' AS TIME) AS v", Expect::real((838 * 3600 + 59 * 60 + 59) / 86400.0)},
                    {"SELECT CAST('10:20:30' AS TIME) AS v", Expect::real(Zr_EncodeTime(10, 20, 30, 0))},
                    {"SELECT CAST('2024-02-29' AS DATE) AS v", Expect::real(45351)},
                },
                {
                    {"SELECT b AS v FROM dbi_exact", "18446744073709551615"},
                    {"SELECT CAST('2024-01-00' AS DATE) AS v", "has no host date number"},
                    {"SELECT CAST('2024-01-00 10:11:12' AS DATETIME) AS v", "has no host date number"},
                }};
    return {};
}

}  // namespace dbi::test
