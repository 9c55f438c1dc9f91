#include "platform/core/prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/files.h"
#include "platform/core/json_text.h"
#include "platform/core/log.h"

namespace snow {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::size_t max_file_size = std::size_t{16} << 20;
constexpr int max_depth = 32;
constexpr std::string_view format_marker = "snowhaul-prefs";
constexpr std::int64_t format_version = 1;
constexpr char hex_digits[] = "0123456789abcdef";

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    fs::path out = path;
    out += std::string(suffix);
    return out;
}

void append_hex_byte(std::string& out, unsigned char c) {
    out += hex_digits[c >> 4];
    out += hex_digits[c & 15];
}

// Keys are byte strings. JSON strings cannot hold bytes that are not UTF-8, so such a key is
// written as "key_hex" (its bytes in hex) instead of "key"; every key round-trips.
void append_key_member(std::string& out, std::string_view key) {
    if (valid_utf8(key)) {
        out += "\"key\":";
        append_json_string(out, key);
        return;
    }
    out += "\"key_hex\":\"";
    for (char ch : key)
        append_hex_byte(out, static_cast<unsigned char>(ch));
    out += '"';
}

// How a key appears in a log line.
std::string describe_key(std::string_view key) {
    std::string out;
    append_key_member(out, key);
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decode_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::optional<std::uint32_t> decode_bits(std::string_view hex) {
    if (hex.size() != 8) return std::nullopt;
    std::uint32_t bits = 0;
    for (char c : hex) {
        const int v = hex_value(c);
        if (v < 0) return std::nullopt;
        bits = bits << 4 | static_cast<std::uint32_t>(v);
    }
    return bits;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the JSON number at the start of `s`, or 0 when it is not one.
std::size_t json_number_length(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && is_digit(s[i]))
            ++i;
        return i - from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return 0;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) return 0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return 0;
    }
    return i;
}

// True for a well-formed JSON number too large for a double. The JSON reader refuses the whole
// document over one of those, while a hand-edited "float": 1e999 should cost only its entry.
// Such a number is at least five characters long ("1e309").
bool overflows_double(std::string_view number) {
    double ignored = 0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), ignored);
    if (res.ec != std::errc::result_out_of_range) return false;
    // Out of range at one end or the other: the decimal exponent tells which.
    std::size_t i = number[0] == '-' ? 1 : 0;
    std::int64_t digits = 0, point = -1, first_nonzero = -1, exponent = 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        if (number[i] == '.') {
            point = digits;
            continue;
        }
        if (first_nonzero < 0 && number[i] != '0') first_nonzero = digits;
        ++digits;
    }
    if (point < 0) point = digits;
    if (i < number.size()) {
        bool negative = false;
        for (++i; i < number.size(); ++i) {
            if (number[i] == '-') negative = true;
            if (is_digit(number[i]) && exponent < 1'000'000'000) {
                exponent = exponent * 10 + (number[i] - '0');
            }
        }
        if (negative) exponent = -exponent;
    }
    return first_nonzero >= 0 && exponent + point - first_nonzero > 0;
}

std::string place(std::string_view text, std::size_t byte) {
    const std::size_t upto = std::min(byte > 0 ? byte - 1 : 0, text.size());
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + upto, '\n'));
    return "byte " + std::to_string(byte) + " (line " + std::to_string(line) + ")";
}

