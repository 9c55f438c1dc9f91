// Replays that prove themselves, with the real game: a run of level 1 on the autopilot keeps its
// replay and becomes the level's record; `--verify-replay` plays it through and it verifies;
// the same replay edited (a byte of the file, an input, the claimed time, the version, a tape
// cut short) or played on other scene data does not; the record stays across runs against a
// slower run, the level tile shows it, and a damaged records file costs one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay_prover.h"
#include "flow/records.h"
#include "flow/replay_file.h"
#include "game_binary.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/main_thread.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int replay_refused = 7;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Plays `script` headless on the data directory `data`; the run's stderr on failure.
void play(const std::string& script, const fs::path& data, const fs::path& work) {
    const fs::path file = work / "script.scn";
    std::ofstream(file) << script;
    const test::Output r = test::run_binary(
        SNOWHAUL_GAME_BINARY,
        {"--headless", "--script", file.string(), "--data-dir", data.string()}, work);
    ASSERT_EQ(r.code, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
}

const char* level1_on_autopilot = R"(wait-until 6 scene mainscen7
level 0
load GamePlaySnow
wait 1
autopilot on
wait-until 400 active results_panel
wait-until 5 log "[records] level 1: new best"
expect text results_best "NEW BEST!"
)";

class ReplayVerify : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        fs::create_directories(data());
        play(level1_on_autopilot, data(), dir_->path());
        snow::Log log;
        const auto book = records::RecordsBook::load(data(), log);
        ASSERT_NE(book.entry(0), nullptr);
        best_ = new records::LevelRecord(*book.entry(0));
    }
    static void TearDownTestSuite() {
        delete best_;
        delete dir_;
    }
    static fs::path data() { return dir_->path() / "data"; }
    static fs::path best_file() { return data() / "replays" / best_->replay; }

    test::Output verify(const fs::path& file, const fs::path& game_data = SNOWHAUL_DATA_DIR) {
        return test::run_binary(
            SNOWHAUL_GAME_BINARY,
            {"--verify-replay", file.string(), "--game-data", game_data.string()}, dir_->path());
    }
    // The best run's replay, changed by `edit`, in a file of its own.
    fs::path edited(const std::string& name, const std::function<void(replay::Replay&)>& edit) {
        std::string error;
        auto r = replay::load(best_file(), &error);
        EXPECT_TRUE(r) << error;
        edit(*r);
        fs::path out = dir_->path() / name;
        std::ofstream(out, std::ios::binary) << replay::encode(*r);
        return out;
    }

    static test::TempDir* dir_;
    static records::LevelRecord* best_;
};
test::TempDir* ReplayVerify::dir_ = nullptr;
records::LevelRecord* ReplayVerify::best_ = nullptr;

TEST_F(ReplayVerify, TheRecordedRunVerifies) {
    const test::Output r = verify(best_file());
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "level 1: " + records::clock_text(best_->seconds) +
                         ", finished; the replay verifies\n");
    EXPECT_EQ(best_->medal, records::Medal::silver);  // the autopilot alone gets no gold
}

TEST_F(ReplayVerify, AnEditedReplayDoesNotVerify) {
    std::string bytes = slurp(best_file());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    const fs::path flipped = dir_->path() / "flipped.replay";
    std::ofstream(flipped, std::ios::binary) << bytes;
    auto change_input = [](replay::Replay& r) {
        // The throttle let go of for a tenth of the run, from a third of the way in.
        snow::InputTape tape;
        tape.start = r.tape.start;
        snow::InputTape::Reader in(r.tape);
        snow::TapeFrame f;
        const std::uint64_t from = r.tape.frames() / 3, to = from + r.tape.frames() / 10;
        while (in.next(&f)) {
            if (in.read() > from && in.read() <= to) f.throttle = 0;
            tape.add(f);
        }
        r.tape = std::move(tape);
    };
    auto cut_short = [](replay::Replay& r) {
        snow::InputTape tape;
        tape.start = r.tape.start;
        snow::InputTape::Reader in(r.tape);
        snow::TapeFrame f;
        while (in.next(&f) && in.read() < r.tape.frames() / 2)
            tape.add(f);
        r.tape = std::move(tape);
    };
    const struct {
        fs::path file;
        std::string says;
    } cases[] = {
        {flipped, "damaged"},
        {edited("input.replay", change_input), "does not verify: its inputs"},
        {edited("time.replay",
                [](replay::Replay& r) {
                    r.result.steps += 50;
                    r.result.seconds += 1;
                }),
         "does not verify: its inputs make " + records::clock_text(best_->seconds) + ", not"},
        {edited("poses.replay", [](replay::Replay& r) { r.result.poses[3].x += 100; }),
         "does not verify: its inputs drive another way"},
        {edited("version.replay", [](replay::Replay& r) { r.game_version = "9.9.9"; }),
         "does not verify: made by snowhaul 9.9.9"},
        {edited("short.replay", cut_short), "does not verify: its inputs do not reach the finish"},
        {dir_->path() / "missing.replay", "missing.replay: "},
    };
    for (const auto& c : cases) {
        const test::Output r = verify(c.file);
        EXPECT_EQ(r.code, replay_refused) << c.file << ": " << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.file << ": " << r.out;
    }
}

