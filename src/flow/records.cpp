/*
 * Keeps one optional record per level and moves the whole book to and from JSON text. load() reads
 * the file and hands it to parse(), which takes the entire book or nothing; save() writes what
 * text() makes. Levels count from 0 in the code and from "1" in the file. set() overwrites without
 * comparing, so beats() has to be asked first, and prune_replays() needs the book already updated,
 * because it spares the replays that the book names.
 */
#include "flow/records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/scene_data.h"

namespace records {

namespace fs = std::filesystem;
using nlohmann::json;

const char* medal_label(Medal m) {
    switch (m) {
        case Medal::gold:
            return "GOLD";
        case Medal::silver:
            return "SILVER";
        case Medal::bronze:
            return "BRONZE";
        case Medal::none:
            break;
    }
    return "";
}

// These words are part of the file's format: medal_from_key() compares against them, so changing
// one makes records saved earlier fail to parse.
const char* medal_key(Medal m) {
    switch (m) {
        case Medal::gold:
            return "gold";
        case Medal::silver:
            return "silver";
        case Medal::bronze:
            return "bronze";
        case Medal::none:
            break;
    }
    return "none";
}

// Searches through medal_key() so that both directions share one set of words. A medal added to
// the enum must be added to this list too.
std::optional<Medal> medal_from_key(std::string_view key) {
    for (Medal m : {Medal::none, Medal::bronze, Medal::silver, Medal::gold})
        if (key == medal_key(m)) return m;
    return std::nullopt;
}

// The limits are inclusive and tested from gold down, so they must rise from gold to bronze. With
// 60, 75 and 90, a run of 75.0 earns silver and one of 75.01 bronze.
Medal medal_for(double seconds, const MedalTimes& t) {
    if (seconds <= t.gold) return Medal::gold;
    if (seconds <= t.silver) return Medal::silver;
    if (seconds <= t.bronze) return Medal::bronze;
    return Medal::none;
}

std::string clock_text(double seconds) {
    // Rounded to hundredths before it is split, so that a carry reaches the minutes: 59.996
    // becomes 6000 and prints as "1:00.00", not "60.00". 87.4 becomes 8740, which gives 1 minute,
    // 87 % 60 = 27 seconds and 40 hundredths.
    const long centis = std::lround(std::max(seconds, 0.0) * 100);
    char buf[32];
    if (centis < 6000)
        std::snprintf(buf, sizeof buf, "%ld.%02ld", centis / 100, centis % 100);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld.%02ld", centis / 6000, centis / 100 % 60,
                      centis % 100);
    return buf;
}

// ---------------------------------------------------------------- the file

namespace {

// A replay's name: a plain file name, so a record can never lead out of replays/.
bool plain_name(const std::string& s) {
    return !s.empty() && s.size() <= 128 && s.find_first_of("/\\") == std::string::npos &&
           s != "." && s != ".." && s.find('\0') == std::string::npos;
}

std::optional<LevelRecord> parse_record(const json& j, const std::string& where,
                                        std::string* error) {
    auto fail = [&](const std::string& what) {
        *error = where + ": " + what;
        return std::nullopt;
    };
    if (!j.is_object()) return fail("expected an object");
    LevelRecord r;
    // The six fields must all be there, and the loop below refuses names it does not know, so a
    // record that parses has each field set from the file.
    for (const char* key : {"seconds", "steps", "medal", "replay", "game", "scene"})
        if (!j.contains(key)) return fail(std::string("no \"") + key + "\"");
    for (auto& [key, v] : j.items()) {
        if (key == "seconds") {
            if (!v.is_number() || !(v.get<double>() >= 0) || v.get<double>() > 1e7)
                return fail("seconds: expected a time");
            r.seconds = v.get<double>();
        } else if (key == "steps") {
            // The JSON library does not count -1 or 2.0 as unsigned, so both fail here; the upper
            // limit keeps the cast to 32 bits exact.
            if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xffffffffULL)
                return fail("steps: expected a count");
            r.steps = static_cast<std::uint32_t>(v.get<std::uint64_t>());
        } else if (key == "medal") {
            const auto m = v.is_string() ? medal_from_key(v.get<std::string>()) : std::nullopt;
            if (!m) return fail("medal: expected \"gold\", \"silver\", \"bronze\" or \"none\"");
            r.medal = *m;
        } else if (key == "replay") {
            if (!v.is_string() || !plain_name(v.get<std::string>()))
                return fail("replay: expected a file name");
            r.replay = v.get<std::string>();
        } else if (key == "game") {
            if (!v.is_string() || v.get<std::string>().size() > 64)
                return fail("game: expected a version");
            r.game_version = v.get<std::string>();
        } else if (key == "scene") {
            // The checksum as 16 hexadecimal digits: JSON numbers lose bits past 2^53.
            const std::string h = v.is_string() ? v.get<std::string>() : std::string();
            // Checked before std::stoull, which would throw on text without a number and would
            // accept a sign, leading spaces or "0x". Sixteen digits just fill 64 bits.
            if (h.size() != 16 || h.find_first_not_of("0123456789abcdef") != std::string::npos)
                return fail("scene: expected 16 hexadecimal digits");
            r.scene_checksum = std::stoull(h, nullptr, 16);
        } else {
            return fail("unknown field \"" + snow::one_line(key) + "\"");
        }
    }
    return r;
}

}  // namespace

