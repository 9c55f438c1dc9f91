// The route on the road: the chevrons of each RouteMarks seen this frame (route_mesh.h), lying
// on the ground in their colour, blended over the terrain and the tracks.
#pragma once

#include <vector>

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"

namespace snow {
class RouteMarks;
}

namespace snow::desktop {

class RoutePass {
  public:
    RoutePass();
    void clear() { seen_.clear(); }
    void add(const RouteMarks& marks) { seen_.push_back(&marks); }
    // Blended into the picture's colour (its alpha stays) with a depth offset, so that coarser
    // terrain farther off does not swallow them; tested against the depth, not written to it.
    void draw(const View& view, FrameCounts& counts);

  private:
    std::vector<const RouteMarks*> seen_;
    std::vector<float> vertices_;
    gl::Program program_;
    Lighting light_;
    GLint color_;
    gl::VertexArray vao_;
    gl::Buffer vbo_;
};

}  // namespace snow::desktop
