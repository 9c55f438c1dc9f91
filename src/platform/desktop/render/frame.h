// What the renderer's passes share: the look of the world, the view of this frame (the camera,
// the sun, the shadow map's square), an object's place, the sun-and-fog uniforms of the lit
// programs, the texture units that stay bound through the frame, and the counts of the frame.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

#include "platform/core/math.h"
#include "platform/desktop/render/gl.h"
#include "platform/desktop/render/math.h"

namespace snow {
class Camera;
class Engine;
}  // namespace snow

namespace snow::desktop {

// The look of the world, in linear values (the sRGB they show as in the comments).
inline constexpr Vec3 horizon{0.59f, 0.69f, 0.80f};  // #c9d8e7: the fog's colour too
inline constexpr Vec3 zenith{0.13f, 0.27f, 0.56f};   // #6690c4
inline constexpr Vec3 sun_color{0.80f, 0.72f, 0.60f};
inline constexpr Vec3 sky_ambient{0.33f, 0.40f, 0.56f};
inline constexpr Vec3 ground_ambient{0.27f, 0.29f, 0.34f};
inline constexpr Color clear_color{0.79f, 0.85f, 0.91f,
                                   1};       // sRGB, behind a scene without a camera
inline constexpr float draw_distance = 420;  // metres; the fog is whole there
inline constexpr float haze_distance = 230;  // metres at which the haze takes 63% of the view

// The sun's shadows: of objects only, in a square around what the camera frames (the truck),
// a little ahead of it along the view; without a focus, ahead of the camera.
inline constexpr int shadow_size = 1024;   // texels per side: 4 cm each
inline constexpr float shadow_half = 21;   // metres from the square's centre to its sides
inline constexpr float focus_ahead = 7;    // metres from the focus to the centre, along the view
inline constexpr float shadow_ahead = 14;  // metres from the camera to the centre, without a focus
inline constexpr float shadow_strength = 0.8f;

// Texture units bound for the whole frame (the passes' own maps use 0, 1 and their own).
inline constexpr int shadow_unit = 2;  // the shadow map
inline constexpr int detail_unit = 3;  // the snow's detail noise on the terrain
inline constexpr int ground_unit = 4;  // the terrain's normals and grain

struct View {
    Mat4 view_proj;
    Vec3 eye;
    Vec3 forward, right, up;  // right and up reach the picture's edges at one metre ahead
    Vec3 to_sun;
    float fog_end = draw_distance;
    float pixels_per_metre = 1;  // on screen, of something one metre from the camera
    float scene_scale = 1;       // the picture's pixels a window pixel (the render scale)
    Vec3 shadow_centre;
    Mat4 shadow_view_proj;      // world to the shadow map's clip space
    Mat4 shadow_matrix;         // world to its texture space
    float shadow_strength = 0;  // 0 when nothing casts
};

// The showing camera's view of the world in a window of width x height; the sun from the
// scene's "Sun" (its forward), or from high south-west without one.
View make_view(Engine& engine, const Camera& camera, int width, int height);

// Whether a sphere at `centre` of `radius` may cast into, or be shaded with, the shadow map:
// anything near its square does, seen or not. `distance` gets how far it is from the square's
// centre, across the ground.
bool near_shadow(const View& view, const Vec3& centre, float radius, float* distance = nullptr);

// The GL state every pass starts from and leaves as it found: depth tested and written, back
// faces culled, no blending.
void set_world_state();

// An object's place in the world, summed down the hierarchy the way GameObject does.
struct WorldTransform {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

// What a frame drew, as Renderer::Stats counts it.
struct FrameCounts {
    int draw_calls = 0;
    std::int64_t triangles = 0;
    std::int64_t shadow_triangles = 0;
};

// The sun, sky, shadow and fog uniforms of a lit program (glsl.h, `lighting`).
class Lighting {
  public:
    Lighting() = default;
    explicit Lighting(const gl::Program& program);
    // The program must be in use.
    void set(const View& view) const;

  private:
    GLint sun_dir_ = -1, sun_color_ = -1, sky_color_ = -1, ground_color_ = -1, fog_color_ = -1,
          camera_ = -1, fog_ = -1, view_proj_ = -1, shadow_ = -1, shadow_matrix_ = -1,
          shadow_strength_ = -1;
};

// A program of the renderer: both stages after the GLSL version, `defines` ("#define NAME\n"
// lines) and the sRGB curves (glsl.h).
gl::Program build_program(const std::string& vertex, const std::string& fragment,
                          const std::string& defines = {});

}  // namespace snow::desktop
