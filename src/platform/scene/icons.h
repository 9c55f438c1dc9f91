// The UI's icons: symbols of the Material Design Icons font (Debian's
// fonts-materialdesignicons-webfont), which the desktop merges into the UI's font. A scene
// names an icon (the Icon component); the table gives its code point in the font.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace snow {

struct IconGlyph {
    std::string_view name;  // as the icon set names it, without its "mdi-" prefix
    std::uint32_t code;     // in the font's private use area
};

std::span<const IconGlyph> icon_glyphs();
// 0 for a name not in the table.
std::uint32_t icon_code(std::string_view name);

}  // namespace snow
