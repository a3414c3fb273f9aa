// Result conversion against its floor: 100,000 rows of five columns
// (integer, 64-bit integer, double, text, date-time) into host tables.
//
// PostgreSQL, because libpq hands over a whole result at once (PGresult):
// the floor then measures nothing but reading the values and building the
// host tables through the host kernel, and the record set, fetched once
// before timing, is converted from memory as well.  With SQLite the C API
// steps through the statement while reading, so its loop would time the
// query too.
//
// Pairs, each reported with its ratio to the floor:
//   RecordSetToTable   a fetched record set (dbi_exec's road)    vs  floor from a fetched PGresult
//   ExecuteDirect      query and conversion (dbi_exec_direct)    vs  PQexec and the floor
//
// Needs DBI_TEST_PG_HOST, _PORT, _USER, _PASSWORD and _DB (scripts/test-services env).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <libpq-fe.h>

#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <veltsql/veltsql.h>
#include <zorn.h>

#include "exec/exec_direct.h"
#include "result/record_set_table.h"

namespace {

constexpr int kRows = 100000;
const char* const kQuery = "SELECT i, b, d, t, ts FROM dbi_bench_rows ORDER BY i";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

struct Server {
    std::string host = env("DBI_TEST_PG_HOST"), port = env("DBI_TEST_PG_PORT"), user = env("DBI_TEST_PG_USER"),
                password = env("DBI_TEST_PG_PASSWORD"), db = env("DBI_TEST_PG_DB");
    bool configured() const { return !host.empty() && !port.empty() && !user.empty() && !db.empty(); }
    std::string conninfo() const {
        return "host=" + host + " port=" + port + " user=" + user + " password=" + password + " dbname=" + db;
    }
    std::string url() const { return "postgresql://" + user + ":" + password + "@" + host + ":" + port + "/" + db; }
};

const Server& server() {
    static const Server s;
    return s;
}

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;
using ConnPtr = std::unique_ptr<PGconn, decltype(&PQfinish)>;

ConnPtr connect() {
    ConnPtr conn(PQconnectdb(server().conninfo().c_str()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot connect: %s", PQerrorMessage(conn.get()));
        std::exit(2);
    }
    return conn;
}

void fill_table() {
    ConnPtr conn = connect();
    ResultPtr r(PQexec(conn.get(),
                       "DROP TABLE IF EXISTS dbi_bench_rows;"
                       "CREATE TABLE dbi_bench_rows (i int4, b int8, d float8, t varchar(32), ts timestamp);"
                       "INSERT INTO dbi_bench_rows SELECT g, g::int8 * 100003, g * 0.25, 'row ' || g,"
                       " timestamp '2024-01-01 00:00:00.125' + g * interval '1 second' FROM generate_series(1, 100000) g"),
                &PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "cannot fill the table: %s", PQresultErrorMessage(r.get()));
        std::exit(2);
    }
}

struct Slot {
    TObject v{};
    Slot() { v.type = ZT_NIL; }
    ~Slot() { Zorn_FreeObjectContent(&v); }
};

// Fixed-width decimal digits at p.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

template <class T>
T number(const char* text, int length) {
    T v{};
    std::from_chars(text, text + length, v);
    return v;
}

// The floor: the values read with the C library's own accessors, parsed
// with the quickest standard means (from_chars, fixed-position dates), and
// the same host tables built through the host kernel; nothing else.
void floor_to_table(PGresult* result, TObject* slot) {
    static const char* const kKeys[] = {"i", "b", "d", "t", "ts"};
    const int rows = PQntuples(result);
    Zorn_FreeObjectContent(slot);
    Zorn_ForceTable(nullptr, slot, rows);
    for (int r = 0; r < rows; ++r) {
        TObject* rowValue = Zorn_HashSetInt(nullptr, slot->v.t, r);
        Zorn_ForceTable(nullptr, rowValue, 5);
        ZTable* row = rowValue->v.t;
        Zorn_SetInt(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[0]),
                    number<int32_t>(PQgetvalue(result, r, 0), PQgetlength(result, r, 0)));
        Zorn_SetInt64(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[1]),
                      number<int64_t>(PQgetvalue(result, r, 1), PQgetlength(result, r, 1)));
        Zorn_SetReal(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[2]),
                     number<double>(PQgetvalue(result, r, 2), PQgetlength(result, r, 2)));
        Zorn_SetStringEx(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[3]), PQgetvalue(result, r, 3),
                         PQgetlength(result, r, 3));
        const char* ts = PQgetvalue(result, r, 4);  // YYYY-MM-DD HH:MM:SS.fff
        Zorn_SetReal(nullptr, Zorn_HashSetSZString(nullptr, row, kKeys[4]),
                     Zr_EncodeDateTime(digits(ts, 4), digits(ts + 5, 2), digits(ts + 8, 2), digits(ts + 11, 2),
                                       digits(ts + 14, 2), digits(ts + 17, 2),
                                       PQgetlength(result, r, 4) > 20 ? digits(ts + 20, 3) : 0));
    }
}

