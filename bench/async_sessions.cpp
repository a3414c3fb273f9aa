// 100 statements started with dbi_exec_async on 4 sessions of one
// PostgreSQL server and waited for as one table (dbi_wait), against the same
// 100 statements run one after another with dbi_exec on the same 4
// sessions; whole processes, cold.  Each statement does some work on the
// server (a sum over a generated series), so the figure shows what running
// sessions side by side gains over running them in turn.
//
// Needs the test servers (scripts/test-services start; eval "$(scripts/test-services env)").
//
//   bench_async_sessions [--rounds N]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "process_measure.h"
#include "zorn_script.h"

namespace {

constexpr int kSessions = 4;
constexpr int kStatements = 100;
constexpr const char* kWork = "SELECT sum(x) AS s FROM generate_series(1, 200000) AS x";

std::string Sessions(const std::string& url) {
    return "local s = {}\n"
           "for i = 0, " +
           std::to_string(kSessions - 1) +
           " do\n"
           "  local r = dbi_session(" +
           ZornLiteral(url) +
           ")\n"
           "  if r[0] ~= 0 then error(\"cannot open: \" .. tostring(r[1])) end\n"
           "  s[i] = r[1]\n"
           "end\n";
}

std::string AsyncScript(const std::string& url) {
    return Sessions(url) +
           "local names = {}\n"
           "for i = 0, " +
           std::to_string(kStatements - 1) +
           " do\n"
           "  local r = dbi_exec_async(s[i % " +
           std::to_string(kSessions) + "], \"" + kWork +
           "\")\n"
           "  if r[0] ~= 0 then error(tostring(r[1])) end\n"
           "  names[i] = r[1]\n"
           "end\n"
           "local got = dbi_wait(names)\n"
           "for i = 0, " +
           std::to_string(kStatements - 1) +
           " do\n"
           "  if got[i][0] ~= 0 then error(tostring(got[i][1])) end\n"
           "  if #got[i][1] ~= 1 then error(\"not one row\") end\n"
           "end\n";
}

std::string SyncScript(const std::string& url) {
    return Sessions(url) + "for i = 0, " + std::to_string(kStatements - 1) +
           " do\n"
           "  local x = dbi_exec(s[i % " +
           std::to_string(kSessions) + "], \"" + kWork +
           "\")\n"
           "  if x[0] ~= 0 then error(tostring(x[1])) end\n"
           "  if #x[1] ~= 1 then error(\"not one row\") end\n"
           "end\n";
}

}  // namespace

int main(int argc, char** argv) {
    const char* url = std::getenv("DBI_TEST_PG_URL");
    if (url == nullptr || *url == '\0') {
        std::fprintf(stderr,
                     "DBI_TEST_PG_URL is not set: start the test servers and eval \"$(scripts/test-services env)\"\n");
        return 2;
    }
    const int rounds = bench::RoundsFromArgs(argc, argv, 3);
    bench::TempFile asyncZs(".zs", AsyncScript(url));
    bench::TempFile syncZs(".zs", SyncScript(url));
    bench::Subject async{"dbi_exec_async + dbi_wait", {ZORN_RUNNER, asyncZs.path()}, {}};
    bench::Subject sync{"dbi_exec one by one", {ZORN_RUNNER, syncZs.path()}, {}};
    bench::Measure({&async, &sync}, rounds);
    std::printf("PostgreSQL: %d statements on %d sessions, whole processes, cold (%d rounds)\n", kStatements, kSessions,
                rounds);
    bench::PrintSubject(async);
    bench::PrintSubject(sync);
    std::printf("  %s / %s: wall time ratio %.2f, cpu time ratio %.2f\n", async.name.c_str(), sync.name.c_str(),
                async.MedianSeconds() / sync.MedianSeconds(), async.MedianCpuSeconds() / sync.MedianCpuSeconds());
    return 0;
}
