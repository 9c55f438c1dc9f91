// GLSL 3.30 sources of the renderer's programs: models and shaped objects (instanced), the same
// into the sun's shadow map, the terrain (heights fetched in the vertex stage, so chunk edges
// can meet coarser neighbours; lit per vertex, the road and the snow's detail drawn per pixel),
// the sky (a gradient, the sun, far mountains), the falling snow (points that wrap around the
// camera) and the anti-aliasing pass (FXAA) that puts the picture on screen.
//
// Light is added up in linear values; every program writes sRGB (to_screen). Colours from the
// scene files are sRGB and turned linear first; model colours are linear already.
//
// Mesa's software renderer shades eight pixels (or vertices) at a time and skips a branch
// that none of the eight take, so work that most of the picture does not need (the shadow
// map outside its square, the road off the road, anti-aliasing where nothing changes) sits
// behind an `if`.
#pragma once

namespace snow::desktop::shaders {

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

inline constexpr const char* object_vertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 i_pos;
layout(location = 3) in vec4 i_rot;
layout(location = 4) in vec3 i_scale;
layout(location = 5) in vec4 i_color;
uniform mat4 u_view_proj;
out vec3 v_normal;
out vec3 v_color;
out vec3 v_shadow;
out float v_fog;

void main() {
    vec3 world = i_pos + turn(i_rot, a_pos * i_scale);
    v_normal = turn(i_rot, a_normal / i_scale);
    v_color = to_linear(i_color.rgb);
    v_shadow = (u_shadow_matrix * vec4(world, 1.0)).xyz;
    v_fog = fog(world);
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

inline constexpr const char* object_fragment = R"(
in vec3 v_normal;
in vec3 v_color;
in vec3 v_shadow;
in float v_fog;
out vec4 o_color;

void main() {
    vec3 n = normalize(v_normal);
    float sun = sunlit(n) * shadow(v_shadow);
    vec3 lit = v_color * (ambient(n) + u_sun_color * sun);
    o_color = on_screen(to_screen(mix(lit, u_fog_color, v_fog)));
}
)";

// Models: lit per face (at its last vertex), fog included. A metal
// takes its colour into the highlight and gives up the diffuse; roughness spreads the
// highlight. Built twice: with RECEIVES_SHADOW, for models near the truck, the sun's share is
// kept apart so that the fragment stage shades it with the shadow map; without, the colour on
// screen is finished per vertex and the fragment stage only writes it.
inline constexpr const char* model_vertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 a_albedo;
layout(location = 3) in vec3 a_emission;
layout(location = 4) in vec2 a_material;   // metallic, roughness
layout(location = 5) in vec3 i_pos;
layout(location = 6) in vec4 i_rot;
layout(location = 7) in vec3 i_scale;
uniform mat4 u_view_proj;
// A face's shade is its last vertex's (see render_model.cpp: vertices are shared by faces).
#ifdef RECEIVES_SHADOW
flat out vec3 v_base;     // ambient, emission and fog
flat out vec3 v_sunlit;   // what the sun adds where it is not shadowed
out vec3 v_shadow;
#else
flat out vec4 v_color;    // sRGB, and its brightness
#endif

void main() {
    vec3 world = i_pos + turn(i_rot, a_pos * i_scale);
    vec3 n = normalize(turn(i_rot, a_normal / i_scale));
    vec3 albedo = a_albedo;
    float metal = a_material.x, rough = a_material.y;
    vec3 diffuse = albedo * (1.0 - metal);
    vec3 f = mix(vec3(0.04), albedo, metal);
    float ndl = sunlit(n);
    float spec = 0.0;
    // Matte things (snow, bark, needles, rock: most of what is drawn) have no highlight or
    // sheen worth the work.
    if (rough < 0.75 || metal > 0.0) {
        vec3 to_eye = normalize(u_camera - world);
        vec3 h = normalize(u_sun_dir + to_eye);
        float shine = 2.0 / max(rough * rough * rough * rough, 0.002) - 2.0;
        spec = pow(max(dot(n, h), 0.0), shine) * (shine + 8.0) / 25.0;
        float fresnel = pow(1.0 - max(dot(n, to_eye), 0.0), 5.0);
        f += (1.0 - f) * fresnel * (1.0 - rough);
    }
    vec3 base = diffuse * ambient(n) + f * u_sky_color * (1.0 - 0.6 * rough) + a_emission;
    vec3 sunlit = (diffuse + f * spec) * u_sun_color * ndl;
    float haze = fog(world);
#ifdef RECEIVES_SHADOW
    v_base = mix(base, u_fog_color, haze);
    v_sunlit = sunlit * (1.0 - haze);
    v_shadow = (u_shadow_matrix * vec4(world, 1.0)).xyz;
#else
    v_color = on_screen(to_screen(mix(base + sunlit, u_fog_color, haze)));
#endif
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

inline constexpr const char* model_fragment = R"(
#ifdef RECEIVES_SHADOW
flat in vec3 v_base;
flat in vec3 v_sunlit;
in vec3 v_shadow;
#else
flat in vec4 v_color;
#endif
out vec4 o_color;
#ifdef GHOST
uniform float u_alpha;  // a ghost's opacity; its alpha blends, the picture's own stays
#endif

void main() {
#ifdef RECEIVES_SHADOW
    o_color = on_screen(to_screen(v_base + v_sunlit * shadow(v_shadow)));
#elif defined(GHOST)
    o_color = vec4(v_color.rgb, u_alpha);
#else
    o_color = v_color;
#endif
}
)";

// Models into the shadow map.
inline constexpr const char* model_caster_vertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 5) in vec3 i_pos;
layout(location = 6) in vec4 i_rot;
layout(location = 7) in vec3 i_scale;
uniform mat4 u_view_proj;

