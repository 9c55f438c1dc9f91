// Timed sequences and delayed calls wait in one time-ordered queue: wake time, first-in
// first-out for equal times. A frame in which nothing is due costs one look at the front of the
// queue however many are waiting.
//
// A Sequence is a C++20 coroutine. Starting one runs it synchronously to its first wait;
// `co_await wait(s)` suspends it for s seconds of scaled game time. A sequence belongs to its
// component: deactivating the object, destroying it or unloading its scene destroys the
// coroutine frame at once, so later steps never run.
#pragma once

#include <array>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

namespace snow {

class Component;
class Scheduler;

class Sequence {
  public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        std::uint32_t task = 0;
        std::exception_ptr error;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence(Sequence&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Sequence& operator=(Sequence&&) = delete;
    ~Sequence() {
        if (handle_) handle_.destroy();
    }
    // Hands the coroutine over to the scheduler.
    Handle release() {
        auto h = handle_;
        handle_ = {};
        return h;
    }

  private:
    explicit Sequence(Handle h) : handle_(h) {}
    Handle handle_;
};

struct WaitAwaiter {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

// A float duration as the decimal it was written as: 0.2f holds 0.2000000030, which would end
// a 0.2 s wait one frame late at 60 fps.
double decimal_seconds(float seconds);

// Suspends the running sequence for `seconds` of scaled game time (0 resumes next frame).
inline WaitAwaiter wait(double seconds) {
    return {seconds};
}
inline WaitAwaiter wait(float seconds) {
    return {decimal_seconds(seconds)};
}
template <std::integral I>
WaitAwaiter wait(I seconds) {
    return {static_cast<double>(seconds)};
}

class Scheduler {
  public:
    // Called for each due delayed call; returns normally or throws (caught by the caller).
    struct Hooks {
        virtual ~Hooks() = default;
        virtual void on_sequence(Component& owner, std::string_view name, const char* state) = 0;
        virtual void on_invoke(Component& owner, std::uint32_t op) = 0;
        // A step threw; `error` is the exception. The run is over.
        virtual void on_step_error(Component& owner, std::string_view name,
                                   std::exception_ptr error) = 0;
    };

    explicit Scheduler(Hooks& hooks);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    double now() const { return now_; }
    void set_now(double t) { now_ = t; }

    // Takes the coroutine, runs it to its first wait. `name` must outlive the run (literals).
    void start(Component& owner, const char* name, Sequence sequence);
    // Runs `op` of owner after `seconds`; `name` (the operation's name) is used by cancel.
    void invoke(Component& owner, std::uint32_t op, const char* name, double seconds);
    // Cancels pending delayed calls of owner by operation name; returns how many.
    std::size_t cancel_invoke(Component& owner, std::string_view name);
    bool is_invoking(const Component& owner, std::string_view name) const;
    // When the earliest live run of owner's sequence `name` started (game time), or nothing
    // when none runs: for showing how long a wait has left.
    std::optional<double> sequence_started(const Component& owner, std::string_view name) const;

    // Destroys every sequence of owner (trace "dropped"); delayed calls stay.
    void drop_sequences(Component& owner);
    // Destroys everything owner has pending (the component is going away).
    void drop_all(Component& owner);

    // Runs what is due at now(), in wake order; work scheduled meanwhile waits for a later call.
    void run_due();

    std::size_t pending() const { return live_; }
    std::size_t queued() const;  // entries, counting those of cancelled work not yet skipped
    // The earliest queued wake (infinity when none); cancelled work may still count.
    double next_wake() const;

    // Used by the wait awaiter.
    void suspend_current(std::uint32_t task, double seconds);

  private:
    struct Task {
        std::coroutine_handle<> coroutine;  // null for a delayed call
        const char* name = nullptr;
        double started = 0;  // game time
        Component* owner = nullptr;
        std::uint32_t generation = 1;
        std::uint32_t prev = 0, next = 0;  // owner's list
        std::uint32_t op = 0;
        bool live = false;
        bool running = false;
        bool drop_after_step = false;
        bool queued = false;  // an entry of this generation is in the queue
    };
    struct Entry {
        double wake;
        std::uint64_t order;
        std::uint32_t task;
        std::uint32_t generation;
    };
    // Entries in rising (wake, order), first in first out; a ring that grows by doubling.
    class Run {
      public:
        bool empty() const { return count_ == 0; }
        std::size_t size() const { return count_; }
        const Entry& front() const { return ring_[head_]; }
        const Entry& back() const { return ring_[(head_ + count_ - 1) & (ring_.size() - 1)]; }
        void push(const Entry& e) {
            if (count_ == ring_.size()) grow();
            ring_[(head_ + count_) & (ring_.size() - 1)] = e;
            ++count_;
        }
        void pop() {
            head_ = (head_ + 1) & (ring_.size() - 1);
            --count_;
        }
        template <class Keep>
        void keep_if(Keep keep);

      private:
        void grow();
        std::vector<Entry> ring_;  // empty or a power of two long
        std::size_t head_ = 0;
        std::size_t count_ = 0;
    };

    // The queue in three parts. What wakes within near_window of the last run_due() is near:
    // a few runs that take entries in order (game code waits a few fixed durations, so most
    // pushes land at the end of one), and a heap for the rest. Everything later waits in the
    // far heap and moves over as the window reaches it, so a crowd waiting far ahead never
    // deepens the heap that every frame's steps go through. Near entries all wake before far
    // ones; cancelled and dropped work leaves its entry behind, skipped when it comes up.
    static constexpr int run_count = 4;
    static constexpr double near_window = 1.0;
    enum : int { none = -1, near_heap = run_count, far_heap = run_count + 1 };

    std::uint32_t allocate(Component& owner, const char* name);
    void release(std::uint32_t idx);
    void push(std::uint32_t task, double wake);
    void push_near(const Entry& e);
    int earliest() const;  // where the first entry is: a run, near_heap, far_heap or none
    const Entry& entry_at(int source) const;
    void pop_from(int source);
    void widen_near();
    void drop_stale_entries();
    bool valid(const Entry& e) const;
    void resume(std::uint32_t idx);
    void destroy_task(std::uint32_t idx, bool trace);

    Hooks& hooks_;
    double now_ = 0;
    std::uint64_t order_ = 0;
    std::vector<Task> tasks_;
    std::vector<std::uint32_t> free_;
    std::array<Run, run_count> runs_;
    std::vector<Entry> near_;
    std::vector<Entry> far_;
    double near_limit_ = near_window;  // near entries wake at or before this, far ones after
    std::size_t stale_ = 0;            // queued entries of cancelled or dropped tasks
    std::size_t live_ = 0;
};

}  // namespace snow
