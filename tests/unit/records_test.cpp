// The replay file and the records: a replay reads back as written and any one byte changed is
// refused; records.json parses strictly, a damaged one is set aside with one line and the
// records start empty; a record of another game or scene data does not count; pruning keeps
// the best runs and a few recent ones within the bound; the medals follow the times.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "flow/records.h"
#include "flow/replay_file.h"
#include "platform/core/log.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks the replay format in memory, through encode and decode, and the records both as text,
// through parse, and on disk, through save, load and prune_replays. Two helpers build the data:
// sample_replay fills a whole replay for the format tests, and record makes one level's entry for
// the book tests. The tests that touch the disk work in a TempDir of their own, so they share no
// state and may run in any order.
replay::Replay sample_replay() {
    replay::Replay r;
    r.game_version = "0.1.0";
    r.scene = "GamePlaySnow";
    r.scene_checksum = 0x1234abcd5678ef90ULL;
    // Levels count from 0 in the code and from 1 in file names, so this 2 shows up as "level03"
    // there.
    r.level = 2;
    // The start is compared exactly after the round trip; a value as small as 1e-15 would come
    // back as zero from a form with a few fixed decimals.
    r.tape.start = {123.5, 1e-15, 0.0125, 1, 125};
    // The third field runs through 0, 0.5 and 1, so neighbouring entries differ and a swapped or
    // dropped one shows.
    for (int i = 0; i < 40; ++i)
        r.tape.add({{}, 1.0 / 60, static_cast<float>(i % 3) / 2, -0.5f, 0, false});
    r.result.finished = true;
    // These agree with each other: 20 steps at 50 a second are 0.4 seconds, and the last split
    // falls on step 20.
    r.result.steps = 20;
    r.result.seconds = 0.4;
    r.result.distance = 12.5f;
    r.result.off_road = 0.06;
    r.result.knocks = 1;
    r.result.belt_at_start = true;
    r.result.coins = 300;
    r.result.splits = {{"checkpoint", 7}, {"complet", 20}};
    for (int i = 0; i < 5; ++i)
        r.result.poses.push_back(replay::GhostPose::of(
            {-720.5f + static_cast<float>(i), 3.25f, -860.0f + 2.0f * static_cast<float>(i)},
            snow::Quat::euler({0, 40.0f + static_cast<float>(i), 1})));
    return r;
}

TEST(ReplayFile, AReplayReadsBackAsWritten) {
    const replay::Replay r = sample_replay();
    const std::string bytes = replay::encode(r);
    std::string error;
    const auto back = replay::decode(bytes, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->game_version, r.game_version);
    EXPECT_EQ(back->scene, r.scene);
    EXPECT_EQ(back->scene_checksum, r.scene_checksum);
    EXPECT_EQ(back->level, r.level);
    EXPECT_EQ(back->tape.start, r.tape.start);
    EXPECT_EQ(back->tape.bytes(), r.tape.bytes());
    EXPECT_TRUE(back->result == r.result);
    // The name tells the level and the time, and differs with the bytes.
    EXPECT_EQ(replay::file_name(r, bytes).rfind("level03-0m00.40s-", 0), 0u);
}

TEST(ReplayFile, AnyOneByteChangedIsRefused) {
    const std::string bytes = replay::encode(sample_replay());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string edited = bytes;
        // Flipping a bit makes the byte differ whatever it was; writing a fixed value could leave
        // some bytes as they are and test nothing there.
        edited[i] = static_cast<char>(edited[i] ^ 0x10);
        std::string error;
        EXPECT_FALSE(replay::decode(edited, &error)) << "byte " << i << " of " << bytes.size();
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(replay::decode(bytes.substr(0, bytes.size() - 1), &error));
    // This call comes last because the next line reads the reason it leaves in error.
    EXPECT_FALSE(replay::decode("", &error));
    EXPECT_EQ(error, "not a replay");
}

