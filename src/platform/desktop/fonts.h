// Finds the UI's font through fontconfig, by a fontconfig name ("DejaVu Sans:bold"): the best
// match the machine has, as long as it is a TrueType or OpenType file Dear ImGui can read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace snow::desktop {

// The icon set's font, by its fontconfig name (Debian's fonts-materialdesignicons-webfont).
inline constexpr const char* icon_font = "Material Design Icons";

// The font file, or nullopt with why not in `why`. With `same_family`, a font of another
// family than the name's (fontconfig's stand-in) will not do.
std::optional<std::filesystem::path> find_font(const std::string& name, std::string* why,
                                               bool same_family = false);

}  // namespace snow::desktop
