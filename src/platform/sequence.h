// Timed sequences and delayed calls share one time-ordered queue (a binary min-heap by wake
// time, first-in first-out for equal times), so a frame in which nothing is due costs one look
// at the top of the heap however many are waiting.
//
// A Sequence is a C++20 coroutine. Starting one runs it synchronously to its first wait;
// `co_await wait(s)` suspends it for s seconds of scaled game time. A sequence belongs to its
// component: deactivating the object, destroying it or unloading its scene destroys the
// coroutine frame at once, so later steps never run.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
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

// Suspends the running sequence for `seconds` of scaled game time (0 resumes next frame).
inline WaitAwaiter wait(double seconds) { return {seconds}; }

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

    // Destroys every sequence of owner (trace "dropped"); delayed calls stay.
    void drop_sequences(Component& owner);
    // Destroys everything owner has pending (the component is going away).
    void drop_all(Component& owner);

    // Runs what is due at now(), in wake order; work scheduled meanwhile waits for a later call.
    void run_due();

    std::size_t pending() const { return live_; }
    std::size_t queued() const { return heap_.size(); }
    double next_wake() const;

    // Used by the wait awaiter.
    void suspend_current(std::uint32_t task, double seconds);

private:
    struct Task {
        std::coroutine_handle<> coroutine;  // null for a delayed call
        const char* name = nullptr;
        Component* owner = nullptr;
        std::uint32_t generation = 1;
        std::uint32_t prev = 0, next = 0;  // owner's list
        std::uint32_t op = 0;
        bool live = false;
        bool running = false;
        bool drop_after_step = false;
    };
    struct Entry {
        double wake;
        std::uint64_t order;
        std::uint32_t task;
        std::uint32_t generation;
    };

    std::uint32_t allocate(Component& owner, const char* name);
    void release(std::uint32_t task);
    void push(std::uint32_t task, double wake);
    void pop();
    void resume(std::uint32_t task);
    void destroy_task(std::uint32_t task, bool trace);

    Hooks& hooks_;
    double now_ = 0;
    std::uint64_t order_ = 0;
    std::vector<Task> tasks_;
    std::vector<std::uint32_t> free_;
    std::vector<Entry> heap_;
    std::size_t live_ = 0;
};

}  // namespace snow