// The value of the four hex digits at `at`, if there are four.
std::optional<std::uint32_t> hex4(std::string_view text, std::size_t at) {
    if (at > text.size() || text.size() - at < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
        const int d = hex_value(text[k]);
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

// A JSON string whose text is not UTF-8: its place among the file's strings (keys included,
// in the order they appear) and its content as written.
struct BadString {
    std::size_t ordinal = 0;
    std::size_t begin = 0, size = 0;
};

// Scans the string whose opening quote is at `open` and returns the position of its closing
// quote (text.size() when there is none). The JSON reader refuses a whole document over one
// string that is not UTF-8 (a stray byte, an escaped surrogate without its pair), while such a
// key or value should cost only its entry: those bytes are blanked in `patched` (same length,
// so byte positions stay true) and `bad` is set. Other faults are left for the reader.
std::size_t scan_string(std::string_view text, std::size_t open, std::string& patched, bool& bad) {
    auto blank = [&](std::size_t at, std::size_t n) {
        if (patched.empty()) patched.assign(text);
        patched.replace(at, n, n, ' ');
        bad = true;
    };
    std::size_t i = open + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') return i;
        if (c == '\\') {
            if (i + 1 < text.size() && text[i + 1] == 'u') {
                const auto unit = hex4(text, i + 2);
                if (unit && *unit >= 0xd800 && *unit <= 0xdbff) {
                    const bool escape_next = text.substr(i + 6, 2) == "\\u";
                    const auto low = escape_next ? hex4(text, i + 8) : std::nullopt;
                    if (low && *low >= 0xdc00 && *low <= 0xdfff) {
                        i += 12;
                        continue;
                    }
                    blank(i, 6);
                } else if (unit && *unit >= 0xdc00 && *unit <= 0xdfff) {
                    blank(i, 6);
                }
                i += unit ? 6 : 2;
                continue;
            }
            i += 2;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = utf8_length(text.substr(i));
        if (len == 0) {
            blank(i, 1);
            ++i;
        } else {
            i += len;
        }
    }
    return i;
}

// Refuses nesting past max_depth before the JSON reader sees the text, and copies it into
// `patched` with each number that overflows a double rewritten as a finite one of the same
// length and sign, still out of float range, and with strings that are not UTF-8 made readable
// (listed in `bad`). Byte positions stay true. `patched` stays empty when nothing needed
// rewriting.
std::optional<std::string> prescan(std::string_view text, std::string& patched,
                                   std::vector<BadString>& bad) {
    int depth = 0;
    std::size_t strings = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            bool not_utf8 = false;
            const std::size_t close = scan_string(text, i, patched, not_utf8);
            if (not_utf8) bad.push_back({strings, i + 1, close - i - 1});
            ++strings;
            i = close;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) {
                return "nested deeper than " + std::to_string(max_depth) + " levels at " +
                       place(text, i + 1);
            }
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        } else if (c == '-' || is_digit(c)) {
            const std::size_t len = json_number_length(text.substr(i));
            const std::string_view big = c == '-' ? "-1e300" : "1e300";
            if (len >= big.size() && overflows_double(text.substr(i, len))) {
                if (patched.empty()) patched.assign(text);
                patched.replace(i, len, std::string(big) + std::string(len - big.size(), ' '));
            }
            if (len > 0) i += len - 1;
        }
    }
    return std::nullopt;
}

// The smallest magnitude that rounds to infinity as a float.
constexpr double float_overflow = 0x1.ffffffp127;

