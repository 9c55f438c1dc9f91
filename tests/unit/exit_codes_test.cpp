// The game's exit codes mean one thing each (src/app/exit_codes.h): another game holding the
// data directory is not the same as a data directory the game cannot use, nor as broken game
// data or a missing window.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/session.h"
#include "child_process.h"
#include "game_binary.h"
#include "platform/core/files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(ExitCodes, TheDataDirectoryInUseOrUnusable) {
    struct Case {
        const char* what;
        // Prepares `tmp` and returns the --data-dir to give.
        std::function<std::string(const fs::path& tmp)> make;
        int code;
        const char* says;
    };
    std::optional<snow::DataDirLock> held;
    const std::vector<Case> cases = {
        {"another game holds it",
         [&](const fs::path& tmp) {
             std::string why;
             held = snow::DataDirLock::acquire(tmp / "data", &why);
             return (tmp / "data").string();
         },
         exit_code::locked, "another Snowhaul is already running"},
        {"the lock file is a directory",
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "data" / "snowhaul.lock");
             return (tmp / "data").string();
         },
         exit_code::data_dir, "snowhaul.lock: not a regular file"},
        {"the lock file is a pipe",
         [](const fs::path& tmp) {
             fs::create_directories(tmp / "data");
             ::mkfifo((tmp / "data" / "snowhaul.lock").c_str(), 0644);
             return (tmp / "data").string();
         },
         exit_code::data_dir, "snowhaul.lock: not a regular file"},
        {"a file where the directory should be",
         [](const fs::path& tmp) {
             std::ofstream(tmp / "data") << "x";
             return (tmp / "data").string();
         },
         exit_code::data_dir, "cannot create data directory"},
        {"/dev/null", [](const fs::path&) { return std::string("/dev/null"); }, exit_code::data_dir,
         "cannot create data directory /dev/null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string data = c.make(dir.path());
        std::ofstream(dir / "s.scn") << "wait 1\n";
        auto r = test::run_game(
            {"--headless", "--script", (dir / "s.scn").string(), "--data-dir", data}, dir.path());
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        held.reset();
    }
}

// Stands for a directory nothing can be made in, which root's permissions do not show: a file
// that is there opens, for writing too; one that would be made is refused.
int nothing_made(const fs::path& path, int flags) {
    std::error_code ec;
    return (flags & O_CREAT) && !fs::exists(fs::symlink_status(path, ec)) ? EACCES : 0;
}

// The lock file of an earlier run opens even when nothing can be written beside it (a read-only
// directory or file system): that is found out at the start, not by losing the run's progress.
TEST(ExitCodes, ADataDirectoryThatCannotBeWrittenIsRefusedAtTheStart) {
    test::TempDir dir;
    std::ofstream(dir / "build.json")
        << R"({"scenes": ["splash"], "settings": {"consent_region": "other"}})";
    const fs::path data = dir / "data";
    fs::create_directories(data);
    std::ofstream(data / "snowhaul.lock");
    SessionOptions options;
    options.game_data = dir.path();
    options.data_dir = data;
    options.log_to_stderr = false;
    std::string error;
    int code = 0;
    snow::set_open_fault(&nothing_made);
    auto session = Session::open(options, &error, &code);
    snow::set_open_fault(nullptr);
    EXPECT_FALSE(session);
    EXPECT_EQ(code, exit_code::data_dir);
    EXPECT_EQ(error, "cannot write in data directory " + data.string() + ": Permission denied");
    session.reset();
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(data), {}),
              std::vector<fs::path>{data / "snowhaul.lock"})
        << "nothing left behind";

    // The same with real permissions, the game run as an ordinary user: the directory is
    // root's, the lock file anyone's.
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((data / "snowhaul.lock").c_str(), 0666);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    ::chmod(out.c_str(), 0777);
    std::ofstream(dir / "s.scn") << "wait 1\n";
    const int child = test::in_child(
        [&] {
            auto r = test::run_game(
                {"--headless", "--script", (dir / "s.scn").string(), "--data-dir", data.string()},
                out);
            std::fprintf(stderr, "%s", r.err.c_str());
            if (r.code != exit_code::data_dir) return 1;
            if (r.err.find("cannot write in data directory " + data.string() +
                           ": Permission denied") == std::string::npos)
                return 2;
            return 0;
        },
        /*as_ordinary_user=*/true);
    if (child == test::cannot_drop_root) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(child, 0);
}

TEST(ExitCodes, NoWindow) {
    // No video driver by that name: the window cannot open, display or not.
    const char* old = std::getenv("SDL_VIDEODRIVER");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    test::TempDir dir;
    std::ofstream(dir / "s.scn") << "wait 1\n";
    auto r = test::run_game(
        {"--script", (dir / "s.scn").string(), "--data-dir", (dir / "data").string()}, dir.path());
    if (saved) {
        ::setenv("SDL_VIDEODRIVER", saved->c_str(), 1);
    } else {
        ::unsetenv("SDL_VIDEODRIVER");
    }
    EXPECT_EQ(r.code, exit_code::no_window) << r.err;
    EXPECT_NE(r.err.find("--headless plays without a window"), std::string::npos) << r.err;
}

TEST(ExitCodes, GameDataThatCannotBeUsed) {
    const std::string good = R"({"scenes": ["splash"], "settings": {"consent_region": "other"}})";
    struct Case {
        const char* what;
        std::function<void(const fs::path& build_json)> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, "build.json: cannot open: No such file or directory"},
        {"a directory", [](const fs::path& f) { fs::create_directory(f); },
         "build.json: not a regular file"},
        {"not JSON", [](const fs::path& f) { std::ofstream(f) << "{"; },
         "build.json: not valid JSON"},
        {"no scenes", [](const fs::path& f) { std::ofstream(f) << R"({"scenes": []})"; },
         "build.json: /scenes: expected a non-empty list of scene names"},
        {"a region of the wrong kind",
         [](const fs::path& f) {
             std::ofstream(f)
                 << R"({"scenes": ["splash"], "settings": {"consent_region": "mars"}})";
         },
         "settings.consent_region: expected \"eea\" or \"other\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        c.make(dir / "build.json");
        SessionOptions options;
        options.game_data = dir.path();
        options.data_dir = dir / "data";
        options.log_to_stderr = false;
        std::string error;
        int code = 0;
        auto session = Session::open(options, &error, &code);
        EXPECT_FALSE(session);
        EXPECT_EQ(code, exit_code::game_data);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // The same directory with a good build.json opens.
    test::TempDir dir;
    std::ofstream(dir / "build.json") << good;
    SessionOptions options;
    options.game_data = dir.path();
    options.data_dir = dir / "data";
    options.log_to_stderr = false;
    std::string error;
    int code = 0;
    EXPECT_TRUE(Session::open(options, &error, &code)) << error;
}

}  // namespace
