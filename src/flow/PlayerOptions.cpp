/*
 * Restores the saved control scheme, camera view and map orientation when the scene starts, then
 * compares the live state with the saved one in update() and writes the differences. The scheme is
 * read from the engine and the view from the camera, so a change made elsewhere is caught too; the
 * map's orientation is saved in ToggleMap() instead. show() redraws the buttons and the label and
 * saves nothing.
 */
#include "flow/PlayerOptions.h"

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/scene/input.h"

void PlayerOptions::describe(snow::Schema<PlayerOptions>& s) {
    s.field("camera", &PlayerOptions::camera);
    s.field("minimap", &PlayerOptions::minimap);
    s.field("wheel_button", &PlayerOptions::wheel_button);
    s.field("buttons_button", &PlayerOptions::buttons_button);
    s.field("map_label", &PlayerOptions::map_label);
    s.field("selected_color", &PlayerOptions::selected_color);
    s.field("normal_color", &PlayerOptions::normal_color);
    s.op("ToggleMap", &PlayerOptions::ToggleMap);
}

namespace {
// The saved numbers: start() reads the same 1 and 2 back, so the two places must change together.
std::int32_t scheme_value(snow::ControlScheme s) {
    return s == snow::ControlScheme::buttons ? 2 : 1;
}
}  // namespace

void PlayerOptions::start() {
    auto& prefs = engine().prefs();
    switch (saved::control_scheme.get(prefs)) {
        case 1:
            snow::set_control_scheme(engine(), snow::ControlScheme::wheel);
            break;
        case 2:
            snow::set_control_scheme(engine(), snow::ControlScheme::buttons);
            break;
        default:
            break;  // never chosen: the vehicle package's own
    }
    // Taken after the saved scheme is applied, so that update() does not mistake the vehicle
    // package's default for a choice and save it.
    scheme_seen_ = scheme_value(snow::control_scheme(engine()));
    if (auto* cam = camera.get()) cam->set_view(saved::camera_view.get(prefs));
    if (auto* map = minimap.get()) map->north_up = saved::map_north_up.get(prefs) == 1;
    show();
}

void PlayerOptions::update() {
    auto& prefs = engine().prefs();
    // A scheme chosen since the last frame, by whichever button, is saved.
    const std::int32_t scheme = scheme_value(snow::control_scheme(engine()));
    if (scheme != scheme_seen_) {
        scheme_seen_ = scheme;
        saved::control_scheme.set(prefs, scheme);
    }
    if (auto* cam = camera.get(); cam && cam->current_view() != saved::camera_view.get(prefs))
        saved::camera_view.set(prefs, cam->current_view());
    show();
}

void PlayerOptions::ToggleMap() {
    auto& prefs = engine().prefs();
    // A saved value other than 1 counts as turning, so the toggle then gives north up.
    const bool north = saved::map_north_up.get(prefs) != 1;
    saved::map_north_up.set(prefs, north ? 1 : 0);
    if (auto* map = minimap.get()) map->north_up = north;
    show();
}

void PlayerOptions::show() {
    const bool wheel = snow::control_scheme(engine()) == snow::ControlScheme::wheel;
    if (auto* b = wheel_button.get()) b->color = wheel ? selected_color : normal_color;
    if (auto* b = buttons_button.get()) b->color = wheel ? normal_color : selected_color;
    if (auto* t = map_label.get()) {
        const char* words =
            saved::map_north_up.get(engine().prefs()) == 1 ? "MAP: NORTH UP" : "MAP: TURNS";
        // show() runs in each update(), so the text is set only when it differs.
        if (t->text() != words) t->set_text(words);
    }
}
