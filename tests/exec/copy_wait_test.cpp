// dbi_wait's side of background copies (WaitOne on a CopyWait), against a
// stand-in for the copy worker: a thread that finishes its copy when told.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <zorn.h>

#include "exec/copy_wait.h"
#include "exec/wait_one.h"
#include "exec/wait_registry.h"
#include "test_host.h"

namespace dbi {
namespace {

using test::TestHost;

// What the copy worker does: fills the result, then makes the signal ready.
class FakeCopy {
public:
    // The shared Args carry the future of done_, so a waiter on the registered entry sees it ready
    // only once the worker calls done_.set_value.
    explicit FakeCopy(CopyResult outcome) : outcome_(std::move(outcome)), args_(std::make_shared<CopyWait::Args>()) {
        args_->done = done_.get_future().share();
    }
    // go_ is released before the join because a worker still blocked in go.wait() would make join
    // hang when a test ends without calling finish().
    ~FakeCopy() {
        finish();
        if (worker_.joinable()) worker_.join();
    }

    WaitEntry entry() const { return std::make_shared<std::variant<StmtWait, CopyWait>>(CopyWait{args_}); }
    // Registered first, then started, as the copy function does.
    std::string start() {
        // entry_ is set before the thread exists, and the thread starts only inside RegisterWait's
        // callback; the returned name is what WaitOne is later given.
        return RegisterWait("copy", entry_ = entry(), [&] {
            worker_ = std::thread([this, go = go_.get_future()]() mutable {
                go.wait();
                // The outcome is written before the signal is set, so a waiter that sees done_
                // ready also sees the outcome.
                args_->result = outcome_;
                done_.set_value(1);
            });
        });
    }
    void finish() {
        // told_ turns a second call, such as the destructor's after a test's own finish(), into a
        // no-op; setting a promise's value twice throws std::future_error.
        if (!told_) go_.set_value();
        told_ = true;
    }

private:
    CopyResult outcome_;
    std::shared_ptr<CopyWait::Args> args_;
    std::promise<int32_t> done_;
    std::promise<void> go_;
    bool told_ = false;
    std::thread worker_;
    WaitEntry entry_;
};

class CopyWaits : public test::HostTest {
protected:
    // WaitOne into a fresh value; its rendering ("nil" when untouched).
    std::string wait(const std::string& name, std::optional<int32_t> timeout) {
        // dest starts as nil, so a wait that writes nothing renders as "nil".
        TObject* dest = host().nil();
        WaitOne(host().context(), name, timeout, dest);
        return dest->type == ZT_NIL ? "nil" : TestHost::Describe(dest);
    }
};

TEST_F(CopyWaits, TimeOutsKeepTheNameUntilTheCopyIsDelivered) {
    FakeCopy copy(CopyResult{0, "", 3});
    const std::string name = copy.start();
    EXPECT_EQ(name.rfind("copy$", 0), 0u) << name;
    // While the worker is held at go, time-outs of 0, 20 and -1 all report -1 "timeout" and leave
    // the name registered, so the unbounded wait after finish() still finds it and reads the
    // outcome's 0 and 3.
    EXPECT_EQ(wait(name, 0), "{0: -1, 1: \"timeout\"}");
    EXPECT_EQ(wait(name, 20), "{0: -1, 1: \"timeout\"}");
    EXPECT_EQ(wait(name, -1), "{0: -1, 1: \"timeout\"}") << "-1 is a time-out already passed";
    copy.finish();
    EXPECT_EQ(wait(name, std::nullopt), "{0: 0, 1: 3}");
    EXPECT_EQ(wait(name, std::nullopt), "nil") << "delivered once";
}

TEST_F(CopyWaits, AFailedCopyGivesItsStatusAndMessageOnce) {
    FakeCopy copy(CopyResult{-1, "table dbi_none does not exist", 0});
    const std::string name = copy.start();
    copy.finish();
    EXPECT_EQ(wait(name, 1000), "{0: -1, 1: \"table dbi_none does not exist\"}");
    EXPECT_EQ(wait(name, 1000), "nil");
}

TEST_F(CopyWaits, ADeferredSignalIsAnsweredWithOrWithoutATimeOut) {
    auto args = std::make_shared<CopyWait::Args>();
    // A deferred std::async future never becomes ready by itself; WaitOne answers -2 "deferred"
    // rather than block on it, even with no time-out.
    args->done = std::async(std::launch::deferred, [] { return 1; }).share();
    const WaitEntry entry = std::make_shared<std::variant<StmtWait, CopyWait>>(CopyWait{args});
    const std::string name = RegisterWait("copy", entry, [] {});
    EXPECT_EQ(wait(name, 50), "{0: -2, 1: \"deferred\"}");
    EXPECT_EQ(wait(name, std::nullopt), "{0: -2, 1: \"deferred\"}") << "not waited on forever";
    EXPECT_EQ(FindWait(name), entry) << "stays registered";
    EXPECT_TRUE(ClaimWait(name, entry));
}

TEST_F(CopyWaits, WorkThatFailsToStartLeavesNoName) {
    const std::string before = RegisterWait("copy", FakeCopy(CopyResult{}).entry(), [] {});
    // Reads the counter after '$' in the name just issued; the test expects the failing
    // registration to be handed the next number.
    const int next = std::stoi(before.substr(before.find('$') + 1)) + 1;
    EXPECT_THROW(RegisterWait("copy", FakeCopy(CopyResult{}).entry(), [] { throw std::runtime_error("no thread"); }),
                 std::runtime_error);
    // A throw from the start callback must leave nothing registered under that number.
    EXPECT_EQ(FindWait("copy$" + std::to_string(next)), nullptr);
    // Removes the first registration so it does not outlive the test.
    EXPECT_TRUE(ClaimWait(before, FindWait(before)));
}

}  // namespace
}  // namespace dbi
