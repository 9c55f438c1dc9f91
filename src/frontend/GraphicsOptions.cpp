/*
 * Each button handler changes one stored option and then calls show, so its label is right at once
 * without waiting for the next update. No option is cached in the component: show reads every one
 * from the store and rewrites all the labels, which is how a change made elsewhere reaches the
 * page. The on/off options share flip, while the 3D view's scale steps through its own cycle.
 */
#include "frontend/GraphicsOptions.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/scene/options.h"

void GraphicsOptions::describe(snow::Schema<GraphicsOptions>& s) {
    s.field("window_label", &GraphicsOptions::window_label);
    s.field("scale_label", &GraphicsOptions::scale_label);
    s.field("shadows_label", &GraphicsOptions::shadows_label);
    s.field("snow_label", &GraphicsOptions::snow_label);
    s.field("antialiasing_label", &GraphicsOptions::antialiasing_label);
    s.field("vsync_label", &GraphicsOptions::vsync_label);
    s.field("touch_label", &GraphicsOptions::touch_label);
    s.op("Window", &GraphicsOptions::Window);
    s.op("Scale", &GraphicsOptions::Scale);
    s.op("Shadows", &GraphicsOptions::Shadows);
    s.op("Snow", &GraphicsOptions::Snow);
    s.op("Antialiasing", &GraphicsOptions::Antialiasing);
    s.op("Vsync", &GraphicsOptions::Vsync);
    s.op("TouchControls", &GraphicsOptions::TouchControls);
}

namespace {
void flip(snow::PrefsStore& prefs, const snow::IntSetting& setting) {
    // Any value other than 0 counts as on and goes to 0, so after a flip the store holds exactly 0
    // or 1.
    setting.set(prefs, setting.get(prefs) != 0 ? 0 : 1);
}
std::string on_off(const char* what, bool on) {
    return std::string(what) + (on ? ": ON" : ": OFF");
}
}  // namespace

void GraphicsOptions::start() {
    show();
}

void GraphicsOptions::update() {
    show();
}

void GraphicsOptions::Window() {
    flip(engine().prefs(), snow::options::fullscreen);
    show();
}

void GraphicsOptions::Scale() {
    auto& prefs = engine().prefs();
    // The scale is kept in tenths, with 0 for automatic. A stored value outside the cycle, such as
    // 3, 11 or a negative one, also goes to 0, so one press brings it back into the cycle.
    const std::int32_t now = snow::options::render_scale.get(prefs);
    // 0 (automatic) -> 10 -> 9 -> 8 -> 7 -> 0.
    const std::int32_t next = now == 0 ? 10 : now <= 7 || now > 10 ? 0 : now - 1;
    snow::options::render_scale.set(prefs, next);
    show();
}

void GraphicsOptions::Shadows() {
    flip(engine().prefs(), snow::options::shadows);
    show();
}

void GraphicsOptions::Snow() {
    flip(engine().prefs(), snow::options::falling_snow);
    show();
}

void GraphicsOptions::Antialiasing() {
    flip(engine().prefs(), snow::options::antialiasing);
    show();
}

void GraphicsOptions::Vsync() {
    flip(engine().prefs(), snow::options::vsync);
    show();
}

void GraphicsOptions::TouchControls() {
    flip(engine().prefs(), snow::options::touch_controls);
    show();
}

void GraphicsOptions::show() {
    const auto& prefs = engine().prefs();
    auto put = [](const snow::Ref<snow::Text>& ref, const std::string& words) {
        // Labels are optional, so one that is not set is skipped and the rest are still written.
        if (auto* t = ref.get()) t->set_text(words);
    };
    put(window_label,
        snow::options::fullscreen.get(prefs) == 1 ? "WINDOW: FULLSCREEN" : "WINDOW: WINDOWED");
    // Only 7 to 10 are shown as a percentage, so 9 reads 90%; 0 and any value outside that range
    // read AUTO.
    const std::int32_t tenths = snow::options::render_scale.get(prefs);
    put(scale_label, tenths >= 7 && tenths <= 10 ? "3D VIEW: " + std::to_string(tenths * 10) + "%"
                                                 : std::string("3D VIEW: AUTO"));
    put(shadows_label, on_off("SHADOWS", snow::options::shadows.get(prefs) != 0));
    put(snow_label, on_off("FALLING SNOW", snow::options::falling_snow.get(prefs) != 0));
    put(antialiasing_label, on_off("ANTI-ALIASING", snow::options::antialiasing.get(prefs) != 0));
    put(vsync_label, on_off("VSYNC", snow::options::vsync.get(prefs) != 0));
    put(touch_label, snow::options::touch_controls.get(prefs) == 1
                         ? "ON-SCREEN CONTROLS: ALWAYS"
                         : "ON-SCREEN CONTROLS: ON TOUCH");
}
