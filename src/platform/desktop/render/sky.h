// The sky pass: a gradient up to the zenith, the sun with its glow and two ranges of
// mountains, worked out into a panorama once per sun position and read back behind the world.
#pragma once

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"

namespace snow::desktop {

class SkyPass {
  public:
    SkyPass();
    // Makes the panorama again when the sun has moved since it was made.
    void bake_for(const Vec3& to_sun);
    // Where the picture is still at the far plane (after the world); reads the depth.
    void draw(const View& view, FrameCounts& counts) const;

  private:
    void bake(const Vec3& to_sun);

    gl::Program sky_, bake_;
    GLint forward_, right_, up_, panorama_uniform_;
    GLint sun_dir_, sun_color_, fog_color_, zenith_;
    gl::VertexArray empty_;
    gl::Texture panorama_;
    Vec3 panorama_sun_{0, -2, 0};  // the sun it was made for
};

}  // namespace snow::desktop
