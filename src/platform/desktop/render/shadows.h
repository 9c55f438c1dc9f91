// The shadows pass: the sun's view of a square around what the camera frames (frame.h), depth
// only, of the shapes and models near it (their casters), into a shadow map that the lit
// programs read through a comparing, filtered sampler.
#pragma once

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"

namespace snow::desktop {

class ModelPass;
class ShapePass;

class ShadowPass {
  public:
    ShadowPass();
    // False when the driver cannot draw into a depth texture: no shadows then.
    bool available() const { return static_cast<bool>(target_); }
    // Points the view's shadow matrices at its square, snapped to whole texels so the shadows
    // keep still while the camera moves.
    static void aim(View& view);
    // Clears the map and draws the casters into it; with none, the view's shadow strength
    // goes to 0.
    void draw(View& view, ShapePass& shapes, ModelPass& models, FrameCounts& counts) const;
    // Binds the map to the shadow unit for the lit programs.
    void bind() const;

  private:
    gl::Texture map_;
    gl::Framebuffer target_;
};

}  // namespace snow::desktop
