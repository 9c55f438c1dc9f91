// The falling snow: points that drift down through a box around the camera and wrap round it,
// blended over the picture.
#pragma once

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"

namespace snow::desktop {

class SnowPass {
  public:
    static constexpr int most_flakes = 8000;

    SnowPass();
    // `flakes` of them (at most most_flakes), where `seconds` (unscaled) has moved them; reads
    // the depth, leaves it and the picture's alpha as they are.
    void draw(const View& view, double seconds, int flakes, FrameCounts& counts) const;

  private:
    gl::Program program_;
    GLint view_proj_, camera_, time_, box_, pixels_per_metre_;
    gl::VertexArray vao_;
    gl::Buffer seeds_;
};

}  // namespace snow::desktop
