// A finished run as the game keeps it: the level, the game's version, the scene data it was
// played on, what the run achieved (its time, its distance, its splits, the truck's poses for
// a ghost) and the tape of its inputs that proves it (docs/replays.md). The file is a magic
// and a zlib stream; every number in it is checked when it is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/input_tape.h"
#include "platform/core/math.h"

namespace replay {

inline constexpr std::uint64_t format = 1;
// A replay file holds at most this (a two-hour run at 60 fps takes some 300 KB).
inline constexpr std::size_t max_file_size = std::size_t{4} << 20;
inline constexpr std::size_t max_unpacked = std::size_t{32} << 20;
// The ghost's poses: one every this many fixed steps from the start (0.1 s at 50 a second).
inline constexpr std::uint32_t pose_stride = 5;
inline constexpr std::size_t max_splits = 64;

// The truck's pose to a centimetre and a 1/32767 of its rotation.
struct GhostPose {
    std::int32_t x = 0, y = 0, z = 0;                 // cm
    std::int16_t qx = 0, qy = 0, qz = 0, qw = 32767;  // the rotation times 32767
    static GhostPose of(const snow::Vec3& at, const snow::Quat& turn);
    snow::Vec3 position() const;
    snow::Quat rotation() const;
    friend bool operator==(const GhostPose&, const GhostPose&) = default;
};

// What a run achieved, counted from the first fixed step at which the truck's controls
// worked (the start) up to the step at whose end the truck entered the finish.
struct RunResult {
    bool finished = false;
    std::uint32_t steps = 0;  // fixed steps from the start to the finish
    double seconds = 0;       // those steps' game time
    float distance = 0;       // m the truck moved over the ground
    double off_road = 0;      // s with the truck's middle off every road
    std::int32_t knocks = 0;  // hard knocks: the truck jolted as by a hit
    bool belt_at_start = false;
    double belt_open = 0;  // s driven with the seat belt open
    std::int32_t coins = 0;
    struct Split {
        std::string tag;  // the mission zone's tag
        std::uint32_t step = 0;
        friend bool operator==(const Split&, const Split&) = default;
    };
    std::vector<Split> splits;     // the mission zones reached, in order, the finish last
    std::vector<GhostPose> poses;  // every pose_stride steps from the start, and at the finish
    friend bool operator==(const RunResult&, const RunResult&) = default;
};

struct Replay {
    std::string game_version;
    std::string scene;
    std::uint64_t scene_checksum = 0;
    std::int32_t level = -1;  // 0 to 9
    double fixed_dt = 0.02;   // s per physics step
    RunResult result;         // what the run claims
    snow::InputTape tape;     // what it was played with
};

// The file's bytes.
std::string encode(const Replay& r);
// The replay in `bytes`; nullopt with one line why ("not a replay", "damaged", "frame 12: ...")
// when they are not one.
std::optional<Replay> decode(std::string_view bytes, std::string* error);
// Read from a file (at most max_file_size); errors name the file.
std::optional<Replay> load(const std::filesystem::path& file, std::string* error);

// "level03-1m27.40s-3f9a0c12.replay": the level, the time and a part of the checksum of the
// bytes, so that two runs never share a name and the same run always has the same.
std::string file_name(const Replay& r, std::string_view bytes);

}  // namespace replay
