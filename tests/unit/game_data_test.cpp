// Where the game finds its own files (build.json, scenes/): a place the player names is the only
// one tried, else the build tree beside the binary, a moved install, then the configured path;
// a failed lookup names every place, and a copied binary fails with exit 5 instead of starting.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "app/build_config.h"
#include "app/cli.h"
#include "app/exit_codes.h"
#include "app/game_data.h"
#include "app/session.h"
#include "app/window.h"
#include "game_binary.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The places of one lookup, each a directory under a temporary root.
class GameDataLookupTest : public ::testing::Test {
  protected:
    // Every place the tests look in lies under this directory, so the lookups never depend on what
    // is installed on the machine.
    test::TempDir root;
    // Turns the short names used in the tables into paths. "beside" and "moved" share the prefix
    // "pfx" because both are found from the binary's directory: pfx/bin/data directly, and
    // pfx/share/snowhaul by way of ../share/snowhaul.
    fs::path dir_of(const std::string& name) const {
        if (name == "option") return root / "option";
        if (name == "env") return root / "env";
        if (name == "beside") return root / "pfx" / "bin" / "data";
        if (name == "moved") return root / "pfx" / "share" / "snowhaul";
        if (name == "installed") return root / "usr" / "share" / "snowhaul";
        // ADD_FAILURE marks the test as failed but does not leave the function, so a path still
        // has to be returned.
        ADD_FAILURE() << "no place " << name;
        return {};
    }
    // The lookup asks only whether build.json is there, so an empty JSON object is enough.
    void hold_game_data(const std::string& name) {
        fs::create_directories(dir_of(name));
        std::ofstream(dir_of(name) / "build.json") << "{}";
    }
    // The option and the environment are filled in only when asked for. Otherwise they keep their
    // default, which the lookup takes as not given.
    GameDataPlaces places(bool option, bool env) const {
        GameDataPlaces p;
        if (option) p.option = dir_of("option");
        if (env) p.env = dir_of("env");
        p.exe_dir = root / "pfx" / "bin";
        p.from_binary = "../share/snowhaul";
        p.installed = dir_of("installed");
        return p;
    }
};

