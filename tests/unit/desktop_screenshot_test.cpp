// The game in its real window, on a virtual display: a script clicks from the splash into
// level 1 and takes screenshots, and the pictures show what a player would see there. Runs only
// with SNOWHAUL_DESKTOP_TESTS=1 and a display (CI runs it under Xvfb with Mesa's software
// renderer), so a developer's own desktop and window manager never get in its way.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game_binary.h"
#include "platform/desktop/viewport.h"
#include "temp_dir.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool load(const std::filesystem::path& file) {
        int n = 0;
        unsigned char* data = stbi_load(file.c_str(), &width, &height, &n, 3);
        if (!data) return false;
        rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
        stbi_image_free(data);
        return true;
    }
    const unsigned char* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    // How many distinct colours (to 4 bits a channel) a rectangle holds: 1 for a flat fill.
    std::size_t colours(int x0, int y0, int x1, int y1) const {
        std::vector<bool> seen(4096);
        std::size_t n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = at(x, y);
                int key = (p[0] >> 4) << 8 | (p[1] >> 4) << 4 | (p[2] >> 4);
                if (!seen[key]) seen[key] = true, ++n;
            }
        return n;
    }
    // The contrast (WCAG's, 1 to 21) of light text with what is behind it in a rectangle: its
    // brightest pixels (the letters' cores) against the median (the backing, or the scene
    // where there is none).
    double text_contrast(int x0, int y0, int x1, int y1) const {
        std::vector<double> lum;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = at(x, y);
                auto lin = [](unsigned char c) {
                    const double v = c / 255.0;
                    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                lum.push_back(0.2126 * lin(p[0]) + 0.7152 * lin(p[1]) + 0.0722 * lin(p[2]));
            }
        if (lum.empty()) return 0;
        std::sort(lum.begin(), lum.end());
        const double text = lum[lum.size() * 98 / 100];
        const double back = lum[lum.size() / 2];
        return (text + 0.05) / (back + 0.05);
    }
    // The median colour of a rectangle, by brightness: the backing, not the snowflakes or the
    // letters over it.
    std::array<int, 3> median(int x0, int y0, int x1, int y1) const {
        std::vector<std::array<int, 3>> all;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = at(x, y);
                all.push_back({p[0], p[1], p[2]});
            }
        if (all.empty()) return {0, 0, 0};
        auto mid = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
        std::nth_element(all.begin(), mid, all.end(), [](const auto& a, const auto& b) {
            return a[0] + a[1] + a[2] < b[0] + b[1] + b[2];
        });
        return *mid;
    }
    // The share of a rectangle's pixels within `tol` of a colour.
    double share(int x0, int y0, int x1, int y1, int r, int g, int b, int tol = 12) const {
        std::size_t hit = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all) {
                const unsigned char* p = at(x, y);
                hit += std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol &&
                       std::abs(p[2] - b) <= tol;
            }
        return all ? static_cast<double>(hit) / static_cast<double>(all) : 0;
    }
};

