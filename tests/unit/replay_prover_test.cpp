// The process that proves the game's replays: started once, it answers each replay's path with
// a line, the verdict's exit code and the report, which reach the game on the main thread, in a
// later drain of its queue; a check that starts no process, or that the process leaves
// unanswered, fails with a reason; checks may overlap.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_prover.h"
#include "platform/core/main_thread.h"
#include "temp_dir.h"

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

// A checking process in the shell: `body` answers each replay path read into $f.
std::filesystem::path fake_server(const test::TempDir& dir, const std::string& name,
                                  const std::string& body) {
    std::filesystem::path file = dir / name;
    std::ofstream(file) << "#!/bin/sh\necho started >> " << (dir / (name + ".starts")).string()
                        << "\nwhile read -r f; do " << body << "; done\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file;
}

TEST(ReplayProver, TheCheckingProcessAnswersEachReplayWithAVerdictAndAReport) {
    test::TempDir dir;
    const struct {
        std::filesystem::path program;
        bool verified;
        const char* report_starts;
    } cases[] = {
        // The answer line: the exit code --verify-replay would give, a space, the report. The
        // first shows the arguments the game gives the process, then the replay's path.
        {fake_server(dir, "proves", "echo \"0 $* $f\""), true,
         "--prove-replays --game-data data --data-dir player run.replay"},
        {fake_server(dir, "refuses", "echo \"7 level 1: does not verify\""), false,
         "level 1: does not verify"},
        // One that ends without answering, and one that never starts.
        {"/bin/false", false, "the check ended before its verdict"},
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
    // One checking process for all of a game's checks: started once by each of the four games
    // above that found the first one.
    std::ifstream starts(dir / "proves.starts");
    std::string line;
    int n = 0;
    while (std::getline(starts, line))
        ++n;
    EXPECT_EQ(n, 2);
}

TEST(ReplayProver, APathWithALineBreakIsRefusedAndTheNextCheckGoesOn) {
    test::TempDir dir;
    snow::MainThreadQueue queue;
    std::vector<Verdict> got;
    {
        ProcessReplayCheck check(fake_server(dir, "proves", "echo \"0 $f\""), "data", "player",
                                 true);
        check.attach(queue);
        check.check("run\n0 forged", [&](Verdict v) { got.push_back(std::move(v)); });
        check.check("run.replay", [&](Verdict v) { got.push_back(std::move(v)); });
        wait_for(queue, got, 2);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].verified);
    EXPECT_NE(got[0].report.find("a line break in its path"), std::string::npos) << got[0].report;
    EXPECT_TRUE(got[1].verified);
    EXPECT_EQ(got[1].report, "run.replay");
}

}  // namespace
