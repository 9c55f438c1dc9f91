// Finds the UI's font through fontconfig, by a fontconfig name ("DejaVu Sans:bold"): the best
// match the machine has, as long as it is a TrueType or OpenType file Dear ImGui can read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace snow::desktop {

// The font file, or nullopt with why not in `why`.
std::optional<std::filesystem::path> find_font(const std::string& name, std::string* why);

}  // namespace snow::desktop