TEST_F(GameDataLookupTest, TakesTheFirstPlaceThatHoldsABuildJson) {
    struct Case {
        const char* what;
        bool option, env;
        std::set<std::string> holding;
        const char* found;  // "" when none
        // The places expected to have been tried, in order. The list ends with the place that was
        // found, so {"beside", "moved"} means the configured path was not reached.
        std::vector<std::string> looked;
        // What the player used to name the place, or "" when the game searched by itself.
        const char* named_by;
    };
    const std::vector<Case> cases = {
        {"the build tree first",
         false,
         false,
         {"beside", "moved", "installed"},
         "beside",
         {"beside"},
         ""},
        {"a moved install", false, false, {"moved", "installed"}, "moved", {"beside", "moved"}, ""},
        {"the configured path last",
         false,
         false,
         {"installed"},
         "installed",
         {"beside", "moved", "installed"},
         ""},
        {"nowhere", false, false, {}, "", {"beside", "moved", "installed"}, ""},
        {"--game-data wins",
         true,
         true,
         {"option", "env", "beside", "installed"},
         "option",
         {"option"},
         "--game-data"},
        {"--game-data without data is not passed over",
         true,
         false,
         {"env", "beside", "moved", "installed"},
         "",
         {"option"},
         "--game-data"},
        {"the environment",
         false,
         true,
         {"env", "beside", "installed"},
         "env",
         {"env"},
         "SNOWHAUL_DATA_DIR"},
        {"the environment without data is not passed over",
         false,
         true,
         {"beside", "moved", "installed"},
         "",
         {"env"},
         "SNOWHAUL_DATA_DIR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // All rows share one root, so what an earlier row created has to go first. "pfx" covers
        // both "beside" and "moved", and "usr" covers "installed". The error code overload keeps
        // remove_all from throwing.
        for (const char* n : {"option", "env", "pfx", "usr"})
            fs::remove_all(root / n, ec);
        for (const auto& h : c.holding)
            hold_game_data(h);
        const GameDataLookup r = find_game_data(places(c.option, c.env));
        // A row with an empty "found" expects an empty path, the sign that no place held game
        // data.
        EXPECT_EQ(r.dir, *c.found ? dir_of(c.found) : fs::path());
        std::vector<fs::path> want;
        for (const auto& l : c.looked)
            want.push_back(dir_of(l));
        EXPECT_EQ(r.looked, want);
        EXPECT_EQ(r.named_by, c.named_by);
    }
}

TEST_F(GameDataLookupTest, ADirectoryCalledBuildJsonIsNoGameData) {
    // The name exists but is a directory, so a test for existence alone would stop here. The
    // search has to go on to the configured path.
    fs::create_directories(dir_of("beside") / "build.json");
    hold_game_data("installed");
    EXPECT_EQ(find_game_data(places(false, false)).dir, dir_of("installed"));
}

TEST_F(GameDataLookupTest, AnInstallThatWasNotMovedIsTriedOnce) {
    // The binary in the configured prefix: ../share/snowhaul from it is the configured path.
    GameDataPlaces p = places(false, false);
    // From usr/bin, ../share/snowhaul leads to usr/share/snowhaul, which is the same directory as
    // "installed". The list of tried places therefore has two entries and not three.
    p.exe_dir = root / "usr" / "bin";
    const GameDataLookup r = find_game_data(p);
    EXPECT_TRUE(r.dir.empty());
    EXPECT_EQ(r.looked,
              (std::vector<fs::path>{root / "usr" / "bin" / "data", dir_of("installed")}));
}

TEST(GameDataMessage, NamesEveryPlaceInOneLine) {
    struct Case {
        GameDataLookup lookup;
        const char* want;
    };
    // Places are joined by commas with "or" before the last one, so two places have no comma. A
    // place the player named is followed by its source in brackets.
    const std::vector<Case> cases = {
        {{{}, {"/a/data", "/a/share/snowhaul", "/usr/share/snowhaul"}, ""},
         "no game data (build.json) in /a/data, /a/share/snowhaul or /usr/share/snowhaul"},
        {{{}, {"/a/data", "/usr/share/snowhaul"}, ""},
         "no game data (build.json) in /a/data or /usr/share/snowhaul"},
        {{{}, {"/mine"}, "SNOWHAUL_DATA_DIR"},
         "no game data (build.json) in /mine (from SNOWHAUL_DATA_DIR)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(missing_game_data_message(c.lookup), c.want);
}

TEST(GameDataCommandLine, TakesTheRenderScaleAsAutoOrAShareOfTheWindow) {
    std::string error;
    const struct {
        const char* value;
        // 0 stands for "auto". It cannot be confused with a given number, because "0" itself is
        // refused below.
        float scale;
    } good[] = {{"auto", 0}, {"1", 1}, {"0.8", 0.8f}, {"0.7", 0.7f}};
    for (const auto& g : good) {
        auto cl = parse_command_line({"--render-scale", g.value}, &error);
        ASSERT_TRUE(cl) << g.value << ": " << error;
        EXPECT_FLOAT_EQ(cl->render_scale, g.scale) << g.value;
    }
    // Leaving the option out means the same as "auto".
    EXPECT_EQ(parse_command_line({}, &error)->render_scale, 0);
    // Covers values just outside the range, a number with text after it, "auto" in the wrong case,
    // and an empty value. "nan" needs care in a range check, because every ordering comparison
    // with it is false.
    for (const char* bad : {"0.5", "1.5", "0", "-1", "nan", "0.8x", "Auto", ""}) {
        EXPECT_FALSE(parse_command_line({"--render-scale", bad}, &error)) << bad;
        EXPECT_EQ(error,
                  std::string("--render-scale takes auto or a number from 0.7 to 1, not \"") + bad +
                      "\"");
    }
}

TEST(GameDataCommandLine, TakesADirectoryAndTheVersionFlag) {
    std::string error;
    auto cl = parse_command_line({"--game-data", "some/dir", "--version"}, &error);
    ASSERT_TRUE(cl) << error;
    EXPECT_EQ(cl->game_data, "some/dir");
    EXPECT_TRUE(cl->version);
    // The last row shows that a following option is not swallowed as the directory's name:
    // "--headless" after "--game-data" counts as a missing value.
    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--game-data"}, "--game-data needs a value"},
             {{"--game-data", ""}, "--game-data needs a directory"},
             {{"--game-data", "--headless"}, "--game-data needs a value"}}) {
        EXPECT_FALSE(parse_command_line(args, &error));
        EXPECT_EQ(error, message);
    }
}

// Game data that others may change (the directory, its scenes/ or build.json writable by
// all) could send the game anywhere, its store link included: the run says so once, naming it.
TEST(GameDataFiles, GameDataOthersMayChangeIsNamedOnce) {
    struct Case {
        const char* what;
        const char* writable;  // made writable by all; "" for none
    };
    const std::vector<Case> cases = {
        {"none", ""},
        {"the directory", "."},
        {"its scenes", "scenes"},
        {"build.json", "build.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        // The modes are set with chmod after each thing is created, so the umask of whoever runs
        // the tests cannot change the starting point: nothing writable by others.
        fs::create_directories(dir / "scenes");
        ::chmod((dir / "scenes").c_str(), 0755);
        std::ofstream(dir / "build.json")
            << R"({"scenes": ["splash"], "settings": {"consent_region": "other"}})";
        ::chmod((dir / "build.json").c_str(), 0644);
        // For the directory itself this joins "." to the path, and normalising leaves a trailing
        // slash, which is taken off again before the message is compared.
        const fs::path writable = (dir.path() / c.writable).lexically_normal();
        if (*c.writable) {
            ::chmod(writable.c_str(), fs::is_directory(writable) ? 0777 : 0666);
        }
        SessionOptions options;
        options.game_data = dir.path();
        options.data_dir = dir / "data";
        options.log_to_stderr = false;
        std::string error;
        int code = 0;
        auto session = Session::open(options, &error, &code);
        ASSERT_TRUE(session) << error;
        std::vector<std::string> said;
        // Picks out only the lines with this warning, since the session may log other things while
        // opening.
        for (const auto& line : session->log().lines())
            if (line.text.find("writable by") != std::string::npos) said.push_back(line.text);
        if (!*c.writable) {
            // The message after << is evaluated only if the expectation fails, so said[0] is not
            // read when the list is empty.
            EXPECT_TRUE(said.empty()) << said[0];
            continue;
        }
        // An ASSERT, because said[0] is read below and must exist.
        ASSERT_EQ(said.size(), 1u);
        std::string name = writable.string();
        if (name.ends_with('/')) name.pop_back();
        EXPECT_EQ(said[0], "[game data] " + name +
                               ": writable by other users, who can change what the game loads "
                               "and the pages it opens");
    }
}

// A copy of the game binary outside the build tree, as a player who copied it would have.
class CopiedBinary : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, so the directory has to come before
    // the two paths built from it.
    test::TempDir dir;
    fs::path exe = dir / "elsewhere" / "snowhaul";
    fs::path script = dir / "s.scn";
    void SetUp() override {
        fs::create_directories(exe.parent_path());
        // Only the binary is copied, with neither game data nor the window module beside it. The
        // tests below depend on that.
        fs::copy_file(SNOWHAUL_GAME_BINARY, exe);
        std::ofstream(script) << "wait 0.5\nexpect scene splash\n";
    }
    test::Output run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        env.push_back("SNOWHAUL_DATA_DIR");  // whatever the developer's shell has
        return test::run_binary(exe, args, dir.path(), env);
    }
    // "player" is not created here, so a test can tell from its existence whether the game wrote
    // anything.
    std::vector<std::string> play() const {
        return {"--headless", "--script", script.string(), "--data-dir", (dir / "player").string()};
    }
};

