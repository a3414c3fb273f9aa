#include "exec/worker_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <Poco/Exception.h>

namespace dbi {
namespace {

// Enough for several sessions' statements at once; each thread mostly
// waits on its server.
constexpr std::size_t kMaxWorkers = 8;
// How long unloading waits for statements still running.
constexpr auto kUnloadWait = std::chrono::seconds(10);
// How soon a session whose connection was busy is tried again when there
// is nothing else to do.
constexpr auto kBusyRetry = std::chrono::milliseconds(1);

struct SessionQueue {
    SessionPtr session;
    std::deque<SessionTask> tasks;
    bool active = false;  // on the ready list or being run by a worker
};

// Shared by the pool and its threads, so a worker left running at unload
// keeps what it uses.
struct PoolState {
    std::mutex mutex;
    std::condition_variable work;      // a session became ready, or stopping
    std::condition_variable finished;  // a task ended (unload waits on it)
    std::unordered_map<const SessionRecord*, std::shared_ptr<SessionQueue>> queues;
    std::deque<std::shared_ptr<SessionQueue>> ready;  // queued, not being run
    std::size_t workers = 0;
    std::size_t idle = 0;
    std::size_t running = 0;
    bool stopping = false;
};

// The first ready session whose connection is free, taken off the ready
// list (so no other worker takes it), or null.  Called with the pool's lock
// held; try_lock never blocks.  The session's use itself is taken outside
// the pool's lock, since working out its connector may ask the driver.
std::shared_ptr<SessionQueue> TakeRunnable(PoolState& state) {
    for (auto it = state.ready.begin(); it != state.ready.end(); ++it) {
        std::unique_lock<std::mutex> probe((*it)->session->connection_lock(), std::try_to_lock);
        if (!probe.owns_lock()) continue;
        std::shared_ptr<SessionQueue> queue = std::move(*it);
        state.ready.erase(it);
        return queue;
    }
    return nullptr;
}

void WorkerLoop(const std::shared_ptr<PoolState>& state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        std::shared_ptr<SessionQueue> queue;
        while (!state->stopping && !(queue = TakeRunnable(*state))) {
            ++state->idle;
            if (state->ready.empty()) {
                state->work.wait(lock);
            } else {
                state->work.wait_for(lock, kBusyRetry);  // every ready session is busy
            }
            --state->idle;
        }
        if (!queue) return;  // stopping
        ++state->running;
        lock.unlock();
        std::unique_ptr<SessionUse> use;
        std::exception_ptr error;
        try {
            use = SessionUse::TryUse(queue->session);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (!use && !error) {
            // A script took the connection in between: back to the end.
            --state->running;
            state->ready.push_back(std::move(queue));
            continue;
        }
        SessionTask task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        lock.unlock();
        task(use.get(), error);
        use.reset();  // the session's lock goes before what the task held
        task = nullptr;
        lock.lock();
        --state->running;
        if (!queue->tasks.empty()) {
            state->ready.push_back(queue);
            state->work.notify_one();
            state->finished.notify_all();
            continue;
        }
        queue->active = false;
        state->queues.erase(queue->session.get());
        state->finished.notify_all();
        // The queue may hold the session's last reference, and a session
        // that goes takes its connection's lock: never under the pool's.
        lock.unlock();
        queue.reset();
        lock.lock();
    }
}

class WorkerPool {
public:
    WorkerPool() : state_(std::make_shared<PoolState>()) {}

    ~WorkerPool() {
        // Released outside the lock: they may hold a session's last reference.
        std::vector<SessionTask> dropped;
        std::vector<std::shared_ptr<SessionQueue>> droppedQueues;
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->stopping = true;
        for (auto& entry : state_->queues) {
            for (SessionTask& task : entry.second->tasks) dropped.push_back(std::move(task));
            droppedQueues.push_back(entry.second);
        }
        state_->queues.clear();
        state_->ready.clear();
        state_->work.notify_all();
        const bool idle = state_->finished.wait_for(lock, kUnloadWait, [&] { return state_->running == 0; });
        lock.unlock();
        for (std::thread& thread : threads_) {
            if (idle) {
                thread.join();
            } else {
                thread.detach();  // it holds the state and its task's records
            }
        }
    }

    void Submit(SessionPtr session, SessionTask task) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopping) throw Poco::IllegalStateException("the plug-in is unloading; no statement is started");
        std::shared_ptr<SessionQueue>& queue = state_->queues[session.get()];
        if (!queue) {
            queue = std::make_shared<SessionQueue>();
            queue->session = session;
        }
        queue->tasks.push_back(std::move(task));
        // An active queue is on the ready list or being run, and comes back
        // to the list while it has tasks.
        if (!queue->active) {
            queue->active = true;
            state_->ready.push_back(queue);
        }
        // A worker counted idle may already be woken for a queue handed out
        // before this one: one more worker whenever ready queues outnumber
        // the idle ones, or this session would wait behind another's.
        if (state_->ready.size() > state_->idle && state_->workers < kMaxWorkers) {
            threads_.emplace_back(WorkerLoop, state_);
            ++state_->workers;
        }
        state_->work.notify_one();
    }

private:
    std::shared_ptr<PoolState> state_;
    std::vector<std::thread> threads_;  // guarded by state_->mutex
};

WorkerPool& Pool() {
    static WorkerPool pool;
    return pool;
}

}  // namespace

void SubmitSessionTask(SessionPtr session, SessionTask task) { Pool().Submit(std::move(session), std::move(task)); }

}  // namespace dbi
