// The overlays the services publish (platform/sdk/overlay.h), drawn over the game and given
// their presses: the desktop knows no service, only the model. The device's screen is
// `screen_height_dp` tall and as wide as the window's shape, so on a 1280x720 window a dp is
// 4/3 of a pixel.
//
// A button presses when the pointer is released over the same button it went down on; a
// press anywhere on a modal overlay (or on a button of any overlay) does not reach the game.
#pragma once

#include <vector>

#include "platform/sdk/overlay.h"

struct ImDrawList;
struct ImFont;

namespace snow::desktop {

class OverlayLayer {
  public:
    static constexpr float screen_height_dp = 540;

    // The services to ask; each may be null.
    void attach(std::vector<overlay::Source*> sources) { sources_ = std::move(sources); }

    // Asks the services for their overlays on a window of that many pixels at device time
    // `wall`. Drawing and input use what the last refresh found.
    void refresh(int width_px, int height_px, double wall);
    const overlay::Stack& stack() const { return stack_; }
    // Window pixels per dp.
    float scale() const { return scale_; }
    // Some overlay takes every input: the game gets none.
    bool modal() const { return stack_.modal(); }

    void draw(ImDrawList& list, ImFont& font) const;

    // Pointer input in window pixels; pointer_down returns true when the overlays took the
    // press (it then reaches nothing below them).
    bool pointer_down(float x, float y);
    void pointer_move(float x, float y);
    void pointer_up(float x, float y);
    // A key pressed (SDL's name for it); true when the overlays took it.
    bool key(const char* name);

  private:
    std::vector<overlay::Source*> sources_;
    overlay::Stack stack_;
    float scale_ = 1;
    overlay::View view_;
    bool pointer_known_ = false;
    float pointer_x_ = 0, pointer_y_ = 0;  // dp
    overlay::Hit pressed_;                 // went down on it; fires if released over it
};

}  // namespace snow::desktop
