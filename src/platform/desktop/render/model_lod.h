// Which version of a model is drawn: a model with coarser versions (the trees: NAME.lod1.glb,
// NAME.lod2.glb) shows the first under 22 pixels of radius on screen and the second under 9;
// the shadow map takes the first. Nothing here needs a GL context.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/scene/model_data.h"

namespace snow::desktop {

inline constexpr std::array<float, ModelLibrary::max_lods> lod_pixels{22, 9};
inline constexpr float model_min_pixels = 1.5f;  // models smaller on screen are not drawn

// The radius on screen, in pixels, of a sphere of `radius` metres `distance` metres from the
// camera, where something one metre across one metre away is `pixels_per_metre` pixels.
inline float screen_radius(float radius, float distance, float pixels_per_metre) {
    return radius * pixels_per_metre / std::max(distance, 0.01f);
}

// The version drawn at `pixels` of radius on screen, of a model with `coarser` coarser
// versions: 0 the model itself, 1 its first coarser version, and so on.
constexpr std::size_t model_lod(float pixels, std::size_t coarser) {
    std::size_t level = 0;
    while (level < coarser && level < lod_pixels.size() && pixels < lod_pixels[level])
        ++level;
    return level;
}

// The version the shadow map takes.
constexpr std::size_t caster_lod(std::size_t coarser) {
    return std::min<std::size_t>(coarser, 1);
}

}  // namespace snow::desktop
