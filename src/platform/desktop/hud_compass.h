// The HUD's compass (a Compass in its screen rectangle): a round dial with an arrow turned
// towards where it points, straight up being straight ahead of the view.
#pragma once

struct ImDrawList;

namespace snow {
class Compass;
}

namespace snow::desktop {

// The rectangle in window pixels; `scale` the UI's (reference to window pixels).
void draw_compass(ImDrawList& list, const Compass& compass, float x0, float y0, float x1, float y1,
                  float scale);

}  // namespace snow::desktop
