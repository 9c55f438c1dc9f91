// Kills a process that keeps saving preferences at random moments; whatever it reported as
// saved must be there afterwards, in a file that reads back whole.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "kill_child.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "temp_dir.h"

namespace snow {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::Round;
using test::run_child;

TEST(PrefsCrash, AKilledWriterLosesNothingItReported) {
    const unsigned seed = test::crash_seed();
    SCOPED_TRACE("SNOWHAUL_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay_us(0, 30000);

    const test::TempDir temp;
    const fs::path& dir = temp.path();
    const std::string exe = std::string(SNOWHAUL_HELPER_DIR) + "/prefs_crash_child";

    // One directory for all rounds: each child starts from what the previous kill left behind.
    std::int64_t saved = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    int rounds = 0;
    for (; rounds < 100 && Clock::now() < deadline; ++rounds) {
        const int delay = delay_us(rng);
        SCOPED_TRACE("round " + std::to_string(rounds) + ", killed " + std::to_string(delay) +
                     " us after the first report");
        const Round round = run_child(exe, dir, std::chrono::microseconds(delay));
        ASSERT_TRUE(round.failure.empty()) << round.failure;
        EXPECT_EQ(round.first, saved + 1);

        Log log;
        PrefsStore store(dir, log);
        for (const auto& line : log.lines())
            ADD_FAILURE() << "logged: " << line.text;
        const std::int32_t n = store.get_int("n");
        ASSERT_TRUE(n == round.last || n == round.last + 1)
            << "reported " << round.last << " as saved, found " << n;
        EXPECT_EQ(store.get_float("half"), static_cast<float>(n) * 0.5f);
        // The child's derived keys: one file, one moment.
        for (int k = 0; k < 64; ++k) {
            const std::string key =
                "pad." + std::to_string(k) + ".keeps-the-file-a-few-kilobytes-long";
            ASSERT_EQ(store.get_int(key, -1), n * 31 + k) << key;
        }

        // The last good copy is whole too, and at most one write behind.
        std::ifstream in(dir / "prefs.json.bak", std::ios::binary);
        if (in) {
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            std::string error;
            const auto bak = parse_prefs(text, &error);
            ASSERT_TRUE(bak) << "prefs.json.bak: " << error;
            EXPECT_EQ(bak->skipped, 0u);
            const auto bak_n = bak->values.find("n");
            ASSERT_NE(bak_n, bak->values.end());
            const auto m = std::get<std::int32_t>(bak_n->second);
            EXPECT_TRUE(m == n || m == n - 1) << "prefs.json.bak holds " << m << ", n is " << n;
        } else {
            EXPECT_LE(n, 1) << "no prefs.json.bak after " << n << " writes";
        }
        saved = n;
    }
    RecordProperty("rounds", rounds);
}

}  // namespace
}  // namespace snow