TEST(ReplayFile, APoseKeepsTheTruckToACentimetre) {
    const snow::Vec3 at{-512.347f, 12.004f, 833.991f};
    const snow::Quat turn = snow::Quat::euler({3, 217, -2});
    const replay::GhostPose p = replay::GhostPose::of(at, turn);
    // Rounding to a centimetre is off by at most 0.005; the rest of the 0.006 is room for float
    // error at coordinates in the hundreds.
    EXPECT_NEAR(p.position().x, at.x, 0.006f);
    EXPECT_NEAR(p.position().z, at.z, 0.006f);
    EXPECT_TRUE(p.rotation().near(turn, 1e-3f));
}

TEST(Medals, TheTimeGivesTheMedal) {
    const records::MedalTimes t{60, 70, 90};
    // A time equal to the gold or silver limit still earns that medal: 60 is gold, and 60.02, one
    // step of 0.02 seconds later, is silver.
    const struct {
        double seconds;
        records::Medal medal;
    } cases[] = {{59.98, records::Medal::gold},   {60, records::Medal::gold},
                 {60.02, records::Medal::silver}, {70, records::Medal::silver},
                 {89, records::Medal::bronze},    {90.5, records::Medal::none}};
    for (const auto& c : cases)
        EXPECT_EQ(records::medal_for(c.seconds, t), c.medal) << c.seconds;
    EXPECT_EQ(records::clock_text(30.644), "30.64");
    EXPECT_EQ(records::clock_text(98.78), "1:38.78");
    // The time is rounded to hundredths before it is split into minutes and seconds; the other
    // order would give "59:60.00". Minutes run on past 59 with no hours field.
    EXPECT_EQ(records::clock_text(3599.999), "60:00.00");
}

// Steps are derived from the seconds at 50 a second and cut to a whole number, so 30 gives 1500.
// The game version "0.1.0" and the checksum 42 are fixed, and the calls to best and beats have to
// pass the same two to match.
records::LevelRecord record(double seconds, const std::string& file) {
    return {
        seconds, static_cast<std::uint32_t>(seconds * 50), records::Medal::silver, file, "0.1.0",
        42};
}

TEST(Records, TheBookReadsBackAsWritten) {
    test::TempDir dir;
    records::RecordsBook book;
    book.set(0, record(30.64, "level01-a.replay"));
    book.set(9, record(269.7, "level10-b.replay"));
    // save returns the text of its error, so an empty string means success.
    ASSERT_EQ(book.save(dir.path()), "");
    snow::Log log;
    const auto back = records::RecordsBook::load(dir.path(), log);
    EXPECT_EQ(log.lines().size(), 0u);
    // Both entries are dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(back.entry(0) && back.entry(9));
    EXPECT_EQ(*back.entry(0), record(30.64, "level01-a.replay"));
    EXPECT_EQ(*back.entry(9), record(269.7, "level10-b.replay"));
    EXPECT_EQ(back.entry(1), nullptr);
    // Another game's or another scene's record proves nothing here.
    EXPECT_NE(back.best(0, "0.1.0", 42), nullptr);
    EXPECT_EQ(back.best(0, "0.2.0", 42), nullptr);
    EXPECT_EQ(back.best(0, "0.1.0", 43), nullptr);
    // Only a shorter time beats a record, so an equal 30.64 does not. Under version "0.2.0" the
    // stored record does not count, and even 99 seconds wins.
    EXPECT_TRUE(back.beats(0, 30.6, "0.1.0", 42));
    EXPECT_FALSE(back.beats(0, 30.64, "0.1.0", 42));
    EXPECT_TRUE(back.beats(0, 99, "0.2.0", 42));
}