std::optional<RecordsBook> RecordsBook::parse(std::string_view text, std::string* error) {
    try {
        // Looks at the raw text before json::parse builds a tree from it. The exception is turned
        // into an ordinary parse failure.
        snow::check_json_depth(text, file_name);
    } catch (const std::exception&) {
        *error = "nested too deeply";
        return std::nullopt;
    }
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        *error = "not valid JSON (byte " + std::to_string(e.byte) + ")";
        return std::nullopt;
    }
    if (!j.is_object()) {
        *error = "expected an object";
        return std::nullopt;
    }
    // contains() comes first because operator[] on a json object that is not const adds a missing
    // key.
    if (!j.contains("version") || !j["version"].is_number_unsigned()) {
        *error = "/version: expected a number";
        return std::nullopt;
    }
    if (j["version"].get<std::uint64_t>() != format) {
        *error = "/version: " + std::to_string(j["version"].get<std::uint64_t>()) +
                 ", a version this game does not know";
        return std::nullopt;
    }
    RecordsBook book;
    for (auto& [key, v] : j.items()) {
        if (key == "version") continue;
        // A file without "levels" passes as an empty book. Another key, or a "levels" that is not
        // an object, fails the whole parse.
        if (key != "levels" || !v.is_object()) {
            *error = "/" + snow::one_line(key) + ": unknown field";
            return std::nullopt;
        }
        for (auto& [level, record] : v.items()) {
            int n = 0;
            const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), n);
            // The key must be the number in its plain form: "3x" leaves a character unread, and
            // "03" reads as 3 but differs from std::to_string(3). Otherwise "3" and "03" could
            // both fill the same slot.
            if (ec != std::errc() || end != level.data() + level.size() || n < 1 || n > levels ||
                std::to_string(n) != level) {
                *error = "/levels/" + snow::one_line(level) + ": expected a level 1 to 10";
                return std::nullopt;
            }
            auto r = parse_record(record, "/levels/" + level, error);
            if (!r) return std::nullopt;
            book.levels_[static_cast<std::size_t>(n - 1)] = std::move(*r);
        }
    }
    return book;
}

std::string RecordsBook::text() const {
    json levels_j = json::object();
    for (int i = 0; i < levels; ++i) {
        const auto& r = levels_[static_cast<std::size_t>(i)];
        if (!r) continue;
        // Sixteen digits and the terminator. The zero padding matters, since parse_record()
        // refuses a shorter checksum.
        char scene[17];
        std::snprintf(scene, sizeof scene, "%016llx",
                      static_cast<unsigned long long>(r->scene_checksum));
        levels_j[std::to_string(i + 1)] = {{"seconds", r->seconds},        {"steps", r->steps},
                                           {"medal", medal_key(r->medal)}, {"replay", r->replay},
                                           {"game", r->game_version},      {"scene", scene}};
    }
    json j = {{"version", format}, {"levels", levels_j}};
    return j.dump(1) + "\n";
}

