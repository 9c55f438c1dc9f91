/*
 * Turns the ad enums and banner sizes into short lower-case names. The enum versions return string
 * literals, so their pointers stay valid for the whole run, while the size version builds a
 * std::string because an adaptive width becomes part of the name. No switch has a default: a value
 * outside the enumerators falls through to "?".
 */
#include "platform/sdk/ads_sdk.h"

namespace snow::ads {

const char* to_string(Position p) {
    switch (p) {
        case Position::top:
            return "top";
        case Position::bottom:
            return "bottom";
        case Position::top_left:
            return "top_left";
        case Position::top_right:
            return "top_right";
        case Position::bottom_left:
            return "bottom_left";
        case Position::bottom_right:
            return "bottom_right";
        case Position::center:
            return "center";
    }
    return "?";
}

std::string to_string(const Size& s) {
    switch (s.kind) {
        case Size::Kind::standard:
            return "standard";
        case Size::Kind::medium_rectangle:
            return "medium_rectangle";
        case Size::Kind::smart:
            return "smart";
        case Size::Kind::anchored_adaptive:
            // full_width is -1, so it gets a name of its own instead of "adaptive_-1"; a width of
            // 320 gives "adaptive_320".
            return s.width == Size::full_width ? "adaptive_full_width"
                                               : "adaptive_" + std::to_string(s.width);
    }
    return "?";
}

const char* to_string(Format f) {
    switch (f) {
        case Format::banner:
            return "banner";
        case Format::interstitial:
            return "interstitial";
        case Format::rewarded_interstitial:
            return "rewarded_interstitial";
        case Format::rewarded:
            return "rewarded";
        case Format::app_open:
            return "app_open";
    }
    return "?";
}

}  // namespace snow::ads
