// The paint shop's colours for the truck and its load's cover, and what a player owns of them
// (saved_state.h: the paints bought, the ones chosen, the coins spent). The first colour is the
// truck's own, there from the start; for the cover, 0 is the load's own colour.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/scene/model.h"

namespace snow {
class PrefsStore;
}

namespace paint {

struct Colour {
    const char* name;
    const char* hex;  // sRGB, "#rrggbb", lower case
    std::int32_t price;
};

inline constexpr std::array<Colour, 8> palette{{
    {"Factory red", "#d8312b", 0},
    {"Arctic white", "#f2f4f5", 300},
    {"Harbour blue", "#2f6fb5", 300},
    {"Forest green", "#3f8f45", 600},
    {"Sunrise orange", "#f57c20", 600},
    {"Night navy", "#24385e", 900},
    {"Taxi yellow", "#f2b81f", 900},
    {"Berry", "#b2245f", 1500},
}};
inline constexpr int count = static_cast<int>(palette.size());

snow::Color color(int index);  // of palette[index], clamped into the palette
// The coins the player may still spend: earned less spent, never below 0.
std::int32_t spendable(const snow::PrefsStore& prefs);
bool owned(const snow::PrefsStore& prefs, int index);
// Buys colour `index` when it is not owned and the coins are there; false otherwise.
bool buy(snow::PrefsStore& prefs, int index);
// The saved choices, each a colour the player owns (else the first).
int body_choice(const snow::PrefsStore& prefs);
int cover_choice(const snow::PrefsStore& prefs);
// The paint of choices `body` (0: the truck's own) and `cover` (0: the load's own) on `p`.
void apply(snow::Paint& p, int body, int cover);

}  // namespace paint

// Puts the player's saved paint on the Paint of its object when the scene starts (the truck of
// a level, the one on the menu's stand).
class TruckPaint : public snow::Component {
  public:
    static constexpr const char* type_name = "TruckPaint";
    static void describe(snow::Schema<TruckPaint>& s);
    void start() override;
};
