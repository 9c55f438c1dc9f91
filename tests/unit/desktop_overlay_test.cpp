// The desktop's overlay layer without a window: it asks the services for their overlays on the
// window's screen in dp, presses a button when the pointer is released over the one it went
// down on, keeps presses from the game as the model says, and draws a button's hover tint.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_overlay_source.h"
#include "platform/desktop/overlay_layer.h"

namespace {

using snow::desktop::OverlayLayer;
using snow::overlay::Overlay;
using snow::overlay::View;

using Fake = test::FakeOverlaySource;

// On a 1280x720 window a dp is 4/3 of a pixel.
constexpr float px(float dp) {
    // The window's 720 pixels of height stand for 540 dp. Boxes are given in dp but the layer
    // takes pointer positions in pixels, so 130 dp goes in as 173.3.
    return dp * 720.0f / 540.0f;
}

// Covers 100 to 160 dp across and 100 to 140 down; the pointer cases below are chosen around those
// edges. Fill and hover share no colour, so drawn vertices can be told apart by colour alone.
snow::overlay::Button ok_button() {
    snow::overlay::Button b;
    b.box = {100, 100, 60, 40};
    b.action = "ok";
    b.key = "Escape";
    b.fill = {10, 20, 30, 255};
    b.hover = {200, 210, 220, 255};
    b.label = "OK";
    return b;
}

TEST(DesktopOverlays, AButtonPressesOnReleaseOverItAndTheGameGetsWhatNoOverlayTakes) {
    Fake ad;
    ad.shows.items = {ok_button()};
    OverlayLayer layer;
    // The null entry checks that the layer skips an absent source and still reaches the next one.
    layer.attach({nullptr, &ad});
    layer.refresh(1280, 720, 7.5);
    // Fatal on failure, because the next lines dereference it.
    ASSERT_TRUE(ad.asked);
    EXPECT_FLOAT_EQ(ad.asked->width, 960);
    EXPECT_FLOAT_EQ(ad.asked->height, 540);
    EXPECT_EQ(ad.asked->wall, 7.5);

    struct Case {
        const char* what;
        float down_x, down_y, up_x, up_y;  // dp
        bool taken;
        bool fires;
    } cases[] = {
        {"down and up on it", 130, 120, 130, 120, true, true},
        {"moved within it", 101, 101, 159, 139, true, true},
        {"moved off before letting go", 130, 120, 170, 120, true, false},
        {"beside it: the game's", 170, 120, 130, 120, false, false},
    };
    // The last two cases mirror each other: x = 170 is 10 dp past the right edge. Pressing inside
    // and releasing there is taken but fires nothing; pressing there and releasing inside is
    // neither taken nor fired.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ad.acted.clear();
        EXPECT_EQ(layer.pointer_down(px(c.down_x), px(c.down_y)), c.taken);
        layer.pointer_move(px(c.up_x), px(c.up_y));
        layer.pointer_up(px(c.up_x), px(c.up_y));
        EXPECT_EQ(ad.acted.size(), c.fires ? 1u : 0u);
    }
    EXPECT_FALSE(layer.modal());
    // The key matches the button's own, so its action fires without the pointer.
    EXPECT_TRUE(layer.key("Escape"));
    EXPECT_EQ(ad.acted, std::vector<std::string>{"ok"});
    EXPECT_FALSE(layer.key("Return")) << "the game's";

    // Modal: every press and key stays with the overlay; only its button fires.
    ad.shows.modal = true;
    layer.refresh(1280, 720, 8);
    EXPECT_TRUE(layer.modal());
    ad.acted.clear();
    // This point is outside the button, so only the modal flag can make the layer take it.
    EXPECT_TRUE(layer.pointer_down(px(500), px(400)));
    layer.pointer_up(px(500), px(400));
    EXPECT_TRUE(layer.key("Return"));
    EXPECT_TRUE(ad.acted.empty());

    // What no longer shows takes nothing.
    ad.shows = {};
    layer.refresh(1280, 720, 9);
    // The same spot pressed the button earlier.
    EXPECT_FALSE(layer.pointer_down(px(130), px(120)));
    EXPECT_FALSE(layer.modal());
}

TEST(DesktopOverlays, ACreativesPartsAreDrawnAndTheButtonUnderThePointerIsTinted) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // NewFrame needs a built font atlas, and no renderer backend is here to build one; the pixels
    // themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    Fake ad;
    using snow::overlay::Rect;
    using snow::overlay::RectKind;
    using snow::overlay::Text;
    ad.shows.items = {
        Rect{RectKind::panel, {80, 80, 300, 200}, {250, 250, 245, 255}},
        Rect{RectKind::image, {90, 90, 100, 100}, {120, 140, 160, 255}},
        Text{"A headline that wraps onto a second line",
             {200, 90, 170, 60},
             snow::overlay::text_size::headline,
             {30, 30, 30, 255}},
        Rect{RectKind::badge, {90, 200, 50, 16}, {240, 200, 40, 255}},
        ok_button(),
    };
    OverlayLayer layer;
    layer.attach({&ad});
    layer.refresh(1280, 720, 0);
    // Runs one whole ImGui frame per call and counts the vertices of exactly this colour. NewFrame
    // empties the foreground list, so counts don't add up between calls.
    auto colours = [&](ImU32 colour) {
        ImGui::NewFrame();
        ImDrawList& list = *ImGui::GetForegroundDrawList();
        layer.draw(list, *ImGui::GetFont());
        int n = 0;
        for (const ImDrawVert& v : list.VtxBuffer)
            n += v.col == colour;
        ImGui::Render();
        return n;
    };
    const ImU32 fill = IM_COL32(10, 20, 30, 255), hover = IM_COL32(200, 210, 220, 255);
    EXPECT_GT(colours(IM_COL32(120, 140, 160, 255)), 0) << "the image area";
    EXPECT_GT(colours(IM_COL32(240, 200, 40, 255)), 0) << "the badge";
    EXPECT_GT(colours(IM_COL32(30, 30, 30, 255)), 0) << "the headline";
    EXPECT_GT(colours(fill), 0);
    EXPECT_EQ(colours(hover), 0);
    layer.pointer_move(px(130), px(120));
    // The tint replaces the fill instead of being laid over it, and a move alone brings it on,
    // with no press or refresh.
    EXPECT_EQ(colours(fill), 0);
    EXPECT_GT(colours(hover), 0);
    ImGui::DestroyContext();
}

}  // namespace
