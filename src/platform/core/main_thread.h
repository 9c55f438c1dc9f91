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

}  // namespace snow
