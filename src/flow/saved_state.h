// The keys the game keeps in the preference store, and the arithmetic on them.
#pragma once

#include <cstdint>
#include <string>

namespace snow {
class PrefsStore;
}

namespace saved {

inline constexpr const char* coins = "coins";
inline constexpr const char* music = "Music";
inline constexpr const char* sound = "Sound";
inline constexpr const char* music_saved = "Music00";
inline constexpr const char* sound_saved = "Sound00";

inline constexpr std::int32_t level_count = 10;
inline constexpr std::int32_t coin_reward = 300;

// "l1" for level 0 up to "l10" for level 9; empty for any other level.
std::string level_key(std::int32_t level);

// a + b, held at the int32 limits instead of wrapping round.
std::int32_t saturating_add(std::int32_t a, std::int32_t b);

// Reads "coins", adds the completion reward and writes the sum back. The balance stops at the
// largest 32-bit value: a plain add would wrap a long-running player's balance negative.
void add_coin_reward(snow::PrefsStore& prefs);

}  // namespace saved