// Reads one entry into `key` and returns its value, or explains in `why` what is wrong.
std::optional<PrefValue> parse_entry(const json& entry, std::optional<std::string>& key,
                                     std::string& why) {
    if (!entry.is_object()) {
        why = "not an object";
        return std::nullopt;
    }
    const auto end = entry.end();
    const auto plain = entry.find("key"), hex = entry.find("key_hex");
    if ((plain == end) == (hex == end)) {
        why = "needs exactly one of \"key\" and \"key_hex\"";
        return std::nullopt;
    }
    if (plain != end) {
        if (plain->is_binary()) {  // stands for a string that is not UTF-8 (see prescan)
            const auto& written = plain->get_binary();
            key = std::string(written.begin(), written.end());
            why = "\"key\" is not valid UTF-8";
            return std::nullopt;
        }
        if (!plain->is_string()) {
            why = "\"key\" is not a string";
            return std::nullopt;
        }
        key = plain->get<std::string>();
    } else {
        auto bytes =
            hex->is_string() ? decode_hex(hex->get_ref<const std::string&>()) : std::nullopt;
        if (!bytes) {
            why = "\"key_hex\" is not a string of hex digit pairs";
            return std::nullopt;
        }
        key = std::move(*bytes);
    }

    const auto as_int = entry.find("int"), as_float = entry.find("float"),
               bits = entry.find("bits");
    const bool is_int = as_int != end, is_float = as_float != end || bits != end;
    if (is_int == is_float) {
        why = is_int ? "has both \"int\" and \"float\"" : "has neither \"int\" nor \"float\"";
        return std::nullopt;
    }
    if (is_int) {
        if (!as_int->is_number_integer()) {
            why = "\"int\" is not an integer";
            return std::nullopt;
        }
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        const bool in_range =
            as_int->is_number_unsigned()
                ? as_int->get<std::uint64_t>() <= std::uint64_t{hi}
                : as_int->get<std::int64_t>() >= lo && as_int->get<std::int64_t>() <= hi;
        if (!in_range) {
            why = "\"int\" is outside the 32-bit range";
            return std::nullopt;
        }
        return static_cast<std::int32_t>(as_int->get<std::int64_t>());
    }
    if (bits != end) {
        const auto value =
            bits->is_string() ? decode_bits(bits->get_ref<const std::string&>()) : std::nullopt;
        if (!value) {
            why = "\"bits\" is not 8 hex digits";
            return std::nullopt;
        }
        return std::bit_cast<float>(*value);
    }
    if (!as_float->is_number()) {
        why = "\"float\" is not a number";
        return std::nullopt;
    }
    const double d = as_float->get<double>();
    if (!(std::fabs(d) < float_overflow)) {
        why = "\"float\" is outside the float range";
        return std::nullopt;
    }
    // Between FLT_MAX and float_overflow the nearest float is FLT_MAX; say so without relying
    // on how the conversion treats values past the largest float.
    constexpr float top = std::numeric_limits<float>::max();
    if (std::fabs(d) > top) return d < 0 ? -top : top;
    return static_cast<float>(d);
}

bool same_bits(const PrefValue& a, const PrefValue& b) {
    if (a.index() != b.index()) return false;
    if (auto* i = std::get_if<std::int32_t>(&a)) return *i == std::get<std::int32_t>(b);
    return std::bit_cast<std::uint32_t>(std::get<float>(a)) ==
           std::bit_cast<std::uint32_t>(std::get<float>(b));
}

// --- files ------------------------------------------------------------------------------------

struct LoadedFile {
    FileText::State state = FileText::State::missing;
    std::optional<PrefParseResult> prefs;  // set when state is `read` and it parsed
    std::string error;
};

LoadedFile load_file(const fs::path& path) {
    FileText file = read_regular_file(path, max_file_size);
    LoadedFile out{file.state, std::nullopt, std::move(file.error)};
    if (file.state == FileText::State::read) out.prefs = parse_prefs(file.text, &out.error);
    return out;
}

}  // namespace

// --- text -------------------------------------------------------------------------------------

