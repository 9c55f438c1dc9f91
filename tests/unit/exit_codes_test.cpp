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
#include "app/scenario.h"
#include "app/session.h"
#include "app/window.h"
#include "child_process.h"
#include "game_binary.h"
#include "platform/core/files.h"
#include "platform/headless/headless_backend.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each row sets up one state of the data directory in a fresh temporary directory, runs the game
// against it and checks both the exit code and the text on stderr. Several rows share
// exit_code::data_dir, so the text is what shows that the refusal came from the state the row
// prepared.
TEST(ExitCodes, TheDataDirectoryInUseOrUnusable) {
    struct Case {
        const char* what;
        // Prepares `tmp` and returns the --data-dir to give.
        std::function<std::string(const fs::path& tmp)> make;
        int code;
        const char* says;
    };
    // Declared outside the table because the first row's callback has to leave the lock held after
    // it returns. A local inside the callback would be destroyed before the game is run.
    std::optional<snow::DataDirLock> held;
    const std::vector<Case> cases = {
        {"another game holds it",
         [&](const fs::path& tmp) {
             std::string why;
             // The lock is taken by the test process itself, so the game run below meets a
             // directory that another process holds.
             held = snow::DataDirLock::acquire(tmp / "data", &why);
             return (tmp / "data").string();
         },
         exit_code::locked, "another Snowhaul is already running"},
        {"the lock file is a directory",
         [](const fs::path& tmp) {
             // Creates "data" as well as a directory under the lock file's own name, so the name
             // exists but cannot be opened as a regular file.
             fs::create_directories(tmp / "data" / "snowhaul.lock");
             return (tmp / "data").string();
         },
         exit_code::data_dir, "snowhaul.lock: not a regular file"},
        {"the lock file is a pipe",
         [](const fs::path& tmp) {
             // mkfifo does not create parent directories, so "data" has to exist first. Opening a
             // pipe only for reading or only for writing normally waits for the other end, so this
             // row also covers a lock file that could leave the game hanging.
             fs::create_directories(tmp / "data");
             ::mkfifo((tmp / "data" / "snowhaul.lock").c_str(), 0644);
             return (tmp / "data").string();
         },
         exit_code::data_dir, "snowhaul.lock: not a regular file"},
        {"a file where the directory should be",
         [](const fs::path& tmp) {
             // The file takes the very name passed as --data-dir, so no directory of that name can
             // be created.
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
        // Must come before the run: it puts the directory into the row's state and returns the
        // path to pass, which for the last row lies outside the temporary directory.
        const std::string data = c.make(dir.path());
        // The unnamed stream is closed at the end of the statement, so the script is complete on
        // disk before the game reads it.
        std::ofstream(dir / "s.scn") << "wait 1\n";
        auto r = test::run_game(
            {"--headless", "--script", (dir / "s.scn").string(), "--data-dir", data}, dir.path());
        EXPECT_EQ(r.code, c.code) << r.err;
        // Searched for rather than compared whole, because the messages can contain the temporary
        // directory's path, which differs from run to run.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Drops the first row's lock before its directory goes away and before the next row
        // starts. For the other rows it does nothing.
        held.reset();
    }
}

// Stands for a directory nothing can be made in, which root's permissions do not show: a file
// that is there opens, for writing too; one that would be made is refused.
int nothing_made(const fs::path& path, int flags) {
    std::error_code ec;
    // Returns an errno value, with 0 letting the open go ahead. Opening the existing snowhaul.lock
    // with O_CREAT gives 0, a new name with O_CREAT gives EACCES, and any open without O_CREAT
    // gives 0. symlink_status does not follow links, so a dangling link counts as present.
    return (flags & O_CREAT) && !fs::exists(fs::symlink_status(path, ec)) ? EACCES : 0;
}

// The lock file of an earlier run opens even when nothing can be written beside it (a read-only
// directory or file system): that is found out at the start, not by losing the run's progress.
TEST(ExitCodes, ADataDirectoryThatCannotBeWrittenIsRefusedAtTheStart) {
    test::TempDir dir;
    // Valid game data, so that the data directory is the only thing left to refuse.
    std::ofstream(dir / "build.json")
        << R"({"scenes": ["splash"], "settings": {"consent_region": "other"}})";
    const fs::path data = dir / "data";
    fs::create_directories(data);
    { std::ofstream lock(data / "snowhaul.lock"); }
    SessionOptions options;
    options.game_data = dir.path();
    options.data_dir = data;
    options.log_to_stderr = false;
    std::string error;
    int code = 0;
    // The fault is in force only around Session::open and is cleared before any check, so a failed
    // expectation cannot leave it set for later tests.
    snow::set_open_fault(&nothing_made);
    auto session = Session::open(options, &error, &code);
    snow::set_open_fault(nullptr);
    EXPECT_FALSE(session);
    EXPECT_EQ(code, exit_code::data_dir);
    // "Permission denied" is the system's text for the EACCES that nothing_made returns.
    EXPECT_EQ(error, "cannot write in data directory " + data.string() + ": Permission denied");
    // EXPECT_FALSE does not stop the test, so if a session did open it is closed here, before the
    // directory is listed.
    session.reset();
    // Compares the whole listing, so a file left over from trying out the directory would show up
    // as a second entry.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(data), {}),
              std::vector<fs::path>{data / "snowhaul.lock"})
        << "nothing left behind";

    // The same with real permissions, the game run as an ordinary user: the directory is
    // root's, the lock file anyone's.
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((data / "snowhaul.lock").c_str(), 0666);
    // This directory goes to the game's run, so it is opened to everyone, while "data" keeps its
    // owner and mode. The chmod is separate because the umask limits the mode that
    // create_directories gives.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    ::chmod(out.c_str(), 0777);
    std::ofstream(dir / "s.scn") << "wait 1\n";
    // The result comes back as a number: 0 when all is as expected, 1 for a wrong exit code, 2
    // when the message is missing.
    const int child = test::in_child(
        [&] {
            auto r = test::run_game(
                {"--headless", "--script", (dir / "s.scn").string(), "--data-dir", data.string()},
                out);
            // Printed before the checks, so the game's own words are in the test output whichever
            // number is returned.
            std::fprintf(stderr, "%s", r.err.c_str());
            if (r.code != exit_code::data_dir) return 1;
            if (r.err.find("cannot write in data directory " + data.string() +
                           ": Permission denied") == std::string::npos)
                return 2;
            return 0;
        },
        /*as_ordinary_user=*/true);
    // Has to precede the comparison with 0, otherwise a machine that cannot switch users would
    // report a failure instead of a skip. The checks with the injected fault have already run by
    // then.
    if (child == test::cannot_drop_root) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(child, 0);
}

// Sets (or, with null, unsets) environment variables for the life of the object.
class ScopedEnv {
  public:
    // Names in one list must differ. A name given twice would have its first new value saved as
    // the old one, and the destructor, which goes through the list in order, would leave that
    // value behind.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            // Copied into a string at once, because the pointer from getenv may not survive the
            // setenv below. nullopt records "was not set", which is different from being set to an
            // empty string.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // A copy would restore the variables when it was destroyed, while the original was still meant
    // to be in force.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ExitCodes, NoWindow) {
    struct Case {
        const char* what;
        // Null unsets the variable for the run, through ScopedEnv.
        const char* driver;  // SDL_VIDEODRIVER
        const char* display;
        const char* says;
    };
    for (const Case& c : {
             // DISPLAY has a value here, so the driver's name is what is wrong and not a missing
             // variable.
             Case{"a video driver that does not exist", "no-such-driver", ":0", "no display"},
             // SDL would fall back on its offscreen driver: a game nobody sees.
             Case{"no display at all", nullptr, nullptr,
                  "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
         }) {
        SCOPED_TRACE(c.what);
        // WAYLAND_DISPLAY is unset in both rows, so the desktop session of whoever runs the tests
        // cannot provide a window. The object lives to the end of the iteration and so covers the
        // run.
        ScopedEnv env{
            {"SDL_VIDEODRIVER", c.driver}, {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", nullptr}};
        test::TempDir dir;
        std::ofstream(dir / "s.scn") << "wait 1\n";
        auto r = test::run_game(
            {"--script", (dir / "s.scn").string(), "--data-dir", (dir / "data").string()},
            dir.path(), SNOWHAUL_GAME_BINARY, 20);
        EXPECT_EQ(r.code, exit_code::no_window) << r.err;
        EXPECT_NE(r.err.find("--headless plays without a window"), std::string::npos) << r.err;
        // A build without window support gives its own reason, so the row's text is required only
        // when that reason is absent. The exit code and the hint about --headless are required
        // either way.
        if (r.err.find("this build has no window") == std::string::npos) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
}

// A window that opens and then cannot draw (its renderer refused by the driver at the second
// frame, when the renderer starts): the game ends with the window's exit code and one line.
class WindowThatCannotDraw final : public Window {
  public:
    snow::Backend& backend() override { return backend_; }
    void attach(snow::sandbox::AdNetwork*, snow::sandbox::ConsentService*) override {}
    void set_on_away(std::function<void(bool)>) override {}
    void poll(snow::Engine&, double) override {}
    // Draws nothing and only counts. failure() works from this count.
    void present(snow::Engine&, double) override { ++presents; }
    bool screenshot(snow::Engine&, double, const std::filesystem::path&) override { return false; }
    void show_error(const std::string&) override {}
    bool closed() const override { return false; }
    // An empty string means no failure. After the first present the count is 1 and the result is
    // still empty; after the second it is 2 and the message appears.
    std::string failure() const override {
        return presents >= 2 ? "renderer: shader does not compile: GLSL 3.30 is not supported" : "";
    }
    // Static because the session owns the window and the test has no pointer to it. The count
    // therefore outlives each window and must be set to 0 before a run.
    static inline int presents = 0;

  private:
    snow::HeadlessBackend backend_;
};

TEST(ExitCodes, AWindowThatCannotDrawEndsTheGame) {
    WindowThatCannotDraw::presents = 0;
    test::TempDir dir;
    SessionOptions options;
    options.game_data = SNOWHAUL_DATA_DIR;
    options.data_dir = dir / "data";
    options.log_to_stderr = false;
    options.desktop = true;
    // Takes the place of opening a real window, so the test needs no display.
    options.open_window = [](const WindowOptions&, snow::Log&, std::string*) {
        return std::unique_ptr<Window>(std::make_unique<WindowThatCannotDraw>());
    };
    std::string error;
    int code = 0;
    auto session = Session::open(options, &error, &code);
    ASSERT_TRUE(session) << error;
    std::vector<std::string> errors;
    // Added after the session has opened, so only errors logged from here on are collected. The
    // view is copied into a string because it need not stay valid after the call.
    session->log().add_sink([&](snow::LogLevel level, std::string_view msg) {
        if (level == snow::LogLevel::error) errors.emplace_back(msg);
    });
    const Script script =
        parse_script("wait 2\n", "s.scn", session->types(), session->engine().build());
    const RunResult r = run_script(*session, script, 60);
    EXPECT_EQ(r.exit_code, exit_code::no_window);
    EXPECT_EQ(r.failure,
              "s.scn:1: the window cannot show the game: renderer: shader does not compile: GLSL "
              "3.30 is not supported");
    EXPECT_EQ(WindowThatCannotDraw::presents, 2) << "drew on after the failure";
    // Comparing with a list of one also proves that the error is logged once, not again for each
    // later step.
    EXPECT_EQ(errors, std::vector<std::string>{"[desktop] renderer: shader does not compile: GLSL "
                                               "3.30 is not supported"});
    EXPECT_TRUE(session->engine().quit_requested());
}

TEST(ExitCodes, GameDataThatCannotBeUsed) {
    const std::string good = R"({"scenes": ["splash"], "settings": {"consent_region": "other"}})";
    struct Case {
        const char* what;
        // Receives the path of build.json itself, so a row can put a file there, a directory, or
        // nothing at all.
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
        // A number as C reads it is not enough: hexadecimal, spaces around it.
        {"a consent latency in hexadecimal",
         [](const fs::path& f) {
             std::ofstream(f) << R"({"scenes": ["splash"], "settings": {"consent_region": )"
                                 R"("other", "consent_update_seconds": "0x10"}})";
         },
         "build.json: settings.consent_update_seconds: expected 0 to 60 seconds, found \"0x10\""},
        {"a consent latency with a space",
         [](const fs::path& f) {
             std::ofstream(f) << R"({"scenes": ["splash"], "settings": {"consent_region": )"
                                 R"("other", "consent_update_seconds": " 0.2"}})";
         },
         "settings.consent_update_seconds: expected 0 to 60 seconds, found \" 0.2\""},
        // The menu scaled to nothing.
        {"a reference screen next to no size",
         [](const fs::path& f) {
             // 1e-40 is above zero, so a check for positive sizes alone would let it through. The
             // accepted range starts at 100.
             std::ofstream(f) << R"({"scenes": ["splash"], "ui_reference": [1e-40, 1e-40]})";
         },
         "build.json: /ui_reference: expected [width, height], each from 100 to 10000 pixels"},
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
    // The counterpart to the rows above: with the same options and sound contents the session
    // opens, so the refusals come from build.json and not from how the session is set up.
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
