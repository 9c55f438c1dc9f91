// How the reference screen of the UI (build.json's ui_reference, e.g. 1920x1080) maps onto the
// window: scaled to fit, centred, the same scale on both axes.
#pragma once

namespace snow::desktop {

struct Viewport {
    float x = 0, y = 0;  // the reference screen's top left corner, in window pixels
    float scale = 1;     // window pixels per reference pixel
    float ref_width = 1920, ref_height = 1080;
    int width = 0, height = 0;  // the window's drawable size in pixels

    static Viewport fit(int width, int height, float ref_width, float ref_height) {
        Viewport v;
        v.width = width;
        v.height = height;
        v.ref_width = ref_width;
        v.ref_height = ref_height;
        float sx = static_cast<float>(width) / ref_width;
        float sy = static_cast<float>(height) / ref_height;
        v.scale = sx < sy ? sx : sy;
        v.x = (static_cast<float>(width) - ref_width * v.scale) * 0.5f;
        v.y = (static_cast<float>(height) - ref_height * v.scale) * 0.5f;
        return v;
    }
    float to_window_x(float rx) const { return x + rx * scale; }
    float to_window_y(float ry) const { return y + ry * scale; }
    float to_ref_x(float wx) const { return (wx - x) / scale; }
    float to_ref_y(float wy) const { return (wy - y) / scale; }
};

}  // namespace snow::desktop
