// The game in its real window when the driver refuses the renderer's shaders: the renderer
// starts at the second frame, fails there, and the game ends with the window's exit code
// and one line, instead of an exception out of the frame. Runs only with
// SNOWHAUL_DESKTOP_TESTS=1 and a display (CI runs it under Xvfb).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/exit_codes.h"
#include "app/scenario.h"
#include "app/session.h"
#include "app/window.h"
#include "game_binary.h"
#include "platform/desktop/renderer.h"
#include "temp_dir.h"

namespace {

bool wanted() {
    const char* on = std::getenv("SNOWHAUL_DESKTOP_TESTS");
    return on && std::string(on) == "1" && std::getenv("DISPLAY");
}

TEST(DesktopWindow, ARendererThatCannotStartEndsTheGame) {
    if (!wanted()) GTEST_SKIP() << "set SNOWHAUL_DESKTOP_TESTS=1, with a display";
    test::TempDir dir;
    SessionOptions options;
    options.game_data = SNOWHAUL_DATA_DIR;
    options.data_dir = dir / "data";
    options.log_to_stderr = false;
    options.desktop = true;
    options.open_window = open_window;
    options.window.vsync = false;
    std::string error;
    int code = 0;
    auto session = Session::open(options, &error, &code);
    ASSERT_TRUE(session) << error;
    std::vector<std::string> errors;
    session->log().add_sink([&](snow::LogLevel level, std::string_view msg) {
        if (level == snow::LogLevel::error) errors.emplace_back(msg);
    });
    snow::desktop::Renderer::refuse_shaders_for_tests(true);
    const Script script =
        parse_script("wait 1\n", "s.scn", session->types(), session->engine().build());
    const RunResult r = run_script(*session, script, 60);
    snow::desktop::Renderer::refuse_shaders_for_tests(false);
    EXPECT_EQ(r.exit_code, exit_code::no_window) << r.failure;
    EXPECT_EQ(r.failure,
              "s.scn:1: the window cannot show the game: renderer: shader does not compile: "
              "refused for the test");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "[desktop] renderer: shader does not compile: refused for the test");
}

// Without a sound card the game says so in one line; ALSA's own lines about each card it
// looked for stay out of the player's terminal.
TEST(DesktopWindow, NoSoundCardIsOneLine) {
    if (!wanted()) GTEST_SKIP() << "set SNOWHAUL_DESKTOP_TESTS=1, with a display";
    test::TempDir dir;
    std::ofstream(dir / "s.scn") << "wait 0.5\n";
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    auto r = test::run_game(
        {"--script", (dir / "s.scn").string(), "--data-dir", (dir / "data").string()}, dir.path());
    if (old) {
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
    ASSERT_EQ(r.code, 0) << r.err;
    if (r.err.find("no sound") == std::string::npos) GTEST_SKIP() << "this machine has sound";
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
}

}  // namespace
