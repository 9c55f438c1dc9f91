#include "platform/core/sequence.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/component.h"

namespace snow {

namespace {
// Queue order: wake time, then first in first out. Written as two plain compares: the heap
// code spends most of its time here.
template <class E>
bool before(const E& a, const E& b) {
    if (a.wake != b.wake) return a.wake < b.wake;
    return a.order < b.order;
}
// The heaps are std heaps (max-heaps), so they compare "later than".
struct Later {
    template <class E>
    bool operator()(const E& a, const E& b) const {
        return before(b, a);
    }
};
template <class E>
void heap_push(std::vector<E>& heap, const E& e) {
    heap.push_back(e);
    std::push_heap(heap.begin(), heap.end(), Later{});
}
template <class E>
void heap_pop(std::vector<E>& heap) {
    std::pop_heap(heap.begin(), heap.end(), Later{});
    heap.pop_back();
}
// Past this many skipped entries, making up at least half the queue, the queue is rebuilt
// without them: work dropped while waiting far ahead would otherwise hold its entry for good.
constexpr std::size_t stale_rebuild_min = 4096;
}  // namespace

void Scheduler::Run::grow() {
    std::vector<Entry> bigger(ring_.empty() ? 16 : ring_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i)
        bigger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
    ring_ = std::move(bigger);
    head_ = 0;
}

template <class Keep>
void Scheduler::Run::keep_if(Keep keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Entry e = ring_[(head_ + i) & (ring_.size() - 1)];
        if (keep(e)) ring_[(head_ + kept++) & (ring_.size() - 1)] = e;
    }
    count_ = kept;
}

double decimal_seconds(float seconds) {
    if (!std::isfinite(seconds)) return static_cast<double>(seconds);
    // The shortest text that reads back as the same float, read as a double.
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, seconds);
    double out = static_cast<double>(seconds);
    std::from_chars(text, written.ptr, out);
    return out;
}

void WaitAwaiter::await_suspend(Sequence::Handle h) const {
    auto& p = h.promise();
    p.scheduler->suspend_current(p.task, seconds);
}

Scheduler::Scheduler(Hooks& hooks) : hooks_(hooks) {
    tasks_.emplace_back();
}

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
    Task& t = tasks_[idx];
    t.coroutine = {};
    t.name = name;
    t.started = now_;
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
    if (t.queued) {
        ++stale_;  // its entry stays in the queue and is skipped when it comes up
        t.queued = false;
    }
    t.owner = nullptr;
    t.coroutine = {};
    t.live = false;
    ++t.generation;
    free_.push_back(idx);
    --live_;
}

void Scheduler::push(std::uint32_t task, double wake) {
    Task& t = tasks_[task];
    t.queued = true;
    const Entry e{wake, order_++, task, t.generation};
    if (wake <= near_limit_) {
        push_near(e);
    } else {
        heap_push(far_, e);
    }
}

void Scheduler::push_near(const Entry& e) {
    // The run whose last entry is latest but not after e keeps the runs tight; an empty run
    // only when none fits, the heap only when no run can take e.
    Run* best = nullptr;
    Run* spare = nullptr;
    for (Run& r : runs_) {
        if (r.empty()) {
            if (!spare) spare = &r;
        } else if (!before(e, r.back()) && (!best || before(best->back(), r.back()))) {
            best = &r;
        }
    }
    if (!best) best = spare;
    if (best) {
        best->push(e);
    } else {
        heap_push(near_, e);
    }
}

int Scheduler::earliest() const {
    const Entry* first = nullptr;
    int where = none;
    for (int i = 0; i < run_count; ++i) {
        if (!runs_[i].empty() && (!first || before(runs_[i].front(), *first))) {
            first = &runs_[i].front();
            where = i;
        }
    }
    if (!near_.empty() && (!first || before(near_.front(), *first))) {
        first = &near_.front();
        where = near_heap;
    }
    if (!first && !far_.empty()) where = far_heap;
    return where;
}

const Scheduler::Entry& Scheduler::entry_at(int source) const {
    if (source == near_heap) return near_.front();
    if (source == far_heap) return far_.front();
    return runs_[source].front();
}

