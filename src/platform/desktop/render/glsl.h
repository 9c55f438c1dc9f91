// The GLSL every program of the renderer shares: the sRGB curves (in every program, before
// its own source; frame.h, build_program), and for the lit programs the sun, sky, shadow and
// fog (`lighting`, whose uniforms frame.h's Lighting sets) and the instances' turn.
//
// Light is added up in linear values; every program writes sRGB (to_screen). Colours from the
// scene files are sRGB and turned linear first; model colours are linear already.
//
// Mesa's software renderer shades eight pixels (or vertices) at a time and skips a branch
// that none of the eight take, so work that most of the picture does not need (the shadow
// map outside its square, the road off the road, anti-aliasing where nothing changes) sits
// behind an `if`.
#pragma once

namespace snow::desktop::glsl {

// The sRGB curves, as polynomials in roots (a pow is two costly functions a channel here);
// every program has them.
inline constexpr const char* curves = R"(
vec3 to_linear(vec3 c) { return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878); }
vec3 to_screen(vec3 c) {
    c = max(c, vec3(0.0));
    vec3 s1 = sqrt(c), s2 = sqrt(s1), s3 = sqrt(s2);
    return 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
}
// What goes into the picture: the sRGB colour, and its brightness in alpha for the
// anti-aliasing pass to find edges by (one channel a neighbour instead of three).
vec4 on_screen(vec3 srgb) { return vec4(srgb, dot(srgb, vec3(0.299, 0.587, 0.114))); }
)";

// Sun, sky, shadow and fog, shared by the lit programs. The fog is worked out per vertex.
inline constexpr const char* lighting = R"(
uniform vec3 u_sun_dir;     // towards the sun
uniform vec3 u_sun_color;
uniform vec3 u_sky_color;   // ambient from above
uniform vec3 u_ground_color;  // ambient bounced off the snow
uniform vec3 u_fog_color;
uniform vec3 u_camera;
uniform vec3 u_fog;         // haze distance, fully fogged from, to
uniform sampler2DShadow u_shadow;
uniform mat4 u_shadow_matrix;     // world to the shadow map's texture space
uniform float u_shadow_strength;  // 0 when nothing casts


vec3 ambient(vec3 n) {
    return mix(u_ground_color, u_sky_color, n.y * 0.5 + 0.5);
}

float sunlit(vec3 n) {
    return max(dot(n, u_sun_dir), 0.0);
}

// 1 in the sun, less in the shadow of something near the truck. One filtered tap, comparing
// 2x2 texels of 4 cm (percentage-closer filtering): soft edges without stair steps. Outside
// the map's square, nothing is read.
float shadow(vec3 p) {
    vec2 e = abs(p.xy - 0.5) * 2.0;
    float out_by = max(e.x, e.y);
    float lit = 1.0;
    if (out_by < 1.0 && p.z < 1.0 && u_shadow_strength > 0.0) {
        float fade = 1.0 - smoothstep(0.75, 1.0, out_by);
        lit = 1.0 - u_shadow_strength * fade * (1.0 - textureLod(u_shadow, p, 0.0));
    }
    return lit;
}

float fog(vec3 world) {
    float d = length(world - u_camera);
    float haze = d / u_fog.x;
    return max(1.0 - exp(-haze * haze), smoothstep(u_fog.y, u_fog.z, d));
}
)";

// Turns a vector by a unit quaternion (x, y, z, w): the instances' rotations.
inline constexpr const char* turn = R"(
vec3 turn(vec4 q, vec3 v) {
    vec3 t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}
)";

// What goes into the shadow map needs no colour.
inline constexpr const char* depth_only_fragment = R"(
void main() {}
)";

}  // namespace snow::desktop::glsl