void BM_Floor_FetchedResult(benchmark::State& state) {
    ConnPtr conn = connect();
    ResultPtr result(PQexec(conn.get(), kQuery), &PQclear);
    {
        // The first 100,000 row tables take fresh pages from the system;
        // whichever benchmark ran first would pay for them.
        Slot warm;
        floor_to_table(result.get(), &warm.v);
        Zorn_FreeObjectContent(&warm.v);
    }
    for (auto _ : state) {
        Slot slot;
        floor_to_table(result.get(), &slot.v);
        state.PauseTiming();  // releasing the tables is the host's business
        Zorn_FreeObjectContent(&slot.v);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RecordSetToTable(benchmark::State& state) {
    auto db = veltsql::CreateSessionPtr(server().url().c_str());
    Poco::Data::Statement stmt(*db->session);
    stmt << kQuery;
    const std::size_t count = stmt.execute();
    Poco::Data::RecordSet rs(stmt);
    {
        Slot warm;  // as in the floor: not the first to take fresh pages
        dbi::RecordSetToTable(nullptr, static_cast<int64_t>(count), rs, &warm.v, dbi::ResultSettings());
        Zorn_FreeObjectContent(&warm.v);
    }
    for (auto _ : state) {
        Slot slot;
        dbi::RecordSetToTable(nullptr, static_cast<int64_t>(count), rs, &slot.v, dbi::ResultSettings());
        state.PauseTiming();
        Zorn_FreeObjectContent(&slot.v);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Floor_QueryAndBuild(benchmark::State& state) {
    ConnPtr conn = connect();
    for (auto _ : state) {
        Slot slot;
        ResultPtr result(PQexec(conn.get(), kQuery), &PQclear);
        floor_to_table(result.get(), &slot.v);
        state.PauseTiming();
        Zorn_FreeObjectContent(&slot.v);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ExecuteDirect(benchmark::State& state) {
    const dbi::SessionPtr db = dbi::adopt_session(veltsql::CreateSessionPtr(server().url().c_str()));
    Slot sql;
    Zorn_SetString(nullptr, &sql.v, kQuery);
    for (auto _ : state) {
        Slot slot;
        dbi::ExecuteDirect(nullptr, db, &sql.v, &slot.v);
        state.PauseTiming();
        Zorn_FreeObjectContent(&slot.v);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_Floor_FetchedResult)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordSetToTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_QueryAndBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecuteDirect)->Unit(benchmark::kMillisecond);

// Prints what the console reporter prints, and keeps each run's time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(reports);
    }
    void PrintRatio(const std::string& name, const std::string& floor) const {
        auto a = times_.find(name), b = times_.find(floor);
        if (a == times_.end() || b == times_.end() || b->second.real <= 0 || b->second.cpu <= 0) return;
        std::printf("%-22s %8.2f ms (cpu %8.2f)   floor %-22s %8.2f ms (cpu %8.2f)   ratio %.2f (cpu %.2f)\n",
                    name.c_str(), a->second.real, a->second.cpu, floor.c_str(), b->second.real, b->second.cpu,
                    a->second.real / b->second.real, a->second.cpu / b->second.cpu);
    }

private:
    struct Times {
        double real = 0, cpu = 0;
    };
    std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!server().configured()) {
        std::fprintf(stderr, "set DBI_TEST_PG_HOST, _PORT, _USER, _PASSWORD and _DB (eval \"$(scripts/test-services env)\")\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    fill_table();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("BM_RecordSetToTable", "BM_Floor_FetchedResult");
    reporter.PrintRatio("BM_ExecuteDirect", "BM_Floor_QueryAndBuild");
    benchmark::Shutdown();
    return 0;
}