void main() {
    gl_Position = u_view_proj * vec4(i_pos + turn(i_rot, a_pos * i_scale), 1.0);
}
)";

// Objects into the shadow map: depth only.
inline constexpr const char* caster_vertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 2) in vec3 i_pos;
layout(location = 3) in vec4 i_rot;
layout(location = 4) in vec3 i_scale;
uniform mat4 u_view_proj;

void main() {
    gl_Position = u_view_proj * vec4(i_pos + turn(i_rot, a_pos * i_scale), 1.0);
}
)";

inline constexpr const char* caster_fragment = R"(
void main() {}
)";

inline constexpr const char* terrain_vertex = R"(
layout(location = 0) in vec2 a_grid;
layout(location = 1) in ivec2 i_chunk;      // the chunk's first sample
layout(location = 2) in ivec4 i_neighbour;  // strides of the chunks at -x, +x, -z, +z
uniform mat4 u_view_proj;
uniform sampler2D u_height;
uniform int u_samples;
uniform vec3 u_corner;       // world position of sample (0, 0), height zero
uniform float u_cell;
uniform int u_stride;        // cells per step at this chunk's detail
uniform sampler2DArray u_ground;  // per sample: the normal's x and z, the snow's grain
uniform sampler2DArray u_road;  // per sample: metres from a road's edge and its centreline,
                                // how much its ruts show
uniform int u_level;         // which layer of u_road and u_ground this detail reads
out vec3 v_road;
out vec2 v_ground;           // world x, z
out vec3 v_snow;             // the snow's colour here
out vec3 v_ambient;
out float v_sun;
out vec3 v_shadow;
out float v_fog;

float height_at(ivec2 s) {
    return texelFetch(u_height, clamp(s, ivec2(0), ivec2(u_samples - 1)), 0).r;
}

// On an edge shared with a coarser chunk, lies on that chunk's straight edge.
float edge_height(ivec2 g, float h, int along, bool on_x, int stride) {
    if (stride <= u_stride) return h;
    int t0 = (along / stride) * stride;
    if (t0 == along) return h;
    ivec2 a = on_x ? ivec2(g.x, t0) : ivec2(t0, g.y);
    ivec2 b = on_x ? ivec2(g.x, t0 + stride) : ivec2(t0 + stride, g.y);
    return mix(height_at(i_chunk + a), height_at(i_chunk + b), float(along - t0) / float(stride));
}