class DesktopScreenshots : public ::testing::Test {
  protected:
    static bool wanted() {
        const char* on = std::getenv("SNOWHAUL_DESKTOP_TESTS");
        return on && std::string(on) == "1" && std::getenv("DISPLAY");
    }
    static void SetUpTestSuite() {
        if (!wanted()) return;
        dir_ = new test::TempDir;
        auto r =
            test::run_game({"--script", std::string(SNOWHAUL_DESKTOP_SCENARIO_DIR) + "/level1.scn",
                            "--data-dir", (dir_->path() / "data").string(), "--screenshot-dir",
                            (dir_->path() / "shots").string()},
                           dir_->path());
        code_ = r.code;
        err_ = r.err;
    }
    static void TearDownTestSuite() { delete dir_; }
    void SetUp() override {
        if (!wanted()) GTEST_SKIP() << "set SNOWHAUL_DESKTOP_TESTS=1, with a display";
        ASSERT_EQ(code_, 0) << err_;
    }
    Picture shot(const std::string& name) {
        Picture p;
        EXPECT_TRUE(p.load(dir_->path() / "shots" / (name + ".png"))) << name;
        return p;
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline int code_ = -1;
    static inline std::string err_;
};

TEST_F(DesktopScreenshots, EveryStopIsDrawn) {
    for (const char* name : {"splash", "menu", "interstitial", "levels", "intro", "driving"}) {
        SCOPED_TRACE(name);
        Picture p = shot(name);
        ASSERT_EQ(p.width, 1280);
        ASSERT_EQ(p.height, 720);
        EXPECT_GT(p.colours(0, 0, p.width, p.height), 8u) << "not a blank picture";
    }
}

TEST_F(DesktopScreenshots, TheDriveShowsTheSkyTheRoadAndTheHudsText) {
    // What the chase view must show, in rectangles of the reference screen clear of the HUD: the
    // sky's light blue at the top, the road's grey under the truck (darker than the snow beside
    // it), and the speed in light letters on its dark backing. A 3D view that is not drawn
    // (black, or the clear colour) fails the first two, a HUD without its font the third.
    Picture p = shot("driving");
    auto vp = snow::desktop::Viewport::fit(p.width, p.height, 1920, 1080);
    auto window = [&](float x0, float y0, float x1, float y1) {
        return std::array<int, 4>{
            static_cast<int>(vp.to_window_x(x0)), static_cast<int>(vp.to_window_y(y0)),
            static_cast<int>(vp.to_window_x(x1)), static_cast<int>(vp.to_window_y(y1))};
    };
    auto median = [&](std::array<int, 4> r) { return p.median(r[0], r[1], r[2], r[3]); };
    auto brightness = [](std::array<int, 3> c) { return (c[0] + c[1] + c[2]) / 3; };
    auto spread = [](std::array<int, 3> c) {
        return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
    };

    // Between the level label and the minimap, above the hills.
    const std::array<int, 3> sky = median(window(1290, 10, 1460, 90));
    EXPECT_GE(sky[2] - sky[0], 35)
        << "the sky is blue: " << sky[0] << "," << sky[1] << "," << sky[2];
    EXPECT_GT(brightness(sky), 130) << "and light";
    EXPECT_LT(brightness(sky), 235) << "not white";

    const std::array<int, 3> road = median(window(900, 870, 1020, 940));
    const std::array<int, 3> snow = median(window(225, 840, 480, 960));
    EXPECT_LE(spread(road), 25) << "the road is grey: " << road[0] << "," << road[1] << ","
                                << road[2];
    EXPECT_GT(brightness(road), 100) << "lit";
    EXPECT_GT(brightness(snow) - brightness(road), 35) << "and darker than the snow beside it";

    const std::array<int, 4> speed = window(840, 965, 1080, 1043);
    const double letters = p.share(speed[0], speed[1], speed[2], speed[3], 255, 255, 255, 30);
    EXPECT_GT(letters, 0.03) << "the speed's letters";
    EXPECT_LT(letters, 0.5) << "letters, not a white box";
    EXPECT_LT(brightness(median(speed)), 100) << "on its dark backing";
}

TEST_F(DesktopScreenshots, TheLevelLabelIsWritten) {
    // "Level : 1", white, in its rectangle at the top centre of the reference screen.
    Picture p = shot("driving");
    auto vp = snow::desktop::Viewport::fit(p.width, p.height, 1920, 1080);
    const int x0 = static_cast<int>(vp.to_window_x(960 - 260)),
              x1 = static_cast<int>(vp.to_window_x(960 + 260));
    const int y0 = static_cast<int>(vp.to_window_y(54 - 35)),
              y1 = static_cast<int>(vp.to_window_y(54 + 35));
    const double white = p.share(x0, y0, x1, y1, 255, 255, 255, 30);
    EXPECT_GT(white, 0.02) << "the label's letters";
    EXPECT_LT(white, 0.6) << "letters, not a white box";
}

TEST_F(DesktopScreenshots, TheHudsTextsKeepTheirContrastOverTheSnow) {
    // Each text's rectangle on the reference screen (tools/gameplay_desktop.py's desktop_hud,
    // tools/gen_gameplay.py's add_guide): the level label and the objective step on their backing
    // at the top, the speed and the time driven at the bottom.
    const struct {
        const char* what;
        float x0, y0, x1, y1;
    } texts[] = {{"level label", 700, 25, 1220, 81},
                 {"objective step", 700, 86, 1220, 138},
                 {"speed", 840, 965, 1080, 1043},
                 {"time driven", 1130, 975, 1288, 1033}};
    Picture p = shot("driving");
    auto vp = snow::desktop::Viewport::fit(p.width, p.height, 1920, 1080);
    for (const auto& t : texts) {
        const double ratio = p.text_contrast(
            static_cast<int>(vp.to_window_x(t.x0)), static_cast<int>(vp.to_window_y(t.y0)),
            static_cast<int>(vp.to_window_x(t.x1)), static_cast<int>(vp.to_window_y(t.y1)));
        std::printf("[contrast] %s: %.1f:1\n", t.what, ratio);
        EXPECT_GE(ratio, 4.5) << t.what;
    }
}

TEST_F(DesktopScreenshots, TheRouteLiesOnTheRoadInEveryView) {
    // The chevrons' cyan (blended over the road: little red, much green and blue) below the
    // horizon, in the chase, cab and high views; snow, road and sky have none of it.
    for (const char* name : {"driving", "driving_cab", "driving_high"}) {
        SCOPED_TRACE(name);
        Picture p = shot(name);
        std::size_t cyan = 0, all = 0;
        for (int y = p.height / 3; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x, ++all) {
                const unsigned char* c = p.at(x, y);
                cyan += c[2] > c[0] + 70 && c[1] > c[0] + 60;
            }
        EXPECT_GT(static_cast<double>(cyan) / static_cast<double>(all), 0.002);
    }
}

TEST_F(DesktopScreenshots, TheSandboxBannersShowInTheirSlots) {
    // A standard banner is 320x50 dp; the window is 540 dp tall, so 427x67 pixels here.
    const int w = 320 * 720 / 540, h = 50 * 720 / 540;
    Picture menu = shot("menu");
    EXPECT_GT(menu.share(4, 4, w - 4, h - 4, 250, 250, 245), 0.5) << "top left";
    EXPECT_GT(menu.share(1280 - w + 4, 4, 1276, h - 4, 250, 250, 245), 0.5) << "top right";
    // The level keeps the top-left one and takes the top-right one down.
    Picture level = shot("driving");
    EXPECT_GT(level.share(4, 4, w - 4, h - 4, 250, 250, 245), 0.5) << "top left";
    EXPECT_LT(level.share(1280 - w + 4, 4, 1276, h - 4, 250, 250, 245), 0.2) << "top right";
    // A full-screen ad covers everything: its backdrop beside the creative's picture (the middle
    // 70% of the width), no banner over it.
    Picture ad = shot("interstitial");
    EXPECT_GT(ad.share(0, 200, 180, 520, 24, 36, 56), 0.8) << "left";
    EXPECT_GT(ad.share(1100, 200, 1280, 520, 24, 36, 56), 0.8) << "right";
    EXPECT_LT(ad.share(4, 4, w - 4, h - 4, 250, 250, 245), 0.05) << "the banner is under it";
}

}  // namespace
