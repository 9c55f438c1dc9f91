// The picture and the last pass: the world is drawn into an offscreen picture (colour with the
// brightness in alpha, and depth) at the render scale, and the last pass puts it on the
// window's framebuffer, anti-aliased (FXAA) at the window's size or scaled up with a filtered
// read when it was drawn smaller.
#pragma once

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"

namespace snow::desktop {

class PostPass {
  public:
    PostPass();
    // Binds what the world is drawn into: the offscreen picture at `scale` of width x height
    // (sizes on screen and levels of detail stay the window's), or, when the driver cannot make
    // one, the window's `framebuffer` itself at its size, with its alpha kept out of it. Sets
    // the view's scene_scale and the picture's size in `width`, `height`; true offscreen.
    bool begin(View& view, GLuint framebuffer, float scale, int& width, int& height);
    // Reads the picture, writes the window's framebuffer of width x height.
    void finish(GLuint framebuffer, int width, int height, bool antialiasing,
                FrameCounts& counts) const;

  private:
    // The offscreen picture at width x height; false when the driver cannot make it.
    bool target(int width, int height);
    void release_target();

    struct Fxaa {
        gl::Program program;
        GLint image, texel;
        explicit Fxaa(const std::string& defines);
    };
    Fxaa fxaa_, scaled_;
    gl::VertexArray empty_;
    gl::Framebuffer picture_;
    gl::Texture color_;
    gl::Renderbuffer depth_;
    int width_ = 0, height_ = 0;
    bool target_failed_ = false;
};

}  // namespace snow::desktop
