#include "platform/scene/icons.h"

#include <array>

namespace snow {

namespace {

// The icons the scenes use; a desktop test holds the code points to the installed font's
// style sheet.
constexpr std::array kIcons = {
    IconGlyph{"seat-recline-normal", 0xF482},
    IconGlyph{"check-circle", 0xF5E0},
    IconGlyph{"alert-circle", 0xF028},
    IconGlyph{"close-circle", 0xF159},
    IconGlyph{"coin", 0xF178},
    IconGlyph{"star", 0xF4CE},
    IconGlyph{"steering", 0xF4D4},
    IconGlyph{"bullhorn", 0xF0E6},
    IconGlyph{"camera", 0xF100},
    IconGlyph{"video", 0xF567},
    IconGlyph{"pause", 0xF3E4},
    IconGlyph{"play", 0xF40A},
    IconGlyph{"settings", 0xF493},
    IconGlyph{"information", 0xF2FC},
    IconGlyph{"exit-to-app", 0xF206},
    IconGlyph{"keyboard", 0xF30C},
    IconGlyph{"gamepad-variant", 0xF297},
    IconGlyph{"lock", 0xF33E},
    IconGlyph{"trophy", 0xF538},
    IconGlyph{"flag-checkered", 0xF23C},
    IconGlyph{"clock", 0xF150},
    IconGlyph{"speedometer", 0xF4C5},
    IconGlyph{"map", 0xF34D},
    IconGlyph{"help-circle", 0xF2D7},
    IconGlyph{"home", 0xF2DC},
    IconGlyph{"refresh", 0xF450},
    IconGlyph{"skip-next", 0xF4AD},
    IconGlyph{"arrow-left", 0xF04D},
    IconGlyph{"volume-high", 0xF57E},
    IconGlyph{"music-note", 0xF387},
    IconGlyph{"monitor", 0xF379},
    IconGlyph{"truck-delivery", 0xF53E},
    IconGlyph{"weather-snowy", 0xF598},
    IconGlyph{"map-marker", 0xF34E},
};

}  // namespace

std::span<const IconGlyph> icon_glyphs() {
    return kIcons;
}

std::uint32_t icon_code(std::string_view name) {
    for (const IconGlyph& g : kIcons)
        if (g.name == name) return g.code;
    return 0;
}

}  // namespace snow