void main() {
    ivec2 g = ivec2(a_grid);
    ivec2 s = min(i_chunk + g, ivec2(u_samples - 1));
    float h = height_at(s);
    if (g.x == 0) h = edge_height(g, h, g.y, true, i_neighbour.x);
    else if (g.x == CHUNK_CELLS) h = edge_height(g, h, g.y, true, i_neighbour.y);
    if (g.y == 0) h = edge_height(g, h, g.x, false, i_neighbour.z);
    else if (g.y == CHUNK_CELLS) h = edge_height(g, h, g.x, false, i_neighbour.w);

    // The slope over this level's own step (so far chunks shade as smoothly as they are) and
    // the grain, worked out once when the terrain was uploaded.
    vec4 ground = texelFetch(u_ground, ivec3(s, u_level), 0);
    vec2 nxz = ground.xy * 2.0 - 1.0;
    vec3 n = vec3(nxz.x, sqrt(max(1.0 - dot(nxz, nxz), 0.0)), nxz.y);

    // Snow: bright on the flats, blue-grey where it is steep, a little grain.
    v_snow = mix(vec3(0.86, 0.90, 0.97), vec3(0.97, 0.98, 1.0), ground.z);
    v_snow = to_linear(mix(v_snow, vec3(0.70, 0.77, 0.88), smoothstep(0.12, 0.45, 1.0 - n.y)));

    vec3 world = u_corner + vec3(float(s.x) * u_cell, h, float(s.y) * u_cell);
    v_ambient = ambient(n);
    v_sun = sunlit(n);
    v_shadow = (u_shadow_matrix * vec4(world, 1.0)).xyz;
    v_fog = fog(world);
    v_road = texelFetch(u_road, ivec3(s, u_level), 0).rgb;
    v_ground = world.xz;
    gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// The snow's detail is one read of a tiling noise texture: its value makes the ripples
// darker or lighter, its slope (two more channels) turned to the sun shades them as relief.
inline constexpr const char* terrain_fragment = R"(
in vec3 v_road;
in vec2 v_ground;
in vec3 v_snow;
in vec3 v_ambient;
in float v_sun;
in vec3 v_shadow;
in float v_fog;
uniform sampler2D u_detail;
out vec4 o_color;

void main() {
    vec3 detail = texture(u_detail, v_ground * (1.0 / 7.0)).rgb;
    float ripple = detail.r;
    vec3 albedo = v_snow * (0.94 + 0.1 * ripple);
    float relief = clamp(1.0 + 1.6 * dot(detail.gb * 2.0 - 1.0, u_sun_dir.xz), 0.6, 1.4);
    float edge = v_road.x;           // metres outside the road's edge
    float centre = abs(v_road.y);    // metres from its centreline
    if (edge < 3.0) {
        float aa = max(fwidth(edge), 0.04);
        float ca = max(fwidth(centre), 0.04) + 0.2;
        // The road: packed snow, darker ruts where the wheels run, slush along the edges.
        float on_road = 1.0 - smoothstep(-aa, aa, edge);
        float ruts = 1.0 - smoothstep(0.25, 0.25 + ca, abs(centre - 1.4));
        ruts = max(ruts, 1.0 - smoothstep(0.25, 0.25 + ca, abs(centre - 3.6)));
        ruts *= v_road.z;
        vec3 road = mix(vec3(0.40, 0.41, 0.45), vec3(0.22, 0.20, 0.20), ruts * 0.7);
        road = mix(road, vec3(0.32, 0.34, 0.39), smoothstep(-1.2, 0.0, edge) * 0.8);
        road *= 0.85 + 0.3 * ripple;
        albedo = mix(albedo, road, on_road);
        relief = mix(relief, 1.0, on_road * 0.7);
        // Ploughed banks just off the road.
        albedo *= 1.0 + 0.08 * (smoothstep(0.0, 0.8, edge) - smoothstep(1.5, 3.0, edge));
    }
    float sun = v_sun * relief * shadow(v_shadow);
    vec3 lit = albedo * (v_ambient + u_sun_color * sun);
    o_color = on_screen(to_screen(mix(lit, u_fog_color, v_fog)));
}
)";

