/*
 * Passes jobs from posting threads to the draining one by swapping two vectors, so the lock is not
 * held while jobs run.
 */
#include "platform/core/main_thread.h"

namespace snow {

void MainThreadQueue::post(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

std::size_t MainThreadQueue::drain(const std::function<void(Job&)>& run) {
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return 0;
        running_.swap(jobs_);
    }
    std::size_t n = running_.size();
    // A job that posts adds to jobs_, so this loop's vector does not grow under it.
    for (auto& job : running_)
        run(job);
    running_.clear();
    return n;
}

void MainThreadClient::deliver(MainThreadQueue::Job fn) {
    if (main_thread_) main_thread_->post(std::move(fn));
}

std::size_t MainThreadQueue::size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

}  // namespace snow
