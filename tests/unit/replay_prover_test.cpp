// The process that proves a replay: its exit code is the verdict and its first line the
// report, which reach the game on the main thread, in a later drain of its queue; a check
// that starts no process fails with a reason; checks may overlap.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_prover.h"
#include "platform/core/main_thread.h"

namespace {

using snow::replays::Verdict;

// Drains `queue` until `want` verdicts came, for at most ten seconds.
std::vector<Verdict> wait_for(snow::MainThreadQueue& queue, std::vector<Verdict>& got,
                              std::size_t want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
        queue.drain([](snow::MainThreadQueue::Job& job) { job(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return got;
}

TEST(ReplayProver, TheProcessExitCodeIsTheVerdictAndItsFirstLineTheReport) {
    const struct {
        const char* program;
        bool verified;
        const char* report_starts;
    } cases[] = {
        // echo prints the arguments the game gives a check, and succeeds.
        {"/bin/echo", true, "--verify-replay run.replay --game-data data --data-dir player"},
        {"/bin/false", false, ""},
        {"/nonexistent/snowhaul", false, "cannot start /nonexistent/snowhaul"},
    };
    for (bool wait_for_each : {false, true}) {
        for (const auto& c : cases) {
            snow::MainThreadQueue queue;
            std::vector<Verdict> got;
            {
                ProcessReplayCheck check(c.program, "data", "player", wait_for_each);
                check.attach(queue);
                check.check("run.replay", [&](Verdict v) { got.push_back(std::move(v)); });
                check.check("run.replay", [&](Verdict v) { got.push_back(std::move(v)); });
                // Never on the thread that asked, never before a drain.
                EXPECT_TRUE(got.empty());
                wait_for(queue, got, 2);
            }
            ASSERT_EQ(got.size(), 2u) << c.program;
            for (const Verdict& v : got) {
                EXPECT_EQ(v.verified, c.verified) << c.program;
                EXPECT_EQ(v.report.rfind(c.report_starts, 0), 0u) << c.program << ": " << v.report;
            }
        }
    }
}

}  // namespace
