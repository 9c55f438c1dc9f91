// The keys the game can bind, by the names SDL gives them ("B", "Escape", "Left Shift") and by
// number. The numbers are SDL's key codes, so that a saved binding reads the same in every
// backend and a desktop test can hold the table to SDL's own; headless needs no SDL for them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace snow {

struct KeyName {
    std::int32_t code;
    std::string_view name;
};

// Every key a binding may name, in no particular order.
std::span<const KeyName> known_keys();
// 0 when the name is not a key of the table (names compare exactly, as SDL spells them).
std::int32_t key_code(std::string_view name);
// Empty for a code not in the table.
std::string_view key_name(std::int32_t code);

}  // namespace snow