// Tyre tracks: a strip on the ground that darkens what is under it (blended by multiplying),
// less towards its old end and in the fog.
inline constexpr const char* tracks_vertex = R"(
layout(location = 0) in vec4 a_point;  // xyz, how strongly it darkens
layout(location = 1) in float a_across;  // -1 at one edge, 1 at the other
uniform mat4 u_view_proj;
out float v_dark;
out float v_across;

void main() {
    v_dark = a_point.w * (1.0 - fog(a_point.xyz));
    v_across = a_across;
    gl_Position = u_view_proj * vec4(a_point.xyz, 1.0);
}
)";

inline constexpr const char* tracks_fragment = R"(
in float v_dark;
in float v_across;
out vec4 o_color;

void main() {
    float edge = 1.0 - smoothstep(0.45, 1.0, abs(v_across));
    o_color = vec4(vec3(1.0 - 0.26 * v_dark * edge), 1.0);
}
)";

// The route on the road: chevrons in one colour, fading with the distance along the route
// and into the fog; unlit, so they read in the shade as in the sun.
inline constexpr const char* route_vertex = R"(
layout(location = 0) in vec4 a_point;  // xyz, how strongly it shows
uniform mat4 u_view_proj;
out float v_strength;
out float v_fog;

void main() {
    v_strength = a_point.w;
    v_fog = fog(a_point.xyz);
    gl_Position = u_view_proj * vec4(a_point.xyz, 1.0);
}
)";

inline constexpr const char* route_fragment = R"(
in float v_strength;
in float v_fog;
uniform vec4 u_color;  // sRGB, alpha at full strength
out vec4 o_color;

void main() {
    vec3 c = mix(to_linear(u_color.rgb), u_fog_color, v_fog);
    o_color = vec4(to_screen(c), u_color.a * v_strength * (1.0 - v_fog));
}
)";

inline constexpr const char* snow_vertex = R"(
layout(location = 0) in vec4 a_seed;   // place in the box (xyz, 0..1) and a phase (w)
uniform mat4 u_view_proj;
uniform vec3 u_camera;
uniform float u_time;
uniform float u_box;                   // metres per side of the box around the camera
uniform float u_pixels_per_metre;      // at one metre from the camera
out float v_alpha;

void main() {
    float phase = a_seed.w * 6.2831853;
    vec3 drift = vec3(0.9 * u_time + 0.6 * sin(u_time * 0.7 + phase),
                      -(0.9 + 0.6 * a_seed.w) * u_time,
                      0.3 * u_time + 0.5 * cos(u_time * 0.53 + phase * 1.7));
    vec3 p = a_seed.xyz * u_box + drift;
    vec3 rel = mod(p - u_camera, u_box) - 0.5 * u_box;
    gl_Position = u_view_proj * vec4(u_camera + rel, 1.0);
    float d = max(gl_Position.w, 0.05);
    gl_PointSize = clamp(u_pixels_per_metre * 0.045 / d, 1.0, 8.0);
    v_alpha = smoothstep(0.4, 1.2, d) * (1.0 - smoothstep(0.3 * u_box, 0.5 * u_box, length(rel)));
}
)";

inline constexpr const char* snow_fragment = R"(
in float v_alpha;
out vec4 o_color;

void main() {
    float a = v_alpha * (1.0 - smoothstep(0.25, 0.5, length(gl_PointCoord - 0.5)));
    if (a < 0.02) discard;
    o_color = vec4(0.97, 0.98, 1.0, a * 0.9);
}
)";

