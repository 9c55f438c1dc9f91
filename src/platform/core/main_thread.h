// Work that other threads hand to the main thread (SDK completions and notifications). The
// engine drains it once a frame, before physics; a posted job never runs on the posting thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace snow {

class MainThreadQueue {
  public:
    using Job = std::function<void()>;
    // Any thread.
    void post(Job job);
    // Main thread: runs the jobs posted before this call, in posting order. Jobs posted while
    // draining wait for the next drain. `run` wraps each job (the engine's error policy).
    std::size_t drain(const std::function<void(Job&)>& run);
    std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Job> jobs_;
    std::vector<Job> running_;
};

// The base of an SDK whose completions come on threads of its own and reach the game through
// an engine's main-thread queue (the ads and consent SDKs): the engine attaches the ones it is
// given as it starts.
class MainThreadClient {
  public:
    void attach(MainThreadQueue& main_thread) { main_thread_ = &main_thread; }

  protected:
    MainThreadClient() = default;
    ~MainThreadClient() = default;
    // Any thread: runs `fn` on the main thread at the next frame. Before an engine attaches
    // there is no game to deliver to, and `fn` is dropped.
    void deliver(MainThreadQueue::Job fn);

  private:
    MainThreadQueue* main_thread_ = nullptr;
};

}  // namespace snow