namespace {

// The file's JSON, or why not. A string value that is not UTF-8 comes out of the reader as a
// binary value holding the text as written: no string can be taken for it (see parse_entry).
std::optional<json> read_document(std::string_view text, std::string& why) {
    std::string patched;
    std::vector<BadString> bad;
    if (auto scan = prescan(text, patched, bad)) {
        why = std::move(*scan);
        return std::nullopt;
    }
    const std::string_view input = patched.empty() ? text : std::string_view(patched);
    std::size_t strings = 0, next_bad = 0;
    const json::parser_callback_t mark_bad = [&](int, json::parse_event_t event, json& parsed) {
        if (event != json::parse_event_t::key &&
            !(event == json::parse_event_t::value && parsed.is_string())) {
            return true;
        }
        if (next_bad < bad.size() && bad[next_bad].ordinal == strings) {
            const BadString& b = bad[next_bad++];
            if (event == json::parse_event_t::value) {
                const auto* from = reinterpret_cast<const std::uint8_t*>(text.data() + b.begin);
                parsed = json::binary(std::vector<std::uint8_t>(from, from + b.size));
            }
        }
        ++strings;
        return true;
    };
    try {
        return bad.empty() ? json::parse(input.begin(), input.end())
                           : json::parse(input.begin(), input.end(), mark_bad);
    } catch (const json::parse_error& e) {
        why = "syntax error at " + place(text, e.byte);
    } catch (const json::exception& e) {
        why = "not valid JSON (reader error " + std::to_string(e.id) + ")";
    }
    return std::nullopt;
}

// The entries of a prefs file of our format and version, or why it is not one.
const json* entries_of(const json& doc, std::string& why) {
    if (!doc.is_object()) {
        why = "the top level is not an object";
        return nullptr;
    }
    const auto end = doc.end();
    const auto format = doc.find("format");
    if (format == end || !format->is_string() ||
        format->get_ref<const std::string&>() != format_marker) {
        why = "not a prefs file (\"format\" is not \"snowhaul-prefs\")";
        return nullptr;
    }
    const auto version = doc.find("version");
    if (version == end || !version->is_number_integer()) {
        why = "\"version\" is missing or not an integer";
        return nullptr;
    }
    if (version->is_number_unsigned() ? version->get<std::uint64_t>() != format_version
                                      : version->get<std::int64_t>() != format_version) {
        why = "unsupported version " + version->dump();
        return nullptr;
    }
    const auto entries = doc.find("entries");
    if (entries == end || !entries->is_array()) {
        why = "\"entries\" is missing or not an array";
        return nullptr;
    }
    return &*entries;
}

// Each good entry; a bad one costs only itself, and the first is described.
PrefParseResult read_entries(const json& entries) {
    PrefParseResult result;
    std::size_t index = 0;
    for (const json& entry : entries) {
        ++index;
        std::optional<std::string> key;
        std::string why;
        std::optional<PrefValue> value = parse_entry(entry, key, why);
        // The first good entry for a key wins; a hand-edited copy further down is reported.
        if (value && result.values.contains(*key)) {
            why = "duplicate key";
            value.reset();
        }
        if (value) {
            result.values.emplace(std::move(*key), *value);
            continue;
        }
        if (result.skipped++ == 0) {
            result.first_skip = "entry " + std::to_string(index);
            if (key) result.first_skip += " (" + describe_key(*key) + ")";
            result.first_skip += ": " + why;
        }
    }
    return result;
}

}  // namespace

std::optional<PrefParseResult> parse_prefs(std::string_view text, std::string* error) {
    std::string why;
    const json* entries = nullptr;
    std::optional<json> doc;
    if (text.size() > max_file_size)
        why = "larger than 16 MiB";
    else if ((doc = read_document(text, why)))
        entries = entries_of(*doc, why);
    if (!entries) {
        if (error) *error = std::move(why);
        return std::nullopt;
    }
    return read_entries(*entries);
}

std::string serialize_prefs(const std::map<std::string, PrefValue, std::less<>>& values) {
    std::string out;
    out.reserve(64 + values.size() * 48);
    out += "{\"format\":\"snowhaul-prefs\",\"version\":1,\"entries\":[";
    char buf[32];
    bool first = true;
    for (const auto& [key, value] : values) {
        out += first ? "\n{" : ",\n{";
        first = false;
        append_key_member(out, key);
        if (auto* i = std::get_if<std::int32_t>(&value)) {
            out += ",\"int\":";
            out.append(buf, std::to_chars(buf, buf + sizeof buf, *i).ptr);
        } else {
            const float f = std::get<float>(value);
            out += ",\"float\":";
            // Shortest text that reads back as the same float, for people; bits for the game.
            if (std::isfinite(f)) {
                out.append(buf, std::to_chars(buf, buf + sizeof buf, f).ptr);
            } else {
                out += "null";
            }
            out += ",\"bits\":\"";
            const auto bits = std::bit_cast<std::uint32_t>(f);
            for (int shift = 28; shift >= 0; shift -= 4)
                out += hex_digits[(bits >> shift) & 15];
            out += '"';
        }
        out += '}';
    }
    out += "\n]}\n";
    return out;
}

