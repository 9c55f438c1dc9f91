/*
 * Gathers what a frame's passes need from the camera and the scenes into a View, and passes it to
 * the lit programs as uniforms. make_view leaves the shadow matrices and strength at their
 * defaults, so near_shadow answers false and the shaders skip the shadow map until a strength is
 * set. Lighting looks its uniform locations up once per program, and set then uploads a View
 * through them. The programs themselves get a common head from build_program.
 */
#include "platform/desktop/render/frame.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/desktop/render/glsl.h"
#include "platform/scene/camera.h"

namespace snow::desktop {

// The height must not be zero, as the aspect ratio divides by it.
View make_view(Engine& engine, const Camera& camera, int width, int height) {
    const GameObject& eye_object = camera.game_object();
    const Quat eye_turn = eye_object.rotation();
    View view;
    view.eye = eye_object.position();
    const float near_clip = std::max(camera.near_clip, 0.01f);
    // Keeps far beyond near, because the projection divides by their difference: 0 and 0 become
    // 0.01 and 0.02.
    const float far_clip = std::max(camera.far_clip, near_clip * 2);
    view.fog_end = std::min(draw_distance, far_clip);
    const float fov = std::clamp(camera.field_of_view, 1.0f, 179.0f);
    const float width_over_height = static_cast<float>(width) / static_cast<float>(height);
    // The far plane lies up to 30 m past the full fog, so things fade out before they are cut: a
    // camera far of 1000 gives fog to 420 and a plane at 450, while a far of 300 gives 300 for
    // both.
    view.view_proj = Mat4::perspective(fov, width_over_height, near_clip,
                                       std::min(far_clip, view.fog_end + 30)) *
                     Mat4::view(view.eye, eye_turn);
    // Tangent of half the field of view: at 60 degrees 0.577, so a picture 720 high has 360 /
    // 0.577 = 624 pixels per metre.
    const float half_height = std::tan(fov * 3.14159265f / 360.0f);
    view.pixels_per_metre = static_cast<float>(height) * 0.5f / half_height;
    view.forward = eye_turn.rotate({0, 0, 1});
    view.right = eye_turn.rotate({1, 0, 0}) * (half_height * width_over_height);
    view.up = eye_turn.rotate({0, 1, 0}) * half_height;

    view.to_sun = Quat::euler({50, 30, 0}).rotate({0, 0, -1});
    // Only root objects are searched, and the last active match wins.
    for (Scene* scene : engine.loaded_scenes())
        for (GameObject* root : scene->roots())
            if (root->name() == "Sun" && root->active_in_hierarchy())
                view.to_sun = root->rotation().rotate({0, 0, -1});
    Vec3 ahead = view.forward;
    ahead.y = 0;
    const float level = ahead.length();
    const GameObject* focus = camera.focus.get();
    const bool focused = focus && focus->active_in_hierarchy();
    const float along = focused ? focus_ahead : shadow_ahead;
    // Dividing by level makes the offset `along` metres over the ground, however steeply the
    // camera looks. Looking straight down there is no direction to follow, so the centre stays
    // put.
    view.shadow_centre = (focused ? focus->position() : view.eye) +
                         (level > 0.01f ? ahead * (along / level) : Vec3{});
    return view;
}

bool near_shadow(const View& view, const Vec3& centre, float radius, float* distance) {
    const Vec3 off = centre - view.shadow_centre;
    const float across = off.x * off.x + off.z * off.z;
    // 1.42 is just over the square root of 2, so the circle reaches the square's corners however
    // it is turned: 21 * 1.42 = 29.8 m, plus the radius. Height plays no part.
    const float reach = shadow_half * 1.42f + radius;
    if (distance) *distance = std::sqrt(across);
    return view.shadow_strength > 0 && across < reach * reach;
}

void set_world_state() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // see math.h: the view mirrors the winding
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask too, so with it off a depth clear would do nothing.
    glDepthMask(GL_TRUE);
}

// A uniform the program doesn't use gets location -1, which glUniform calls ignore, so programs
// may use just part of the set.
Lighting::Lighting(const gl::Program& program)
    : sun_dir_(program.uniform("u_sun_dir")),
      sun_color_(program.uniform("u_sun_color")),
      sky_color_(program.uniform("u_sky_color")),
      ground_color_(program.uniform("u_ground_color")),
      fog_color_(program.uniform("u_fog_color")),
      camera_(program.uniform("u_camera")),
      fog_(program.uniform("u_fog")),
      view_proj_(program.uniform("u_view_proj")),
      shadow_(program.uniform("u_shadow")),
      shadow_matrix_(program.uniform("u_shadow_matrix")),
      shadow_strength_(program.uniform("u_shadow_strength")) {}

void Lighting::set(const View& v) const {
    glUniformMatrix4fv(view_proj_, 1, GL_FALSE, v.view_proj.m.data());
    glUniform3f(sun_dir_, v.to_sun.x, v.to_sun.y, v.to_sun.z);
    glUniform3f(sun_color_, sun_color.x, sun_color.y, sun_color.z);
    glUniform3f(sky_color_, sky_ambient.x, sky_ambient.y, sky_ambient.z);
    glUniform3f(ground_color_, ground_ambient.x, ground_ambient.y, ground_ambient.z);
    glUniform3f(fog_color_, horizon.x, horizon.y, horizon.z);
    glUniform3f(camera_, v.eye.x, v.eye.y, v.eye.z);
    // Haze shrinks with the fog's end: with fog_end 210 it is 230 * 210 / 420 = 115 m, and the
    // full fog closes in from 168 to 210.
    const float haze = haze_distance * v.fog_end / draw_distance;
    glUniform3f(fog_, haze, v.fog_end * 0.8f, v.fog_end);
    glUniform1i(shadow_, shadow_unit);
    glUniformMatrix4fv(shadow_matrix_, 1, GL_FALSE, v.shadow_matrix.m.data());
    glUniform1f(shadow_strength_, v.shadow_strength);
}

gl::Program build_program(const std::string& vertex, const std::string& fragment,
                          const std::string& defines) {
    // GLSL wants #version before anything else, so the defines come after it; both stages see the
    // same ones.
    const std::string head = "#version 330 core\n" + defines + glsl::curves;
    return gl::Program::link(head + vertex, head + fragment);
}

}  // namespace snow::desktop
