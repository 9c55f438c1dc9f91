// The command line:
//   snowhaul [--headless] [--script FILE] [--trace FILE|-] [--data-dir DIR] [--fps N]
//            [--device-ram MB] [--render-scale auto|S] [--screenshot-dir DIR]
//            [--game-data DIR] [--verify-replay FILE] [--prove-replays] [--version]
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

struct CommandLine {
    bool headless = false;
    std::string script;
    std::string trace;
    std::string data_dir;
    double fps = 60;
    std::optional<std::int32_t> device_ram_mb;
    float render_scale = 0;  // of the window's resolution, 0.7 to 1; 0: chosen by frame time
    std::string screenshot_dir = ".";
    std::string game_data;       // empty: look where game_data.h says
    std::string verify_replay;   // a replay to play through and check, then exit
    bool prove_replays = false;  // the game's replay check, replays named on stdin
    bool help = false;
    bool version = false;
};

// The whole of `text` as a number: no sign but '-', no spaces, no hexadecimal.
template <typename T>
bool whole_number(const std::string& text, T* out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Null with a one-line reason on a bad command line.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args,
                                              std::string* error);
const char* usage_text();