TEST_F(CopiedBinary, WithNoDataAnywhereExitsFiveNamingWhereItLooked) {
    std::error_code ec;
    // With the game installed, the copy would find its data at the configured path and start, so
    // the case cannot be tested there.
    if (fs::is_regular_file(fs::path(build_config::installed_game_data) / "build.json", ec)) {
        GTEST_SKIP() << "the game is installed on this machine, in "
                     << build_config::installed_game_data;
    }
    const auto r = run(play());
    // Written as a number, unlike the other checks, so that the test notices if the constant's
    // value changes.
    EXPECT_EQ(r.code, 5);
    // The places in the order they are tried: beside the binary, relative to the binary, and the
    // configured path. The second is normalised because the message shows it without "..".
    const std::string want =
        "snowhaul: no game data (build.json) in " + (dir / "elsewhere" / "data").string() + ", " +
        (dir / "elsewhere" / build_config::game_data_from_binary).lexically_normal().string() +
        " or " + build_config::installed_game_data + "\n";
    EXPECT_EQ(r.err, want);
    EXPECT_FALSE(fs::exists(dir / "player")) << "nothing is written before the data is found";
}

TEST_F(CopiedBinary, PlaysTheDataItIsPointedAt) {
    auto by_option = play();
    // Outside quotes, SNOWHAUL_DATA_DIR is a compile-time path to the real game data. In quotes,
    // as in the second run, it is the name of the environment variable.
    by_option.insert(by_option.end(), {"--game-data", SNOWHAUL_DATA_DIR});
    const auto r1 = run(by_option);
    EXPECT_EQ(r1.code, 0) << r1.err;
    const auto r2 = run(play(), {std::string("SNOWHAUL_DATA_DIR=") + SNOWHAUL_DATA_DIR});
    EXPECT_EQ(r2.code, 0) << r2.err;
}

