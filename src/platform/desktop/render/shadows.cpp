/*
 * Renders the sun's depth map and sets the matrices that draw into it and look it up. aim has to
 * run on the view before draw, whose casters are projected with shadow_view_proj; bind then offers
 * the map to the lit programs. draw needs available() to be true, and it leaves its own
 * framebuffer and viewport set, so the caller binds the picture's afterwards.
 */
#include "platform/desktop/render/shadows.h"

#include <cmath>

#include "platform/desktop/render/models.h"
#include "platform/desktop/render/shapes.h"

namespace snow::desktop {

ShadowPass::ShadowPass() : map_(gl::Texture::make()) {
    // Depth only, compared as it is sampled.
    glBindTexture(GL_TEXTURE_2D, map_.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadow_size, shadow_size, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    const GLuint framebuffer = gl::bound_framebuffer();
    target_ = gl::Framebuffer::make();
    glBindFramebuffer(GL_FRAMEBUFFER, target_.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map_.id(), 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (!complete) target_.reset();
}

void ShadowPass::aim(View& v) {
    const Quat turn = look_along(v.to_sun * -1.0f);
    // The eye stays at the origin, so the texel grid is fixed for a given sun direction and the
    // rounding below can hold the shadows to it: with a texel of 0.05, 1.23 snaps to 1.25.
    const Mat4 light_view = Mat4::view({0, 0, 0}, turn);
    const Vec3 c = light_view.transform_point(v.shadow_centre);
    const float texel = 2 * shadow_half / static_cast<float>(shadow_size);
    const float x = std::round(c.x / texel) * texel, y = std::round(c.y / texel) * texel;
    v.shadow_view_proj = Mat4::ortho(x - shadow_half, x + shadow_half, y - shadow_half,
                                     y + shadow_half, -c.z - 300, -c.z + 300) *
                         light_view;
    // Moves clip coordinates from -1..1 to the 0..1 of texture and depth: x * 0.5 + 0.5.
    Mat4 to_texture;
    for (int i = 0; i < 3; ++i) {
        to_texture.at(i, i) = 0.5f;
        to_texture.at(i, 3) = 0.5f;
    }
    v.shadow_matrix = to_texture * v.shadow_view_proj;
}

void ShadowPass::draw(View& view, ShapePass& shapes, ModelPass& models, FrameCounts& counts) const {
    if (!shapes.has_casters() && !models.has_casters()) {
        // The map is not cleared on this path and can still hold older casters, so the strength
        // must go to 0.
        view.shadow_strength = 0;
        return;
    }
    // The casters' triangles are counted apart from the picture's.
    const std::int64_t before = counts.triangles;
    glBindFramebuffer(GL_FRAMEBUFFER, target_.id());
    glViewport(0, 0, shadow_size, shadow_size);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The faces turned away from the sun go in, so lit faces do not shadow themselves.
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 2.0f);
    shapes.draw_casters(view, counts);
    models.draw_casters(view, counts);
    counts.shadow_triangles += counts.triangles - before;
    counts.triangles = before;
    glDisable(GL_POLYGON_OFFSET_FILL);
    glCullFace(GL_BACK);
}

void ShadowPass::bind() const {
    glActiveTexture(GL_TEXTURE0 + shadow_unit);
    glBindTexture(GL_TEXTURE_2D, map_.id());
    // Unit 0 is made active again, so that later texture binds do not replace the map.
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace snow::desktop
