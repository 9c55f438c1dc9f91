// The game in its real window when the driver refuses the renderer's shaders: the renderer
// starts at the second frame, fails there, and the game ends with the window's exit code
// and one line, instead of an exception out of the frame; what the renderer draws of a small
// scene. Runs only with SNOWHAUL_DESKTOP_TESTS=1 and a display (CI runs it under Xvfb).
#include <gtest/gtest.h>

#include <cstdint>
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
#include "platform/desktop/window.h"
#include "support.h"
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

// A box a metre and a half over a plane, seen from straight above with the sun from the side:
// its shadow darkens the plane beside it (where the shadows' option is on). The shapes'
// casters once read the models' instances and so cast nothing.
TEST(DesktopWindow, AShapeCastsItsShadowOnTheGround) {
    if (!wanted()) GTEST_SKIP() << "set SNOWHAUL_DESKTOP_TESTS=1, with a display";
    snow::desktop::Window window({.width = 320, .height = 240, .vsync = false, .title = "test"});
    test::TestGame game;
    game.show(R"({"scene": "s", "objects": [
        {"name": "eye", "position": [0, 10, 0], "rotation": [90, 0, 0],
         "components": [{"type": "Camera", "field_of_view": 60}]},
        {"name": "ground", "shape": {"kind": "plane", "size": [40, 1, 40], "color": "#d0d0d0"}},
        {"name": "box", "position": [0, 1.5, 0],
         "shape": {"kind": "box", "size": [1, 1, 1], "color": "#d0d0d0"}}]})");
    game.frame();
    auto picture = [&](bool shadows) {
        snow::desktop::Renderer renderer;
        renderer.set_options({.shadows = shadows, .falling_snow = false});
        std::vector<std::uint8_t> rgb;
        int width = 0, height = 0;
        // The renderer starts at the second frame.
        for (int i = 0; i < 2; ++i) {
            renderer.draw(game.engine(), 320, 240, 0);
            rgb = window.read_pixels(&width, &height);
            window.swap();
        }
        EXPECT_EQ(renderer.failure(), "");
        return rgb;
    };
    const auto lit = picture(false), shadowed = picture(true);
    ASSERT_EQ(lit.size(), shadowed.size());
    // Pixels a fifth darker with the shadows than without: the shadow, about 1.5 m² of ground
    // at 21 pixels a metre, some 650 of them.
    int darker = 0;
    for (std::size_t i = 0; i + 2 < lit.size(); i += 3) {
        const int a = lit[i] + lit[i + 1] + lit[i + 2];
        const int b = shadowed[i] + shadowed[i + 1] + shadowed[i + 2];
        darker += b * 5 < a * 4;
    }
    EXPECT_GT(darker, 300) << "pixels in the shadow";
    EXPECT_LT(darker, 2000) << "pixels in the shadow";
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
