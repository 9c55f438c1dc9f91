#include "platform/scene/keys.h"

#include <array>

namespace snow {

namespace {

// SDL's codes: a printable key is its character (lower case for letters), any other is its
// scancode with bit 30 set.
constexpr std::int32_t scan(std::int32_t scancode) {
    return scancode | (1 << 30);
}

constexpr std::array kKeys = {
    KeyName{'a', "A"},
    KeyName{'b', "B"},
    KeyName{'c', "C"},
    KeyName{'d', "D"},
    KeyName{'e', "E"},
    KeyName{'f', "F"},
    KeyName{'g', "G"},
    KeyName{'h', "H"},
    KeyName{'i', "I"},
    KeyName{'j', "J"},
    KeyName{'k', "K"},
    KeyName{'l', "L"},
    KeyName{'m', "M"},
    KeyName{'n', "N"},
    KeyName{'o', "O"},
    KeyName{'p', "P"},
    KeyName{'q', "Q"},
    KeyName{'r', "R"},
    KeyName{'s', "S"},
    KeyName{'t', "T"},
    KeyName{'u', "U"},
    KeyName{'v', "V"},
    KeyName{'w', "W"},
    KeyName{'x', "X"},
    KeyName{'y', "Y"},
    KeyName{'z', "Z"},
    KeyName{'0', "0"},
    KeyName{'1', "1"},
    KeyName{'2', "2"},
    KeyName{'3', "3"},
    KeyName{'4', "4"},
    KeyName{'5', "5"},
    KeyName{'6', "6"},
    KeyName{'7', "7"},
    KeyName{'8', "8"},
    KeyName{'9', "9"},
    KeyName{' ', "Space"},
    KeyName{'\r', "Return"},
    KeyName{'\x1b', "Escape"},
    KeyName{'\b', "Backspace"},
    KeyName{'\t', "Tab"},
    KeyName{',', ","},
    KeyName{'.', "."},
    KeyName{'/', "/"},
    KeyName{';', ";"},
    KeyName{'\'', "'"},
    KeyName{'[', "["},
    KeyName{']', "]"},
    KeyName{'-', "-"},
    KeyName{'=', "="},
    KeyName{'\\', "\\"},
    KeyName{'`', "`"},
    KeyName{127, "Delete"},
    KeyName{scan(79), "Right"},
    KeyName{scan(80), "Left"},
    KeyName{scan(81), "Down"},
    KeyName{scan(82), "Up"},
    KeyName{scan(58), "F1"},
    KeyName{scan(59), "F2"},
    KeyName{scan(60), "F3"},
    KeyName{scan(61), "F4"},
    KeyName{scan(62), "F5"},
    KeyName{scan(63), "F6"},
    KeyName{scan(64), "F7"},
    KeyName{scan(65), "F8"},
    KeyName{scan(66), "F9"},
    KeyName{scan(67), "F10"},
    KeyName{scan(68), "F11"},
    KeyName{scan(69), "F12"},
    KeyName{scan(73), "Insert"},
    KeyName{scan(74), "Home"},
    KeyName{scan(75), "PageUp"},
    KeyName{scan(77), "End"},
    KeyName{scan(78), "PageDown"},
    KeyName{scan(88), "Keypad Enter"},
    KeyName{scan(224), "Left Ctrl"},
    KeyName{scan(225), "Left Shift"},
    KeyName{scan(226), "Left Alt"},
    KeyName{scan(228), "Right Ctrl"},
    KeyName{scan(229), "Right Shift"},
    KeyName{scan(230), "Right Alt"},
};

}  // namespace

std::span<const KeyName> known_keys() {
    return kKeys;
}

std::int32_t key_code(std::string_view name) {
    for (const KeyName& k : kKeys)
        if (k.name == name) return k.code;
    return 0;
}

std::string_view key_name(std::int32_t code) {
    for (const KeyName& k : kKeys)
        if (k.code == code) return k.name;
    return {};
}

}  // namespace snow
