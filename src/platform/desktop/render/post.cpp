/*
 * Sets up the framebuffer the world is drawn into, then copies the result to the window through
 * one fullscreen triangle. begin picks the size, has target make or reuse the colour and depth
 * attachments, and leaves the framebuffer and viewport bound for the world's drawing; finish then
 * samples the colour texture into the window's framebuffer. finish relies on the picture and size
 * kept from begin, so it is for frames where begin returned true; otherwise the world is already
 * in the window's framebuffer.
 */
#include "platform/desktop/render/post.h"

#include <algorithm>
#include <cmath>

namespace snow::desktop {

namespace {

// Fast approximate anti-aliasing over the finished picture: where the contrast around a pixel
// is high (the brightness the programs left in alpha), it is blended along the edge's
// direction. Also the pass that puts the picture on the window's framebuffer, scaling it up
// when it was drawn smaller (SCALED).
constexpr const char* fxaa_vertex = R"(
out vec2 v_uv;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The direction runs along the edge, from the brightness of the four diagonal neighbours. With nw
// = ne = 1 and sw = se = 0 it is (-2, 0), reduce is 0.0625 and scale 16, so -32 is clamped to -8
// texels and the two reads fall 1.33 texels to either side. reduce also keeps the division from
// zero when a component of dir is 0. A blend whose brightness leaves the range of the five pixels
// has reached past the edge, so the pixel keeps its own colour.
constexpr const char* fxaa_fragment = R"(
in vec2 v_uv;
uniform sampler2D u_image;
uniform vec2 u_texel;
out vec4 o_color;

void main() {
#ifdef SCALED
    // A smaller picture, read filtered where this pixel falls: the filter softens its edges
    // in place of the anti-aliasing, which would cost as much again at the window's size.
    o_color = vec4(textureLod(u_image, v_uv, 0.0).rgb, 1.0);
#else
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 m = texelFetch(u_image, at, 0);
    float nw = texelFetchOffset(u_image, at, 0, ivec2(-1, -1)).a;
    float ne = texelFetchOffset(u_image, at, 0, ivec2(1, -1)).a;
    float sw = texelFetchOffset(u_image, at, 0, ivec2(-1, 1)).a;
    float se = texelFetchOffset(u_image, at, 0, ivec2(1, 1)).a;
    float lm = m.a;
    float lo = min(lm, min(min(nw, ne), min(sw, se)));
    float hi = max(lm, max(max(nw, ne), max(sw, se)));
    vec3 c = m.rgb;
    if (hi - lo >= max(0.05, hi * 0.125)) {
        vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
        float reduce = max((nw + ne + sw + se) * (0.25 / 8.0), 1.0 / 128.0);
        float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
        dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * u_texel;
        // Two reads along the edge, a third of the way out each side.
        vec4 blend = 0.5 * (textureLod(u_image, v_uv - dir / 6.0, 0.0) +
                            textureLod(u_image, v_uv + dir / 6.0, 0.0));
        if (blend.a >= lo && blend.a <= hi) c = blend.rgb;
    }
    o_color = vec4(c, 1.0);
#endif
}
)";

}  // namespace

PostPass::Fxaa::Fxaa(const std::string& defines)
    : program(build_program(fxaa_vertex, fxaa_fragment, defines)),
      image(program.uniform("u_image")),
      texel(program.uniform("u_texel")) {}

PostPass::PostPass() : fxaa_({}), scaled_("#define SCALED\n"), empty_(gl::VertexArray::make()) {}

bool PostPass::target(int width, int height) {
    if (target_failed_) return false;
    if (picture_ && width_ == width && height_ == height) return true;
    release_target();
    // Making the picture binds its own framebuffer; the caller's is put back below, whether or not
    // the new one is complete.
    const GLuint framebuffer = gl::bound_framebuffer();
    color_ = gl::Texture::make();
    glBindTexture(GL_TEXTURE_2D, color_.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Needed by the scaled read and by the FXAA reads, which fall between texels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    depth_ = gl::Renderbuffer::make();
    glBindRenderbuffer(GL_RENDERBUFFER, depth_.id());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    picture_ = gl::Framebuffer::make();
    glBindFramebuffer(GL_FRAMEBUFFER, picture_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_.id(), 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.id());
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (!complete) {
        release_target();
        // Set for good: later calls return false at once for any size, and the frames go straight
        // to the window.
        target_failed_ = true;
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

void PostPass::release_target() {
    picture_.reset();
    depth_.reset();
    color_.reset();
    width_ = height_ = 0;
}

bool PostPass::begin(View& view, GLuint framebuffer, float scale, int& width, int& height) {
    const int window_height = height;
    // At least one pixel a side, as a zero-sized picture could not be complete. 1280 x 720 at 0.7
    // gives 896 x 504, and scene_scale below is then 504 / 720 = 0.7.
    int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * scale)));
    int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * scale)));
    const bool offscreen = target(w, h);
    if (!offscreen) {
        w = width;
        h = height;
    }
    width = w;
    height = h;
    view.scene_scale = static_cast<float>(h) / static_cast<float>(window_height);
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? picture_.id() : framebuffer);
    // Straight to the window, the programs' alpha (for the anti-aliasing) is kept out of it.
    if (!offscreen) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glViewport(0, 0, w, h);
    return offscreen;
}

void PostPass::finish(GLuint framebuffer, int width, int height, bool antialiasing,
                      FrameCounts& counts) const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const bool scaled = width_ != width || height_ != height;
    // With equal sizes and no anti-aliasing, the filtered read lands on texel centres, so scaled_
    // then copies the colours unchanged.
    const Fxaa& f = scaled || !antialiasing ? scaled_ : fxaa_;
    f.program.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color_.id());
    glUniform1i(f.image, 0);
    glUniform2f(f.texel, 1.0f / static_cast<float>(width_), 1.0f / static_cast<float>(height_));
    // The corners come from gl_VertexID, so no attributes are needed, but a core profile draws
    // nothing without a vertex array bound.
    glBindVertexArray(empty_.id());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++counts.draw_calls;
}

}  // namespace snow::desktop
