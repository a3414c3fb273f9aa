// A relay on 127.0.0.1 between the client and a real server, which a test
// can cut to make the server vanish from under an open connection (as a
// killed server does) without touching the server itself.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace dbi::test {

class TcpProxy {
public:
    explicit TcpProxy(int targetPort) : target_(targetPort) {
        if (listener_.port() == 0) return;
        acceptor_ = std::thread([this] {
            for (int client; (client = listener_.accept()) >= 0;) {
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in to = LoopbackAddress(target_);
                if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                    ::close(client);
                    if (server >= 0) ::close(server);
                    continue;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                sockets_.push_back(client);
                sockets_.push_back(server);
                relays_.emplace_back([this, client, server] { relay(client, server); });
            }
        });
    }
    ~TcpProxy() {
        cut();
        listener_.stop();
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& relay : relays_) relay.join();
        for (int s : sockets_) ::close(s);
    }
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return listener_.port(); }  // 0 when the socket could not be set up

    // Every relayed connection ends at once, in both directions.
    void cut() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
    }

private:
    static void relay(int a, int b) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        char buffer[16384];
        for (;;) {
            if (::poll(fds, 2, -1) < 0) return;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].revents == 0) continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::shutdown(fds[1 - i].fd, SHUT_RDWR);
                    return;
                }
                if (::write(fds[1 - i].fd, buffer, static_cast<size_t>(n)) != n) return;
            }
        }
    }

    int target_;
    LoopbackListener listener_;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> relays_;
};

}  // namespace dbi::test
