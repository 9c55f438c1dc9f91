// Where the game's own files (build.json, scenes/) are. In order, the first that holds a
// build.json wins:
//   1. --game-data DIR, when given (nothing else is tried);
//   2. $SNOWHAUL_DATA_DIR, when set (nothing else is tried);
//   3. data/ beside the binary: the build tree, so a developer always plays what they built;
//   4. the installed data relative to the binary (a prefix that was moved or a DESTDIR);
//   5. the installed data at the path configured at build time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct GameDataPlaces {
    std::filesystem::path option;       // --game-data; empty when not given
    std::filesystem::path env;          // $SNOWHAUL_DATA_DIR; empty when unset
    std::filesystem::path exe_dir;      // the running binary's directory; empty when unknown
    std::filesystem::path from_binary;  // the installed data relative to the installed binary
    std::filesystem::path installed;    // the installed data, absolute
};

struct GameDataLookup {
    std::filesystem::path dir;                  // empty when no place holds a build.json
    std::vector<std::filesystem::path> looked;  // every place tried, in order, no repeats
    std::string named_by;  // "--game-data" or "SNOWHAUL_DATA_DIR" when one of them chose
};

GameDataLookup find_game_data(const GameDataPlaces& places);

// The places for this process: the option, the environment, /proc/self/exe and the paths
// configured at build time.
GameDataPlaces game_data_places(const std::filesystem::path& option);

// One line for a failed lookup: "no game data (build.json) in A, B or C", or "... in A (from
// SNOWHAUL_DATA_DIR)".
std::string missing_game_data_message(const GameDataLookup& lookup);

// One line for the log when users other than the player may change the game data (the
// directory, its scenes/ or build.json writable by all, as a copy unpacked with the wrong
// umask may be): they could change what the game loads and the pages it opens. Empty when not.
std::string game_data_writable_by_others(const std::filesystem::path& dir);
