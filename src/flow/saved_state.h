// Everything the game keeps in the preference store, declared once: each key with its type, its
// default and what it holds. Code reads and writes these through the declarations below; a new
// preference is one more line here (see docs/engine.md, "Preferences").
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/setting.h"

namespace saved {

inline constexpr std::int32_t level_count = 10;
inline constexpr std::int32_t coin_reward = 300;

// The level the player chose in the menu, carried into the gameplay scene: 0 to 9 while a
// level plays (the player sees L + 1), 10 after the last level's next; 0 at app start, kept in
// memory for the run, never stored. The menu knows it as mainscen7::Levelno.
inline std::int32_t selected_level = 0;

using snow::FloatSetting;
using snow::IndexedIntSetting;
using snow::IntSetting;

inline constexpr IndexedIntSetting level_done{"l", level_count, 0, "1 once level L is completed"};
inline constexpr IntSetting coins{"coins", 0, "the player's coin total; grows by coin_reward"};
inline constexpr FloatSetting music{"Music", 0.0f, "music volume; restored if music_saved is 1.0"};
inline constexpr FloatSetting sound{"Sound", 0.0f, "sound volume; restored if sound_saved is 1.0"};
inline constexpr FloatSetting music_saved{"Music00", 0.0f, "1.0 once Music was saved, even as 0.0"};
inline constexpr FloatSetting sound_saved{"Sound00", 0.0f, "1.0 once Sound was saved, even as 0.0"};

// The player's choices beyond the volumes, kept by PlayerOptions.
inline constexpr IntSetting control_scheme{
    "Controls", 0, "1: the steering wheel, 2: the arrow buttons, 0: never chosen"};
inline constexpr IntSetting camera_view{"CameraView", 0,
                                        "the truck camera: 0 chase, 1 cab, 2 high"};
inline constexpr IntSetting map_north_up{
    "MapNorthUp", 0, "1: the minimap keeps north up; 0: it turns with the truck"};
inline constexpr IntSetting help_seen{"HelpSeen", 0, "1 once the first level's help was shown"};

// Records, ghosts and the paint shop (docs/replays.md). "coins" stays the total earned: the
// shop counts what was spent apart, so the reward and the coin label are as they were.
inline constexpr IntSetting ghost{"Ghost", 1, "1: the level's best run drives along as a ghost"};
inline constexpr IntSetting coins_spent{"CoinsSpent", 0, "coins paid in the paint shop"};
inline constexpr IntSetting paints_owned{"PaintsOwned", 1, "bit i set: paint i is bought (0 is)"};
inline constexpr IntSetting body_paint{"BodyPaint", 0, "the truck's paint: an index of the shop's"};
inline constexpr IntSetting cover_paint{"CoverPaint", 0, "the load's cover: an index, 0 its own"};

// The typewriter reads "Music" as an integer (snow::get_as_int): Music only ever holds a float,
// so that read is 0 and the letter sound does not depend on the music setting.

// "l1" for level 0 up to "l10" for level 9; empty for any other level.
std::string level_key(std::int32_t level);

// a + b, held at the int32 limits instead of wrapping round.
std::int32_t saturating_add(std::int32_t a, std::int32_t b);

// Reads "coins", adds the completion reward and writes the sum back. The balance stops at the
// largest 32-bit value: a plain add would wrap a long-running player's balance negative.
void add_coin_reward(snow::PrefsStore& prefs);

}  // namespace saved