// The window is a module beside the binary (or where it is installed); a copy without it still
// plays headless, and asked for a window says where it looked, in one line.
TEST_F(CopiedBinary, WithoutItsWindowModuleSaysWhereItLookedAndPlaysHeadless) {
    std::error_code ec;
    const fs::path installed = fs::path(build_config::installed_modules) / window_module_name;
    if (fs::exists(installed, ec)) GTEST_SKIP() << "the game is installed here, in " << installed;
    // Names the game data explicitly, so that missing data cannot be the reason the run fails.
    // Leaving out --headless is what asks for a window.
    const std::vector<std::string> windowed = {"--script",    script.string(),
                                               "--game-data", SNOWHAUL_DATA_DIR,
                                               "--data-dir",  (dir / "player").string()};
    const auto r = run(windowed);
    EXPECT_EQ(r.code, exit_code::no_window) << r.err;
    // A build without window support has no module to look for, so only the exit code, checked
    // just before, applies to it.
    if (r.err.find(no_window_in_build) != std::string::npos) GTEST_SKIP() << "a headless build";
    const std::string want =
        "no window module (snowhaul-window.so) in " +
        (dir / "elsewhere" / window_module_name).string() + ", " +
        (dir / "elsewhere" / build_config::modules_from_binary / window_module_name)
            .lexically_normal()
            .string() +
        ", " + installed.string() + " (--headless plays without a window)\n";
    // Only the end is compared, which leaves room for whatever the game prints in front. Counting
    // the newlines then makes sure that all of it is a single line.
    EXPECT_TRUE(r.err.ends_with(want)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    auto headless = windowed;
    // The same arguments with --headless added, so the missing module is shown to matter only when
    // a window is wanted.
    headless.insert(headless.begin(), "--headless");
    const auto h = run(headless);
    EXPECT_EQ(h.code, 0) << h.err;
}

TEST_F(CopiedBinary, PrintsTheVersionWithoutGameData) {
    // No script, data directory or game data is given, and the copy has none beside it, so the
    // version has to be printed before any lookup can fail.
    const auto r = run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("snowhaul ") + build_config::version + "\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace
