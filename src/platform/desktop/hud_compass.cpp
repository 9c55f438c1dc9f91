/*
 * Draws a compass as a filled dial, a pale ring and, while it points somewhere, a notched arrow,
 * all in the given ImGui draw list.
 */
#include "platform/desktop/hud_compass.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "platform/scene/compass.h"

namespace snow::desktop {

namespace {
ImU32 to_u32(const Color& c) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
               std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)));
}
}  // namespace

void draw_compass(ImDrawList& list, const Compass& compass, float x0, float y0, float x1, float y1,
                  float scale) {
    const ImVec2 c((x0 + x1) / 2, (y0 + y1) / 2);
    // Half the shorter side, so the dial stays round and centred in an oblong rectangle.
    const float r = std::min(x1 - x0, y1 - y0) / 2;
    list.AddCircleFilled(c, r, to_u32(compass.background), 40);
    // The line is centred `scale` inside the rim, so its outer edge meets the dial's: with r 50
    // and scale 1 it covers 48 to 50.
    list.AddCircle(c, r - scale, IM_COL32(255, 255, 255, 150), 40, 2 * scale);
    if (!compass.pointing) return;
    // An arrow head with a notch, its tip on the way to go; a dark edge keeps it clear of the
    // snow behind.
    const float a = compass.bearing * 3.14159265f / 180;
    // Screen y grows downwards, hence the minus: bearing 0 gives f = (0, -1), up, and 90 gives (1,
    // 0), right.
    const ImVec2 f(std::sin(a), -std::cos(a)), side(-f.y, f.x);
    auto at = [&](float ahead, float across) {
        return ImVec2(c.x + (f.x * ahead + side.x * across) * r,
                      c.y + (f.y * ahead + side.y * across) * r);
    };
    const ImVec2 tip = at(0.78f, 0), left = at(-0.55f, -0.5f), notch = at(-0.25f, 0),
                 right = at(-0.55f, 0.5f);
    const ImU32 fill = to_u32(compass.color), edge = IM_COL32(29, 53, 87, 255);
    // The notch makes the shape concave, so it is filled as two triangles sharing the tip-to-notch
    // edge.
    list.AddTriangleFilled(tip, notch, left, fill);
    list.AddTriangleFilled(tip, right, notch, fill);
    const ImVec2 outline[] = {tip, right, notch, left};
    list.AddPolyline(outline, 4, edge, ImDrawFlags_Closed, 2 * scale);
}

}  // namespace snow::desktop
