/*
 * Resolves a fontconfig name to the path of one font file. The name is parsed into a pattern,
 * filled in by the configuration's rules and defaults, and matched; the match must then pass a
 * format check and, on request, a family check. Each call loads a configuration of its own and
 * destroys it on the single way out after loading, so failures set `why` and fall through instead
 * of returning.
 */
#include "platform/desktop/fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string_view>

namespace snow::desktop {

namespace {

struct PatternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

}  // namespace

// `why` must not be null: failures write through it unchecked, and success leaves it untouched.
std::optional<std::filesystem::path> find_font(const std::string& name, std::string* why,
                                               bool same_family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        *why = "fontconfig cannot load its configuration";
        return std::nullopt;
    }
    std::optional<std::filesystem::path> found;
    Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str())));
    if (!pattern) {
        *why = "fontconfig cannot read the name";
    } else {
        // Both substitutions have to come before FcFontMatch, which expects a pattern completed by
        // the configuration's rules and then the defaults.
        FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        // The match is the nearest font, not necessarily the one named, hence the checks below.
        Pattern match(FcFontMatch(config, pattern.get(), &result));
        FcChar8* file = nullptr;
        FcChar8* format = nullptr;
        if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
            *why = "fontconfig knows no font at all";
        } else if (FcPatternGetString(match.get(), FC_FONTFORMAT, 0, &format) != FcResultMatch ||
                   (std::string_view(reinterpret_cast<const char*>(format)) != "TrueType" &&
                    std::string_view(reinterpret_cast<const char*>(format)) != "CFF")) {
            *why = std::string("the best match, ") + reinterpret_cast<const char*>(file) +
                   ", is not a TrueType or OpenType font";
        } else if (FcChar8* family = nullptr;
                   same_family &&
                   (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
                    !name.starts_with(reinterpret_cast<const char*>(family)))) {
            *why = std::string("the best match is another font, ") +
                   reinterpret_cast<const char*>(file);
        } else {
            // The string belongs to `match`, so the path copies it before the pattern is freed.
            found = std::filesystem::path(reinterpret_cast<const char*>(file));
        }
    }
    FcConfigDestroy(config);
    return found;
}

}  // namespace snow::desktop
