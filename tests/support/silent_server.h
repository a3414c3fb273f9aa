// A server that takes connections on 127.0.0.1 and never says a word, for
// tests of how long connecting may wait; and a guard that ends a test
// process which waits longer than it ever should.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace dbi::test {

class SilentServer {
public:
    SilentServer() {
        if (listener_.port() == 0) return;
        // Accepted connections are kept open, unanswered, until the end.
        acceptor_ = std::thread([this] {
            for (int client; (client = listener_.accept()) >= 0;) {
                std::lock_guard<std::mutex> lock(mutex_);
                clients_.push_back(client);
            }
        });
    }
    ~SilentServer() {
        listener_.stop();
        if (acceptor_.joinable()) acceptor_.join();
        for (int client : clients_) ::close(client);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when the socket could not be set up.
    int port() const { return listener_.port(); }

private:
    LoopbackListener listener_;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> clients_;
};

// A call that hangs cannot be failed from inside: after `limit` the whole
// process is ended with a message naming what hung.
class HangGuard {
public:
    HangGuard(std::string what, std::chrono::seconds limit) : what_(std::move(what)) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
            std::fprintf(stderr, "FAILED: %s still waiting after %lld s\n", what_.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
        });
    }
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        watcher_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watcher_;
};

}  // namespace dbi::test
