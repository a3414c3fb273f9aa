// Many script threads opening and closing sessions at once, each with a
// host context of its own.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "session_fixture.h"

namespace dbi::test {
namespace {

using ConcurrencyTest = SessionTest;

TEST_F(ConcurrencyTest, ThreadsGetDistinctNamesAndCloseEverything) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    struct Outcome {
        std::vector<std::string> names;
        std::vector<std::string> failures;
        int erased = 0;
        int erasedAgain = 0;
    };
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    const std::string url = backend().url;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&url, &outcome = outcomes[t]] {
            TestHost host;  // this thread's own host context
            for (int round = 0; round < kRounds; ++round) {
                auto opened = host.call("dbi_session", {host.str(url)});
                if (opened.status() != 0) {
                    outcome.failures.push_back(opened.message());
                    continue;
                }
                TObject* handle = opened.payload();
                outcome.names.push_back(TestHost::Text(host.member(handle, "name")));
                auto check = host.call("dbi_check", {handle});
                if (check.status() != 0 || check.payload()->v.i != 1) outcome.failures.push_back(check.message());
                outcome.erased += host.call("dbi_close", {handle}).value->v.i;
                outcome.erasedAgain += host.call("dbi_close", {handle}).value->v.i;
            }
            host.release();
        });
    }
    for (auto& thread : threads) thread.join();

    std::set<std::string> distinct;
    for (const auto& outcome : outcomes) {
        EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.front();
        EXPECT_EQ(outcome.erased, static_cast<int>(outcome.names.size()));
        EXPECT_EQ(outcome.erasedAgain, 0);
        for (const auto& name : outcome.names) {
            EXPECT_GT(NumberOf(name), 0) << name;
            EXPECT_TRUE(distinct.insert(name).second) << name << " was given twice";
        }
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds));
}

}  // namespace
}  // namespace dbi::test
