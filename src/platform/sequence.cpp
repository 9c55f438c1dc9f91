/*
 * Keeps running coroutines and delayed calls as slots in tasks_, each linked into its owner's
 * list, with their wake times in a separate heap. start() runs a coroutine to its first wait, the
 * awaiter comes back through suspend_current() to queue the wake, and run_due() later pops that
 * entry and resumes the coroutine. Ending a task does not search the heap: release() raises the
 * slot's generation, and run_due() skips entries whose number no longer matches. Steps and hooks
 * may call back into the scheduler and grow tasks_, so slots are looked up again after a step.
 */
#include "platform/sequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/component.h"

namespace snow {

namespace {
// Min-heap by (wake, order): std heap algorithms build max-heaps, so compare "later than".
struct Later {
    template <class E>
    bool operator()(const E& a, const E& b) const {
        // Among equal wakes the larger order counts as later: of entries numbered 3 and 7, both
        // due at 1.0, number 3 comes to the top.
        if (a.wake != b.wake) return a.wake > b.wake;
        return a.order > b.order;
    }
};
}  // namespace

void WaitAwaiter::await_suspend(Sequence::Handle h) const {
    auto& p = h.promise();
    p.scheduler->suspend_current(p.task, seconds);
}

// Slot 0 is a placeholder that allocate() does not hand out, so 0 can mean "none" in prev, next
// and first_task_.
Scheduler::Scheduler(Hooks& hooks) : hooks_(hooks) { tasks_.emplace_back(); }

Scheduler::~Scheduler() {
    for (auto& t : tasks_)
        if (t.live && t.coroutine) t.coroutine.destroy();
}

std::uint32_t Scheduler::allocate(Component& owner, const char* name) {
    std::uint32_t idx;
    if (!free_.empty()) {
        idx = free_.back();
        free_.pop_back();
    } else {
        idx = static_cast<std::uint32_t>(tasks_.size());
        tasks_.emplace_back();
    }
    // Taken only after tasks_ may have grown. The generation stays as release() left it, so heap
    // entries from the slot's last use remain stale.
    Task& t = tasks_[idx];
    t.coroutine = {};
    t.name = name;
    t.owner = &owner;
    t.op = 0;
    t.live = true;
    t.running = false;
    t.drop_after_step = false;
    t.prev = 0;
    t.next = owner.first_task_;
    if (owner.first_task_) tasks_[owner.first_task_].prev = idx;
    owner.first_task_ = idx;
    ++live_;
    return idx;
}

void Scheduler::release(std::uint32_t idx) {
    Task& t = tasks_[idx];
    if (t.owner) {
        if (t.prev)
            tasks_[t.prev].next = t.next;
        else
            t.owner->first_task_ = t.next;
        if (t.next) tasks_[t.next].prev = t.prev;
    }
    t.owner = nullptr;
    t.coroutine = {};
    t.live = false;
    ++t.generation;
    free_.push_back(idx);
    --live_;
}

void Scheduler::push(std::uint32_t task, double wake) {
    heap_.push_back({wake, order_++, task, tasks_[task].generation});
    std::push_heap(heap_.begin(), heap_.end(), Later{});
}

void Scheduler::pop() {
    std::pop_heap(heap_.begin(), heap_.end(), Later{});
    heap_.pop_back();
}

double Scheduler::next_wake() const {
    return heap_.empty() ? std::numeric_limits<double>::infinity() : heap_.front().wake;
}

void Scheduler::start(Component& owner, const char* name, Sequence sequence) {
    auto h = sequence.release();
    if (!h) return;
    std::uint32_t idx = allocate(owner, name);
    tasks_[idx].coroutine = h;
    // The first wait reads both promise fields, so they must be set before resume().
    h.promise().scheduler = this;
    h.promise().task = idx;
    hooks_.on_sequence(owner, name, "start");
    resume(idx);
}

void Scheduler::suspend_current(std::uint32_t task, double seconds) {
    // resume() destroys this frame as soon as the step suspends, so no wake is queued for it.
    if (tasks_[task].drop_after_step) return;
    if (!(seconds > 0)) seconds = 0;  // negative and NaN waits resume next frame
    push(task, now_ + seconds);
}

void Scheduler::resume(std::uint32_t idx) {
    // The slot holds an untyped handle; its address gives back the typed one, which can reach the
    // promise.
    auto h = Sequence::Handle::from_address(tasks_[idx].coroutine.address());
    tasks_[idx].running = true;
    h.resume();
    // Nested starts may have grown tasks_: look the task up again.
    Task& t = tasks_[idx];
    t.running = false;
    if (!h.done() && !t.drop_after_step) return;
    // Copied out first: the exception lives in the frame that destroy() frees, and release()
    // clears the slot's owner.
    Component* owner = t.owner;
    const char* name = t.name;
    bool dropped = t.drop_after_step;
    std::exception_ptr error = h.promise().error;
    h.destroy();
    release(idx);
    if (!owner) return;
    if (error)
        hooks_.on_step_error(*owner, name, error);
    else
        hooks_.on_sequence(*owner, name, dropped ? "dropped" : "end");
}

void Scheduler::invoke(Component& owner, std::uint32_t op, const char* name, double seconds) {
    std::uint32_t idx = allocate(owner, name);
    tasks_[idx].op = op;
    // A NaN wake would compare false both ways and upset the heap's order.
    if (!(seconds > 0)) seconds = 0;
    push(idx, now_ + seconds);
}

std::size_t Scheduler::cancel_invoke(Component& owner, std::string_view name) {
    std::size_t n = 0;
    for (std::uint32_t i = owner.first_task_; i;) {
        std::uint32_t next = tasks_[i].next;
        // A null coroutine marks a delayed call. Its heap entry stays behind until run_due()
        // discards it.
        if (!tasks_[i].coroutine && name == tasks_[i].name) {
            release(i);
            ++n;
        }
        i = next;
    }
    return n;
}

bool Scheduler::is_invoking(const Component& owner, std::string_view name) const {
    for (std::uint32_t i = owner.first_task_; i; i = tasks_[i].next)
        if (!tasks_[i].coroutine && name == tasks_[i].name) return true;
    return false;
}

void Scheduler::destroy_task(std::uint32_t idx, bool trace) {
    Task& t = tasks_[idx];
    if (t.running) {
        // A step deactivated its own object: the frame goes when the step reaches its wait.
        t.drop_after_step = true;
        return;
    }
    Component* owner = t.owner;
    const char* name = t.name;
    bool coroutine = static_cast<bool>(t.coroutine);
    if (coroutine) t.coroutine.destroy();
    release(idx);
    if (trace && coroutine && owner) hooks_.on_sequence(*owner, name, "dropped");
}

void Scheduler::drop_sequences(Component& owner) {
    for (std::uint32_t i = owner.first_task_; i;) {
        std::uint32_t next = tasks_[i].next;
        if (tasks_[i].coroutine) destroy_task(i, true);
        i = next;
    }
}

void Scheduler::drop_all(Component& owner) {
    for (std::uint32_t i = owner.first_task_; i;) {
        std::uint32_t next = tasks_[i].next;
        Task& t = tasks_[i];
        if (t.running) {
            // The owner is going away under a running step: detach so nothing reports to it.
            t.drop_after_step = true;
            // The same unlinking as in release(), which will skip it later because the owner is
            // null by then.
            if (t.prev)
                tasks_[t.prev].next = t.next;
            else
                owner.first_task_ = t.next;
            if (t.next) tasks_[t.next].prev = t.prev;
            t.owner = nullptr;
        } else {
            destroy_task(i, true);
        }
        i = next;
    }
}

void Scheduler::run_due() {
    // Work queued by the steps and calls below is numbered from limit up, so a sequence that keeps
    // waiting 0 seconds advances once per call instead of holding the loop here.
    const std::uint64_t limit = order_;
    while (!heap_.empty()) {
        const Entry top = heap_.front();
        // A wake within a nanosecond of now is due: frame times are sums of floating steps.
        if (top.wake > now_ + 1e-9 || top.order >= limit) break;
        pop();
        Task& t = tasks_[top.task];
        if (!t.live || t.generation != top.generation) continue;
        if (t.coroutine) {
            resume(top.task);
        } else {
            Component* owner = t.owner;
            std::uint32_t op = t.op;
            // Released before the call, so the operation can invoke itself again and is_invoking()
            // no longer counts this one.
            release(top.task);
            if (owner) hooks_.on_invoke(*owner, op);
        }
    }
}

}  // namespace snow