// The sky: up from the horizon a gradient to the zenith, the sun with its glow, and two ranges
// of mountains whose feet fade into the fog's colour. Worked out once per sun into a
// panorama (sky_bake_fragment: across, the way round; up, the square root of the height over
// the horizon, so the mountains get the rows), then read back behind everything: one triangle
// over the screen at the far plane, drawn after the world so only the pixels it left are
// shaded, at the cost of one texture read each.
inline constexpr const char* sky_vertex = R"(
out vec2 v_ndc;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* sky_fragment = R"(
in vec2 v_ndc;
uniform vec3 u_forward;     // the camera's, and its right and up as far as the picture's edges
uniform vec3 u_right;
uniform vec3 u_up;
uniform sampler2D u_panorama;
out vec4 o_color;

void main() {
    vec3 dir = normalize(u_forward + v_ndc.x * u_right + v_ndc.y * u_up);
    float across = atan(dir.z, dir.x) * (0.5 / 3.14159265) + 0.5;
    float up = sqrt(clamp((dir.y + 0.05) / 1.05, 0.0, 1.0));
    o_color = textureLod(u_panorama, vec2(across, up), 0.0);
}
)";

inline constexpr const char* sky_bake_fragment = R"(
in vec2 v_ndc;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_fog_color;   // linear, the horizon's
uniform vec3 u_zenith;      // linear
out vec4 o_color;

// Height of a mountain range (as a slope up from the horizon) at an azimuth.
float range(float a, float seed, float height) {
    float h = 0.55 + 0.25 * sin(a * 3.0 + seed) + 0.12 * sin(a * 7.0 + seed * 2.3) +
              0.06 * sin(a * 17.0 + seed * 4.1) + 0.03 * sin(a * 41.0 + seed * 1.7);
    return height * h;
}

vec3 mountain(vec3 rock, float up, float top, float lit) {
    vec3 snow_cap = vec3(0.52, 0.58, 0.70) * (0.7 + 0.5 * lit);
    float cap = smoothstep(top * 0.62, top * 0.8, up);
    return mix(rock * (0.8 + 0.4 * lit), snow_cap, cap);
}

void main() {
    vec2 uv = v_ndc * 0.5 + 0.5;
    float a = (uv.x - 0.5) * 6.2831853;
    float y = uv.y * uv.y * 1.05 - 0.05;
    vec3 dir = vec3(cos(a) * sqrt(1.0 - y * y), y, sin(a) * sqrt(1.0 - y * y));
    float up = dir.y / max(length(dir.xz), 1e-4);  // slope above the horizon
    vec3 sky = mix(u_fog_color, u_zenith, pow(clamp(dir.y, 0.0, 1.0), 0.4));
    float towards = max(dot(dir, u_sun_dir), 0.0);
    sky += u_sun_color * (0.35 * pow(towards, 12.0) + 0.6 * pow(towards, 200.0));
    sky = mix(sky, vec3(3.0, 2.8, 2.4), smoothstep(0.99965, 0.9999, towards));

    float lit = 0.5 + 0.5 * dot(normalize(vec2(-u_sun_dir.z, u_sun_dir.x)),
                                vec2(cos(a), sin(a)));
    float far_top = range(a, 1.3, 0.16);
    float near_top = range(a + 2.0, 4.2, 0.11);
    if (up < far_top) sky = mix(mountain(vec3(0.20, 0.26, 0.38), up, far_top, lit), u_fog_color, 0.45);
    if (up < near_top) sky = mix(mountain(vec3(0.09, 0.12, 0.18), up, near_top, lit), u_fog_color, 0.25);
    // The mountains' feet and what is below the horizon stand in the haze.
    sky = mix(sky, u_fog_color, 1.0 - smoothstep(-0.01, 0.05, up));
    o_color = on_screen(to_screen(sky));
}
)";

// Fast approximate anti-aliasing over the finished picture: where the contrast around a pixel
// is high (the brightness the programs left in alpha), it is blended along the edge's
// direction. Also the pass that puts the picture on the window's framebuffer, scaling it up
// when it was drawn smaller (SCALED).
inline constexpr const char* fxaa_vertex = R"(
out vec2 v_uv;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline constexpr const char* fxaa_fragment = R"(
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

}  // namespace snow::desktop::shaders