// --- writer thread ----------------------------------------------------------------------------

struct PrefsStore::Writer {
    Writer(const fs::path& file, Log& log)
        : file(file), bak(with_suffix(file, ".bak")), log(log), thread([this] { run(); }) {}

    ~Writer() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_one();
        thread.join();
    }

    // A newer snapshot replaces one not yet started: it holds everything the older one did.
    void submit(std::string snapshot) {
        {
            std::lock_guard lock(mutex);
            pending = std::move(snapshot);
        }
        wake.notify_one();
    }

    void wait_idle() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !pending && !busy; });
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || pending; });
            if (!pending) return;  // stopping, and everything handed over is written
            std::string text = std::move(*pending);
            pending.reset();
            busy = true;
            lock.unlock();
            const bool ok = write(text);
            lock.lock();
            // A pending snapshot is newer and will be tried anyway; otherwise ask the store to
            // hand this state over again at its next flush.
            if (!ok && !pending) retry.store(true);
            busy = false;
            done.fetch_add(1);
            idle.notify_all();
        }
    }

    bool write(const std::string& text) {
        const std::string err = replace_file(file, text, [this] { keep_last_good(); });
        if (!err.empty()) {
            if (!failing) {
                log.error("[prefs] " + file.string() + ": cannot save (" + err +
                          "); will retry at the next flush");
            }
            failing = true;
            return false;
        }
        if (failing) log.info("[prefs] " + file.string() + ": saved again");
        failing = false;
        return true;
    }

    // The file about to be replaced becomes the last good copy. Not being able to keep it is
    // worth a log line but no reason to lose the new values.
    void keep_last_good() {
        const std::string err = keep_copy(file, bak, max_file_size);
        if (!err.empty() && !bak_failing) {
            log.error("[prefs] " + bak.string() + ": cannot keep the last good copy (" + err + ")");
        }
        bak_failing = !err.empty();
    }

    const fs::path file, bak;
    Log& log;

    std::mutex mutex;
    std::condition_variable wake;  // pending or stop changed
    std::condition_variable idle;  // a write finished
    std::optional<std::string> pending;
    bool busy = false;
    bool stop = false;

    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> retry{false};  // set here, taken by the store on the main thread

    // Writer thread only: one log line per streak of failures.
    bool failing = false;
    bool bak_failing = false;

    // Main thread only: real time of the latest tick(), which flush() records as its time.
    double last_tick = -1e300;

    std::thread thread;  // last: starts once everything above exists
};

// --- store ------------------------------------------------------------------------------------

PrefsStore::PrefsStore(fs::path dir, Log& log)
    : dir_(std::move(dir)), file_(dir_ / "prefs.json"), log_(log) {
    load();
    writer_ = std::make_unique<Writer>(file_, log_);
}

PrefsStore::PrefsStore(fs::path dir, Log& log, InMemory)
    : dir_(std::move(dir)), file_(dir_ / "prefs.json"), log_(log), read_only_(true) {
    writer_ = std::make_unique<Writer>(file_, log_);
}

PrefsStore::~PrefsStore() {
    flush_and_wait();
}

