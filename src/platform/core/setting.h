// Preferences declared once: each key with its type, its default and a line saying what it
// holds, in one table of the game's (flow/saved_state.h). Code reads and writes a preference
// through its declaration, never through a key string and a default of its own:
//
//     inline constexpr snow::IntSetting coins{"coins", 0, "the player's coin total"};
//     coins.set(prefs, coins.get(prefs) + 300);
//
// A read returns the default when the key is absent or holds the other type, as the store does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/prefs.h"

namespace snow {

// What the store offers for each of its two types.
namespace setting_detail {
inline std::int32_t read(const PrefsStore& p, std::string_view key, std::int32_t fallback) {
    return p.get_int(key, fallback);
}
inline float read(const PrefsStore& p, std::string_view key, float fallback) {
    return p.get_float(key, fallback);
}
inline void write(PrefsStore& p, std::string_view key, std::int32_t v) {
    p.set_int(key, v);
}
inline void write(PrefsStore& p, std::string_view key, float v) {
    p.set_float(key, v);
}
}  // namespace setting_detail

// One key of type T (std::int32_t or float, the two types the store keeps).
template <typename T>
struct Setting {
    static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, float>,
                  "the preference store keeps 32-bit ints and floats only");

    std::string_view key;
    T fallback;              // what a read returns when the key holds no T
    std::string_view about;  // one line for people reading the table

    T get(const PrefsStore& prefs) const { return setting_detail::read(prefs, key, fallback); }
    void set(PrefsStore& prefs, T value) const { setting_detail::write(prefs, key, value); }
};

using IntSetting = Setting<std::int32_t>;
using FloatSetting = Setting<float>;

// A family of keys, one per index 0 to count - 1: the key of index i is `prefix` followed by
// i + 1 in decimal ("l1" for index 0). Indices outside the range have no key: a read returns
// the default and a write does nothing.
template <typename T>
struct IndexedSetting {
    static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, float>,
                  "the preference store keeps 32-bit ints and floats only");

    std::string_view prefix;
    std::int32_t count;
    T fallback;
    std::string_view about;

    bool has(std::int32_t index) const { return index >= 0 && index < count; }
    // Empty outside the range.
    std::string key(std::int32_t index) const {
        if (!has(index)) return {};
        return std::string(prefix) + std::to_string(index + 1);
    }
    T get(const PrefsStore& prefs, std::int32_t index) const {
        if (!has(index)) return fallback;
        return setting_detail::read(prefs, key(index), fallback);
    }
    void set(PrefsStore& prefs, std::int32_t index, T value) const {
        if (has(index)) setting_detail::write(prefs, key(index), value);
    }
};

using IndexedIntSetting = IndexedSetting<std::int32_t>;

// The integer read of a float setting's key, with the integer read's default 0. The store keeps
// each value's type, so this is 0 unless someone put an integer there by hand. For a reader
// that relies on exactly that; any other reader wants the setting's own get().
inline std::int32_t get_as_int(const PrefsStore& prefs, const FloatSetting& setting) {
    return prefs.get_int(setting.key, 0);
}

}  // namespace snow
