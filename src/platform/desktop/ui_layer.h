// The scene's UI drawn with Dear ImGui over the 3D view in one style: panels as rounded
// rectangles (or their sprite), buttons with a lip, a hover and a pressed look, icons from the
// UI font's icon set, texts (light ones with a shadow), sliders; laid out on the reference
// screen and scaled to the window. A button that an action or a key presses shows that key
// (or the controller's button, after a controller's input) as a key cap, unless the last
// input was a finger. UI under a TouchOnly shows only while the touch controls do. Pointer
// presses go through the UI model's hit testing, so whatever is drawn on top (a lock over a
// level button) takes the press; a press on a slider drags it.
//
// Draw order is the order hit_test looks in: the loaded scenes in turn, each scene's objects
// parents before children, siblings in order, later on top.
//
// A button presses when the pointer is released over the same button it went down on (moving
// off before letting go cancels); the press is traced as "click", like snow::click. A slider
// takes its press at once: its Button bindings run on the way down (as snow::slide has it) and
// its value follows the pointer until it is released.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/handle.h"
#include "platform/desktop/ui_sprites.h"
#include "platform/scene/ui.h"

struct ImDrawList;
struct ImFont;

namespace snow {
class Engine;
}

namespace snow::desktop {

struct Viewport;

class UiLayer {
  public:
    // Every active UI object of the loaded scenes, in draw order. `font` may be null (ImGui's
    // current font); text sizes are the scene's font sizes times the viewport's scale.
    void draw(Engine& engine, ImDrawList& list, const Viewport& vp, ImFont* font);

    // Pointer input in window pixels. Returns true when the UI took the press: something that
    // takes presses (a raycast target, a button, a slider) is under the pointer.
    bool pointer_down(Engine& engine, const Viewport& vp, float x, float y);
    // Also called without a press held, for the hover tint.
    void pointer_move(Engine& engine, const Viewport& vp, float x, float y);
    void pointer_up(Engine& engine, const Viewport& vp, float x, float y);

  private:
    struct Box {
        float x0, y0, x1, y1;
        float w() const { return x1 - x0; }
        float h() const { return y1 - y0; }
        float cx() const { return (x0 + x1) * 0.5f; }
        float cy() const { return (y0 + y1) * 0.5f; }
    };
    UiSprites sprites_;
    std::vector<std::pair<std::string, Box>> hints_;  // drawn last, over the buttons
    Ref<Button> pressed_;   // went down on it; presses if released over it
    Ref<Slider> dragging_;  // follows the pointer until released
    bool pointer_known_ = false;
    float pointer_x_ = 0, pointer_y_ = 0;  // last pointer position, reference pixels
};

}  // namespace snow::desktop
