// The player's records: per level the best time, its medal and the replay that proves it, in
// "records.json" in the data directory (docs/replays.md). The file is replaced whole with the
// durable-write helper, so a kill at any moment leaves the last good records; one that cannot
// be read is set aside with one line and the book starts empty. Best runs' replays live in
// "replays/" beside it; pruning keeps those and a few recent runs under a bound.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snow {
class Log;
}

namespace records {

inline constexpr int levels = 10;
inline constexpr std::uint64_t format = 1;
inline constexpr std::size_t max_file_size = std::size_t{64} << 10;
// The replays directory stays under this, and keeps this many runs besides the best ones.
inline constexpr std::uintmax_t replays_bound = std::uintmax_t{1} << 20;
inline constexpr int recent_runs = 3;
inline constexpr const char* file_name = "records.json";
inline constexpr const char* replay_dir = "replays";

enum class Medal { none = 0, bronze, silver, gold };
// "GOLD", "SILVER", "BRONZE", "" for none; and back ("gold", ...) for the file.
const char* medal_label(Medal m);
const char* medal_key(Medal m);
std::optional<Medal> medal_from_key(std::string_view key);

// A level's medal times: a run of at most `gold` seconds earns gold, and so on.
struct MedalTimes {
    double gold = 0, silver = 0, bronze = 0;
};
Medal medal_for(double seconds, const MedalTimes& times);

// "1:27.40"; "12.06" under a minute.
std::string clock_text(double seconds);

struct LevelRecord {
    double seconds = 0;
    std::uint32_t steps = 0;
    Medal medal = Medal::none;
    std::string replay;  // the file's name in replays/
    std::string game_version;
    std::uint64_t scene_checksum = 0;
    friend bool operator==(const LevelRecord&, const LevelRecord&) = default;
};

class RecordsBook {
  public:
    // Reads `dir`/records.json. A missing file is an empty book; one that cannot be read or
    // parsed is moved aside (keep_aside) with one error line naming it, and the book is empty.
    static RecordsBook load(const std::filesystem::path& dir, snow::Log& log);
    static std::optional<RecordsBook> parse(std::string_view text, std::string* error);
    std::string text() const;

    // The level's record, if it was made by this game and this scene data (another's
    // replay cannot prove it here).
    const LevelRecord* best(int level, std::string_view game_version,
                            std::uint64_t scene_checksum) const;
    const LevelRecord* entry(int level) const;
    // Whether a run of `seconds` would be a new best for the level.
    bool beats(int level, double seconds, std::string_view game_version,
               std::uint64_t scene_checksum) const;
    void set(int level, LevelRecord record);

    // Writes the book to `dir`/records.json (replace_file); "" or why not.
    std::string save(const std::filesystem::path& dir) const;

  private:
    std::array<std::optional<LevelRecord>, levels> levels_;
};

// Removes replays that no record names, oldest first, past the `recent_runs` newest of them and
// while the directory is over `replays_bound`. Returns the files removed.
std::vector<std::string> prune_replays(const std::filesystem::path& dir, const RecordsBook& book);

}  // namespace records