TEST_F(ReplayVerify, TheGamesCheckGivesEachReplayTheVerdictOfItsOwnProcess) {
    // The game's check proves every replay of a session in one process, each proof forked from
    // it: a refused proof leaves nothing behind for the next, and each verdict is what
    // --verify-replay says of that file alone.
    const fs::path late = edited("late.replay", [](replay::Replay& r) {
        r.result.steps += 50;
        r.result.seconds += 1;
    });
    const fs::path other =
        edited("version.replay", [](replay::Replay& r) { r.game_version = "x"; });
    const fs::path files[] = {best_file(), late, best_file(), other, best_file()};
    snow::MainThreadQueue queue;
    std::vector<snow::replays::Verdict> got;
    {
        ProcessReplayCheck check(SNOWHAUL_GAME_BINARY, SNOWHAUL_DATA_DIR, data(), true);
        check.attach(queue);
        for (const fs::path& f : files)
            check.check(f, [&](snow::replays::Verdict v) { got.push_back(std::move(v)); });
        queue.drain([](snow::MainThreadQueue::Job& job) { job(); });
    }
    ASSERT_EQ(got.size(), std::size(files));
    for (std::size_t i = 0; i < got.size(); ++i) {
        const test::Output alone = verify(files[i]);
        EXPECT_EQ(got[i].verified, alone.code == 0) << files[i] << ": " << got[i].report;
        EXPECT_EQ(got[i].report + "\n", alone.out) << files[i];
    }
    EXPECT_TRUE(got[4].verified);
}

TEST_F(ReplayVerify, AReplayFromOtherSceneDataDoesNotVerify) {
    // The same game data but for one byte of the gameplay scene.
    const fs::path other = dir_->path() / "other-data";
    fs::create_directories(other / "scenes");
    const fs::path src = SNOWHAUL_DATA_DIR;
    fs::copy_file(src / "build.json", other / "build.json");
    for (const auto& e : fs::directory_iterator(src / "scenes"))
        fs::copy_file(e.path(), other / "scenes" / e.path().filename());
    std::ofstream(other / "scenes" / "GamePlaySnow.json", std::ios::app) << " ";
    const test::Output r = verify(best_file(), other);
    EXPECT_EQ(r.code, replay_refused) << r.out << r.err;
    EXPECT_NE(r.out.find("does not verify: made on other scene data"), std::string::npos) << r.out;
}

TEST_F(ReplayVerify, TheRecordStaysAgainstASlowerRunAndShowsOnItsTile) {
    // The same data directory: another run of the game, four seconds slower off the start.
    const std::string slower = std::string(R"(wait-until 6 scene mainscen7
level 0
load GamePlaySnow
wait 1
autopilot on
wait-until 60 active gameplybtn
autopilot off
drive 0 0 1
wait 4
autopilot on
wait-until 400 active results_panel
expect text results_best ")") + records::clock_text(best_->seconds) +
                               R"("
expect text results_time ")" + records::clock_text(best_->seconds + 4) +
                               R"("
click end_home_button
wait-until 5 scene mainscen7
click play_button
wait-until 10 active career_button
click career_button
wait-until 10 active levlpnl
expect text level_record_1 "SILVER  )" +
                               records::clock_text(best_->seconds) + R"("
expect text level_record_2 ""
)";
    play(slower, data(), dir_->path());
    snow::Log log;
    const auto book = records::RecordsBook::load(data(), log);
    ASSERT_NE(book.entry(0), nullptr);
    EXPECT_EQ(*book.entry(0), *best_);
    EXPECT_TRUE(fs::exists(best_file()));
}

TEST(RecordsFile, ADamagedOneCostsOneLineAndTheRecords) {
    test::TempDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    std::ofstream(data / "records.json") << "{\"version\": 1, \"levels\": {\"1\": ";
    play(R"(wait-until 6 scene mainscen7
click play_button
wait-until 10 active career_button
click career_button
wait-until 10 active levlpnl
expect log "records.json: not valid JSON (byte 32); the records start empty, kept as "
expect text level_record_1 ""
)",
         data, dir.path());
    EXPECT_FALSE(fs::exists(data / "records.json"));
    int kept = 0;
    for (const auto& e : fs::directory_iterator(data))
        kept += e.path().filename().string().starts_with("records.json.corrupt-");
    EXPECT_EQ(kept, 1);
}

}  // namespace