RecordsBook RecordsBook::load(const fs::path& dir, snow::Log& log) {
    const fs::path path = dir / file_name;
    const snow::FileText file = snow::read_regular_file(path, max_file_size);
    if (file.state == snow::FileText::State::missing) return {};
    // Holds the reading error at first; parse() puts its own reason here when the file was read
    // but not understood.
    std::string why = file.error;
    if (file.state == snow::FileText::State::read) {
        if (auto book = parse(file.text, &why)) return std::move(*book);
    }
    // A denied file stays where it is, as nothing shows that its contents are bad. Other failures
    // go on to keep_aside() below, so that the next save() does not replace the only copy.
    if (file.state == snow::FileText::State::denied) {
        log.error("[records] cannot read " + path.string() + " (" + why +
                  "): the records start empty and this run keeps none");
        return {};
    }
    log.error("[records] " + path.string() + ": " + why + "; the records start empty, " +
              snow::keep_aside(path));
    return {};
}

// Null for a level outside 0 to 9 or one without a record. The pointer leads into this book's own
// array, so it must not outlive the book, and a set() on the same level changes what it shows.
const LevelRecord* RecordsBook::entry(int level) const {
    if (level < 0 || level >= levels) return nullptr;
    const auto& r = levels_[static_cast<std::size_t>(level)];
    return r ? &*r : nullptr;
}

const LevelRecord* RecordsBook::best(int level, std::string_view game_version,
                                     std::uint64_t scene_checksum) const {
    const LevelRecord* r = entry(level);
    if (!r || r->game_version != game_version || r->scene_checksum != scene_checksum)
        return nullptr;
    return r;
}

// A record from another game version or other scene data counts as none, so a run of whatever time
// beats it. An equal time does not: 40.0 against 40.0 keeps the older record.
bool RecordsBook::beats(int level, double seconds, std::string_view game_version,
                        std::uint64_t scene_checksum) const {
    if (level < 0 || level >= levels) return false;
    const LevelRecord* r = best(level, game_version, scene_checksum);
    return !r || seconds < r->seconds;
}

void RecordsBook::set(int level, LevelRecord record) {
    if (level < 0 || level >= levels) return;
    levels_[static_cast<std::size_t>(level)] = std::move(record);
}

std::string RecordsBook::save(const fs::path& dir) const {
    return snow::replace_file(dir / file_name, text());
}

std::vector<std::string> prune_replays(const fs::path& dir, const RecordsBook& book) {
    std::vector<std::string> removed;
    std::error_code ec;
    struct Run {
        fs::path path;
        fs::file_time_type when;
        std::uintmax_t size = 0;
    };
    std::vector<Run> others;
    std::uintmax_t total = 0;
    // Given an error code, a missing directory makes an empty loop instead of an exception.
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        std::error_code e2;
        if (!e.is_regular_file(e2) || e.path().extension() != ".replay") continue;
        const std::uintmax_t size = e.file_size(e2);
        if (e2) continue;
        // Replays that a record names count towards the total as well, although they are not
        // candidates for removal.
        total += size;
        const std::string name = e.path().filename().string();
        bool kept = false;
        for (int i = 0; i < levels; ++i)
            if (const LevelRecord* r = book.entry(i); r && r->replay == name) kept = true;
        if (!kept) others.push_back({e.path(), e.last_write_time(e2), size});
    }
    // Newest first; names break ties so that the order is the same every time.
    std::sort(others.begin(), others.end(), [](const Run& a, const Run& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    // Goes from the oldest at the back to the newest. Those at index 3 and above go whatever the
    // total is; the newest three go only while the directory is over the bound. With five small
    // files, 4 and 3 are removed and the loop stops at 2. When the best runs alone exceed the
    // bound, the newest three go too.
    for (std::size_t i = others.size(); i-- > 0;) {
        if (i < static_cast<std::size_t>(recent_runs) && total <= replays_bound) break;
        std::error_code e2;
        // A file that could not be removed still counts in the total and is not reported.
        if (fs::remove(others[i].path, e2)) {
            total -= others[i].size;
            removed.push_back(others[i].path.filename().string());
        }
    }
    return removed;
}

}  // namespace records
