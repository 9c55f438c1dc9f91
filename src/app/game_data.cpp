/*
 * Finds the directory with the game's own files by testing candidate places for a build.json, and
 * words the messages about the result. game_data_places() gathers the candidates from the process,
 * find_game_data() tries them in order of preference and records each one, and
 * missing_game_data_message() turns that record into text. Failure is an empty `dir`, not an
 * exception.
 */
#include "app/game_data.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "app/build_config.h"

namespace fs = std::filesystem;

GameDataLookup find_game_data(const GameDataPlaces& places) {
    GameDataLookup r;
    auto holds_game_data = [&](const fs::path& dir) {
        // A moved install reaches the same directory as the configured path through "..".
        const fs::path place = dir.lexically_normal();
        for (const auto& seen : r.looked) {
            // A repeat can be refused untested: a place already in the list has failed, since the
            // first success ends the search.
            if (seen == place) return false;
        }
        r.looked.push_back(place);
        std::error_code ec;
        // With `ec` a place that cannot be read counts as holding nothing instead of throwing.
        if (!fs::is_regular_file(place / "build.json", ec)) return false;
        r.dir = place;
        return true;
    };
    // A place the player named is the only one tried: falling back would quietly play other
    // files than the ones asked for.
    if (!places.option.empty()) {
        r.named_by = "--game-data";
        holds_game_data(places.option);
        return r;
    }
    if (!places.env.empty()) {
        r.named_by = "SNOWHAUL_DATA_DIR";
        holds_game_data(places.env);
        return r;
    }
    if (!places.exe_dir.empty()) {
        if (holds_game_data(places.exe_dir / "data")) return r;
        // Joined with an empty path, this would test the binary's own directory.
        if (!places.from_binary.empty() && holds_game_data(places.exe_dir / places.from_binary)) {
            return r;
        }
    }
    if (!places.installed.empty()) holds_game_data(places.installed);
    return r;
}

GameDataPlaces game_data_places(const fs::path& option) {
    GameDataPlaces p;
    p.option = option;
    if (const char* env = std::getenv("SNOWHAUL_DATA_DIR"); env && *env) p.env = env;
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, exe_dir stays empty and both places relative to the binary are
    // skipped.
    if (!ec) p.exe_dir = exe.parent_path();
    p.from_binary = build_config::game_data_from_binary;
    p.installed = build_config::installed_game_data;
    return p;
}

std::string missing_game_data_message(const GameDataLookup& lookup) {
    std::string m = "no game data (build.json) in ";
    for (std::size_t i = 0; i < lookup.looked.size(); ++i) {
        if (i > 0) m += i + 1 == lookup.looked.size() ? " or " : ", ";
        m += lookup.looked[i].string();
    }
    if (lookup.looked.empty()) m += "any place (--game-data DIR names one)";
    if (!lookup.named_by.empty()) m += " (from " + lookup.named_by + ")";
    return m;
}

std::string game_data_writable_by_others(const fs::path& dir) {
    for (const fs::path& place : {dir, dir / "scenes", dir / "build.json"}) {
        // stat() follows symbolic links, so the mode is the target's; a place that is missing is
        // passed over.
        struct stat st {};
        if (::stat(place.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0) {
            return "[game data] " + place.string() +
                   ": writable by other users, who can change what the game loads and the pages "
                   "it opens";
        }
    }
    return {};
}
