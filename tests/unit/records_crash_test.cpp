// Kills a process that keeps writing the records at random moments: the file it leaves reads
// back whole, as one moment's records, never older than the last the process reported.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "flow/records.h"
#include "kill_child.h"
#include "platform/core/log.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each round runs the child on the same directory, kills it a random time after its first report,
// and loads what is left through RecordsBook::load. The step count found for level 0 is carried
// over in saved, so the rounds form one chain and each child has to go on from what the killed one
// left. The loop ends after sixty rounds or ten seconds, whichever comes first.
TEST(RecordsCrash, AKilledWriterLeavesTheLastGoodRecords) {
    const unsigned seed = test::crash_seed();
    SCOPED_TRACE("SNOWHAUL_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 20000);

    const test::TempDir temp;
    const fs::path& dir = temp.path();
    const std::string exe = std::string(SNOWHAUL_HELPER_DIR) + "/records_crash_child";

    std::int64_t saved = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int rounds = 0;
    for (; rounds < 60 && Clock::now() < deadline; ++rounds) {
        const int delay = delay_us(rng);
        SCOPED_TRACE("round " + std::to_string(rounds) + ", killed " + std::to_string(delay) +
                     " us after the first report");
        const test::Round round = test::run_child(exe, dir, std::chrono::microseconds(delay));
        ASSERT_TRUE(round.failure.empty()) << round.failure;
        // A child that had lost the file would start again at 1; after a round that found 57, the
        // next must report 58 first.
        EXPECT_EQ(round.first, saved + 1);

        snow::Log log;
        const records::RecordsBook book = records::RecordsBook::load(dir, log);
        for (const auto& line : log.lines())
            ADD_FAILURE() << "logged: " << line.text;
        const records::LevelRecord* first = book.entry(0);
        ASSERT_NE(first, nullptr);
        const std::int64_t n = first->steps;
        // The kill may fall after a save but before its report, so with 57 reported, 58 is right
        // too.
        ASSERT_TRUE(n == round.last || n == round.last + 1)
            << "reported " << round.last << " as saved, found " << n;
        // Every level from the same moment.
        for (int level = 0; level < records::levels; ++level) {
            const records::LevelRecord* r = book.entry(level);
            ASSERT_NE(r, nullptr) << level;
            // With n at 57, level 3 must hold 60 steps and "level-3-57.replay", so levels from two
            // different saves cannot pass.
            EXPECT_EQ(r->steps, n + level);
            EXPECT_EQ(r->replay,
                      "level-" + std::to_string(level) + "-" + std::to_string(n) + ".replay");
        }
        saved = n;
    }
    RecordProperty("rounds", rounds);
}

}  // namespace