void Scheduler::pop_from(int source) {
    if (source == near_heap) {
        heap_pop(near_);
    } else if (source == far_heap) {
        heap_pop(far_);
    } else {
        runs_[source].pop();
    }
}

void Scheduler::widen_near() {
    const double limit = now_ + near_window;
    if (!(limit > near_limit_)) return;
    near_limit_ = limit;
    // Far entries come out in order and all wake after every near one: they land in one run.
    while (!far_.empty() && far_.front().wake <= near_limit_) {
        const Entry e = far_.front();
        heap_pop(far_);
        if (valid(e))
            push_near(e);
        else
            --stale_;
    }
}

bool Scheduler::valid(const Entry& e) const {
    const Task& t = tasks_[e.task];
    return t.live && t.generation == e.generation;
}

void Scheduler::drop_stale_entries() {
    if (stale_ < stale_rebuild_min || stale_ * 2 < queued()) return;
    auto keep = [this](const Entry& e) { return valid(e); };
    for (Run& r : runs_)
        r.keep_if(keep);
    for (auto* heap : {&near_, &far_}) {
        std::erase_if(*heap, [&](const Entry& e) { return !keep(e); });
        std::make_heap(heap->begin(), heap->end(), Later{});
    }
    stale_ = 0;
}

std::size_t Scheduler::queued() const {
    std::size_t n = near_.size() + far_.size();
    for (const Run& r : runs_)
        n += r.size();
    return n;
}

double Scheduler::next_wake() const {
    const int where = earliest();
    return where == none ? std::numeric_limits<double>::infinity() : entry_at(where).wake;
}

void Scheduler::start(Component& owner, const char* name, Sequence sequence) {
    auto h = sequence.release();
    if (!h) return;
    std::uint32_t idx = allocate(owner, name);
    tasks_[idx].coroutine = h;
    h.promise().scheduler = this;
    h.promise().task = idx;
    hooks_.on_sequence(owner, name, "start");
    resume(idx);
}

void Scheduler::suspend_current(std::uint32_t task, double seconds) {
    if (tasks_[task].drop_after_step) return;
    if (!(seconds > 0)) seconds = 0;  // negative and NaN waits resume next frame
    push(task, now_ + seconds);
}

void Scheduler::resume(std::uint32_t idx) {
    auto h = Sequence::Handle::from_address(tasks_[idx].coroutine.address());
    tasks_[idx].running = true;
    h.resume();
    // Nested starts may have grown tasks_: look the task up again.
    Task& t = tasks_[idx];
    t.running = false;
    if (!h.done() && !t.drop_after_step) return;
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
    if (!(seconds > 0)) seconds = 0;
    push(idx, now_ + seconds);
}

std::size_t Scheduler::cancel_invoke(Component& owner, std::string_view name) {
    std::size_t n = 0;
    for (std::uint32_t i = owner.first_task_; i;) {
        std::uint32_t next = tasks_[i].next;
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

std::optional<double> Scheduler::sequence_started(const Component& owner,
                                                  std::string_view name) const {
    std::optional<double> first;
    for (std::uint32_t i = owner.first_task_; i; i = tasks_[i].next)
        if (tasks_[i].coroutine && name == tasks_[i].name && (!first || tasks_[i].started < *first))
            first = tasks_[i].started;
    return first;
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
    widen_near();
    const std::uint64_t limit = order_;
    for (int where = earliest(); where != none; where = earliest()) {
        const Entry top = entry_at(where);
        // A wake within a nanosecond of now is due: frame times are sums of floating steps.
        if (top.wake > now_ + 1e-9 || top.order >= limit) break;
        pop_from(where);
        if (!valid(top)) {
            --stale_;
            continue;
        }
        Task& t = tasks_[top.task];
        t.queued = false;
        if (t.coroutine) {
            resume(top.task);
        } else {
            Component* owner = t.owner;
            std::uint32_t op = t.op;
            release(top.task);
            if (owner) hooks_.on_invoke(*owner, op);
        }
    }
    drop_stale_entries();
}

}  // namespace snow