TEST(Records, WhatIsNotARecordsFileIsRefused) {
    const std::string good = R"({"version": 1, "levels": {"1": {"seconds": 30.64, "steps": 1532,
        "medal": "silver", "replay": "level01-a.replay", "game": "0.1.0",
        "scene": "e9911a34605093e7"}}})";
    std::string error;
    ASSERT_TRUE(records::RecordsBook::parse(good, &error)) << error;
    // Only the first match is replaced, and from has to occur in good: otherwise find gives npos
    // and replace throws std::out_of_range, so a mistyped case cannot pass unnoticed.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Each case made by with differs from the accepted text in one place, so the error has to name
    // that place. A level has one spelling, which rules out "01" as well as "11"; a replay name
    // may not lead out of the directory; and the 200 brackets must stop at a depth limit.
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "not valid JSON"},
        {"[]", "expected an object"},
        {with("\"version\": 1", "\"version\": 2"), "/version: 2"},
        {with("\"1\":", "\"11\":"), "/levels/11: expected a level"},
        {with("\"1\":", "\"01\":"), "/levels/01: expected a level"},
        {with("30.64", "-1"), "/levels/1: seconds"},
        {with("\"silver\"", "\"platinum\""), "/levels/1: medal"},
        {with("level01-a.replay", "../prefs.json"), "/levels/1: replay"},
        {with("e9911a34605093e7", "E9101FE30AB42232"), "/levels/1: scene"},
        {with("\"steps\": 1532,", ""), "/levels/1: no \"steps\""},
        {with("\"steps\"", "\"extra\": 1, \"steps\""), "/levels/1: unknown field \"extra\""},
        {std::string(200, '['), "nested too deeply"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(records::RecordsBook::parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
}

TEST(Records, ADamagedFileIsSetAsideWithOneLine) {
    test::TempDir dir;
    // The temporary stream closes at the end of this statement, so the cut-off text is on disk
    // before load reads it.
    std::ofstream(dir / "records.json") << R"({"version": 1, "levels": {"1": {"seconds": )";
    snow::Log log;
    const auto book = records::RecordsBook::load(dir.path(), log);
    EXPECT_EQ(book.entry(0), nullptr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, snow::LogLevel::error);
    EXPECT_NE(lines[0].text.find("records.json: not valid JSON"), std::string::npos);
    EXPECT_NE(lines[0].text.find("kept as records.json.corrupt-"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "records.json"));
    int kept = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        kept += e.path().filename().string().starts_with("records.json.corrupt-");
    EXPECT_EQ(kept, 1);
    // The next record goes into a new file.
    records::RecordsBook fresh = book;
    fresh.set(0, record(30.64, "level01-a.replay"));
    EXPECT_EQ(fresh.save(dir.path()), "");
    snow::Log again;
    // The set-aside file is still in the directory, and this load must not report it a second
    // time.
    EXPECT_NE(records::RecordsBook::load(dir.path(), again).entry(0), nullptr);
    EXPECT_EQ(again.lines().size(), 0u);
}

TEST(Records, PruningKeepsTheBestRunsAndAFewRecentOnes) {
    test::TempDir dir;
    auto write = [&](const std::string& name, std::size_t size) {
        std::ofstream(dir / name) << std::string(size, 'x');
        // Distinct times: the file system's clock may be coarse.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    };
    records::RecordsBook book;
    // Written first, the best run is the oldest file here, so only its place in the book can save
    // it from pruning.
    write("level01-best.replay", 1000);
    book.set(0, record(30, "level01-best.replay"));
    for (int i = 0; i < 6; ++i)
        write("level02-run" + std::to_string(i) + ".replay", 1000);
    write("notes.txt", 10);
    // Three recent runs stay besides the best one, which does not use up a place: of run0 to run5,
    // the older three go.
    const auto removed = records::prune_replays(dir.path(), book);
    EXPECT_EQ(removed.size(), 3u);
    EXPECT_TRUE(fs::exists(dir / "level01-best.replay"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(fs::exists(dir / ("level02-run" + std::to_string(i) + ".replay"))) << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE(fs::exists(dir / ("level02-run" + std::to_string(i) + ".replay"))) << i;
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));

    // Past the bound, recent runs go too (oldest first); the best ones never do.
    write("level03-big.replay", records::replays_bound);
    // The big file is now the newest, which makes run3 the fourth and too many by count alone. It
    // also fills the bound by itself, so with the best run's 1000 bytes the total stays over until
    // run4, run5 and the big file are gone too.
    records::prune_replays(dir.path(), book);
    EXPECT_TRUE(fs::exists(dir / "level01-best.replay"));
    EXPECT_FALSE(fs::exists(dir / "level02-run3.replay"));
    EXPECT_FALSE(fs::exists(dir / "level02-run5.replay"));
    EXPECT_FALSE(fs::exists(dir / "level03-big.replay"));
}

}  // namespace