void PrefsStore::load() {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) log_.error("[prefs] " + dir_.string() + ": cannot create (" + ec.message() + ")");

    auto report_skips = [this](const fs::path& path, const PrefParseResult& prefs) {
        if (prefs.skipped == 0) return;
        log_.error("[prefs] " + path.string() + ": skipped " + std::to_string(prefs.skipped) +
                   (prefs.skipped == 1 ? " entry" : " entries") + " (first: " + prefs.first_skip +
                   ")");
    };
    using State = FileText::State;
    const fs::path bak = with_suffix(file_, ".bak");
    // A file the game may not read is no sign of damage: it stays as it is, and nothing is
    // saved over it (or beside it, as its last good copy) in this run.
    const std::string not_saving =
        "left as it is; playing with defaults, and progress will not be saved until the game "
        "can read it";

    LoadedFile main = load_file(file_);
    if (main.prefs) {
        values_ = std::move(main.prefs->values);
        report_skips(file_, *main.prefs);
        return;
    }
    if (main.state == State::denied) {
        read_only_ = true;
        log_.error("[prefs] " + file_.string() + ": " + main.error + "; " + not_saving);
        return;
    }
    if (main.state == State::missing) {
        // Fresh install, or a crash left only the last good copy.
        LoadedFile last = load_file(bak);
        if (last.state == State::missing) return;
        if (last.prefs) {
            values_ = std::move(last.prefs->values);
            log_.info("[prefs] " + file_.string() + ": missing; restored the last good copy");
            report_skips(bak, *last.prefs);
            return;
        }
        if (last.state == State::denied) {
            read_only_ = true;
            log_.error("[prefs] " + file_.string() + ": missing, and the last good copy " +
                       bak.string() + ": " + last.error + "; " + not_saving);
            return;
        }
        log_.error("[prefs] " + bak.string() + ": unreadable (" + last.error + "); " +
                   keep_aside(bak) + "; starting from defaults");
        return;
    }

    std::string line =
        "[prefs] " + file_.string() + ": unreadable (" + main.error + "); " + keep_aside(file_);
    LoadedFile last = load_file(bak);
    if (last.prefs) {
        values_ = std::move(last.prefs->values);
        line += "; restored the last good copy";
    } else if (last.state == State::missing) {
        line += "; no last good copy, starting from defaults";
    } else if (last.state == State::denied) {
        read_only_ = true;
        line += "; the last good copy " + bak.string() + ": " + last.error + ", " + not_saving;
    } else {
        line += "; the last good copy is unreadable too (" + last.error + "), " + keep_aside(bak) +
                "; starting from defaults";
    }
    log_.error(line);
    if (last.prefs) report_skips(bak, *last.prefs);
}

std::int32_t PrefsStore::get_int(std::string_view key, std::int32_t fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : fallback;
}

float PrefsStore::get_float(std::string_view key, float fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : fallback;
}

std::optional<PrefValue> PrefsStore::find(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void PrefsStore::set_int(std::string_view key, std::int32_t value) {
    set(key, value);
}
void PrefsStore::set_float(std::string_view key, float value) {
    set(key, value);
}

void PrefsStore::set(std::string_view key, PrefValue value) {
    const auto it = values_.find(key);
    // Game code may write the same value every frame; that must not keep the disk busy.
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
        dirty_ = true;
    } else if (!same_bits(it->second, value)) {
        it->second = value;
        dirty_ = true;
    }
    if (on_write) on_write(key, value);
}

void PrefsStore::tick(double real_now) {
    writer_->last_tick = real_now;
    if (writer_->retry.exchange(false)) dirty_ = true;
    if (dirty_ && real_now - last_flush_ >= flush_interval) flush();
}

void PrefsStore::flush() {
    if (read_only_) {
        dirty_ = false;  // said once, at the start
        return;
    }
    if (writer_->retry.exchange(false)) dirty_ = true;
    if (!dirty_) return;
    writer_->submit(serialize_prefs(values_));
    dirty_ = false;
    last_flush_ = writer_->last_tick;
}

void PrefsStore::flush_and_wait() {
    flush();
    writer_->wait_idle();
}

const fs::path& PrefsStore::file() const {
    return file_;
}

bool PrefsStore::dirty() const {
    return dirty_ || writer_->retry.load();
}

std::uint64_t PrefsStore::writes_done() const {
    return writer_->done.load();
}

}  // namespace snow
