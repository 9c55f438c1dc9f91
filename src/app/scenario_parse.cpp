#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>

#include "app/scenario.h"
#include "ads/AdsManager.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/consent_sdk.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/sandbox/ad_network.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"

namespace {

struct Token {
    std::string text;
    bool quoted = false;
    std::size_t end = 0;  // offset after the token in the line
};

// Words split on blanks; "double quoted" strings with \" \\ \n \t escapes; # starts a comment
// outside quotes.
std::vector<Token> tokenize(std::string_view line, std::string* error) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        if (c == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    t.text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                } else {
                    t.text.push_back(d);
                }
            }
            if (!closed) {
                *error = "unterminated string";
                return {};
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                t.text.push_back(line[i++]);
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    return out;
}

std::string strip_comment(std::string_view line) {
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (in_string && c == '\\') {
            ++i;
            continue;
        }
        if (c == '"') in_string = !in_string;
        if (c == '#' && !in_string) return std::string(line.substr(0, i));
    }
    return std::string(line);
}

class LineParser {
public:
    LineParser(const std::string& file, int line, const snow::ComponentTypes& types,
               const snow::BuildSettings& build)
        : file_(file), line_(line), types_(types), build_(build) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw ScriptError(file_ + ":" + std::to_string(line_) + ": " + snow::one_line(what));
    }

    double number(const std::string& s, const char* what) const {
        double d = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), d);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d))
            fail(std::string("expected ") + what + ", found \"" + s + "\"");
        return d;
    }
    std::int64_t integer(const std::string& s, const char* what, std::int64_t lo,
                         std::int64_t hi) const {
        std::int64_t v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            fail(std::string("expected ") + what + ", found \"" + s + "\"");
        if (v < lo || v > hi)
            fail(std::string(what) + " out of range (" + std::to_string(lo) + " to " +
                 std::to_string(hi) + "): " + s);
        return v;
    }
    void count(const std::vector<Token>& t, std::size_t n, const char* usage) const {
        if (t.size() != n) fail(std::string("usage: ") + usage);
    }
    const snow::TypeInfo& type(const std::string& name) const {
        const snow::TypeInfo* t = types_.find(name);
        if (!t) fail("unknown component type \"" + name + "\"");
        return *t;
    }
    // TYPE.NAME
    std::pair<const snow::TypeInfo*, std::string> dotted(const std::string& s) const {
        auto dot = s.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
            fail("expected TYPE.NAME, found \"" + s + "\"");
        return {&type(s.substr(0, dot)), s.substr(dot + 1)};
    }
    void scene(const std::string& name) const {
        if (build_.index_of(name) < 0) {
            std::string list;
            for (auto& s : build_.scenes) list += (list.empty() ? "" : ", ") + s;
            fail("no scene \"" + name + "\" in the build (" + list + ")");
        }
    }

    // An ad format's name; `full_screen` leaves out banners.
    std::string format(const std::string& name, bool full_screen) const {
        auto f = snow::sandbox::format_from_string(name);
        if (!f || (full_screen && *f == snow::ads::Format::banner))
            fail(std::string(full_screen ? "expected a full-screen format (interstitial, rewarded, "
                                         : "expected a format (banner, interstitial, rewarded, ") +
                 "rewarded_interstitial, app_open), found \"" + name + "\"");
        return name;
    }
    // A banner slot of the ad manager, by its view field's name.
    void banner_slot(const std::string& slot) const {
        if (!AdsManager::is_banner_slot(slot))
            fail("the ad manager has no banner slot \"" + slot +
                 "\" (slots are named by their view fields, e.g. bannerViewTopLeft)");
    }

    ScriptCommand parse(const std::string& raw, const std::vector<Token>& t) const;
    // An expectation from t[at] on, for `expect` and `wait-until`; `lead` is how the command
    // starts, for the usage lines.
    void condition(const std::vector<Token>& t, std::size_t at, const std::string& lead,
                   ScriptCommand& c) const;

private:
    const std::string& file_;
    int line_;
    const snow::ComponentTypes& types_;
    const snow::BuildSettings& build_;
};

// The words a command's verb and `what` can be: commands hold these spellings, not copies
// of them (a script of a million short lines keeps a million commands).
constexpr std::string_view known_words[] = {
    // verbs
    "wait", "frames", "load", "level", "slide", "click", "enter", "call", "set", "timescale",
    "app", "quit", "drive", "expect", "wait-until", "autopilot", "ads", "screenshot", "consent",
    "analytics",
    // conditions
    "scene", "active", "inactive", "text", "pref", "log", "speed-below", "speed-above", "drag",
    "anim", "collider", "camera", "volume", "slider", "near", "ad-showing", "banner",
    // the words after app, autopilot, ads, consent and analytics
    "background", "foreground", "on", "off", "fill", "latency", "fail-next", "close",
    "autoclose", "region", "answer", "fail", "status"};

std::string_view spelling(std::string_view word) {
    for (std::string_view k : known_words)
        if (k == word) return k;
    throw std::logic_error("the script parser took the word \"" + std::string(word) +
                           "\" without knowing it");
}

constexpr std::int64_t i32_min = INT32_MIN;
constexpr std::int64_t i32_max = INT32_MAX;

ScriptCommand LineParser::parse(const std::string& raw, const std::vector<Token>& t) const {
    ScriptCommand c;
    c.line = line_;
    const std::string& v = t[0].text;
    auto word = [&](std::size_t i) -> const std::string& { return t[i].text; };

    if (v == "wait") {
        count(t, 2, "wait SECONDS");
        c.number = number(word(1), "seconds");
        if (c.number < 0) fail("cannot wait a negative time");
        if (c.number > 1e7) fail("wait too long: " + word(1));
    } else if (v == "frames") {
        count(t, 2, "frames N");
        c.integer = integer(word(1), "a frame count", 0, 100'000'000);
    } else if (v == "load") {
        count(t, 2, "load SCENE");
        scene(word(1));
        c.args = {word(1)};
    } else if (v == "level") {
        count(t, 2, "level N");
        c.integer = integer(word(1), "a level", i32_min, i32_max);
    } else if (v == "slide") {
        count(t, 3, "slide OBJECT VALUE");
        c.args = {word(1)};
        c.number = number(word(2), "a slider value");
    } else if (v == "click" || v == "enter") {
        count(t, 2, v == "click" ? "click OBJECT" : "enter OBJECT");
        c.args = {word(1)};
    } else if (v == "call") {
        if (t.size() != 2 && t.size() != 3) fail("usage: call TYPE.OPERATION [INT]");
        auto [type, name] = dotted(word(1));
        const snow::OpInfo* op = type->op(name);
        if (!op) fail(type->name + " has no operation \"" + name + "\"");
        if (op->takes_int && t.size() != 3) fail(word(1) + " takes an INT argument");
        if (!op->takes_int && t.size() == 3) fail(word(1) + " takes no argument");
        if (t.size() == 3)
            c.arg = static_cast<std::int32_t>(integer(word(2), "an INT argument", i32_min, i32_max));
        c.args = {type->name, name};
    } else if (v == "set") {
        if (t.size() < 3) fail("usage: set TYPE.FIELD JSON");
        auto [type, name] = dotted(word(1));
        const snow::FieldInfo* f = type->field(name);
        if (!f) fail(type->name + " has no field \"" + name + "\"");
        if (f->kind == snow::FieldKind::bindings) fail("button bindings cannot be set");
        std::string json_text = raw.substr(t[1].end);
        // The scene loader's nesting limit holds here too: the runner feeds this to its readers.
        try {
            snow::check_json_depth(json_text, word(1));
        } catch (const snow::SceneError& e) {
            fail(std::string("bad JSON for ") + e.what());
        }
        try {
            c.value = nlohmann::json::parse(json_text);
        } catch (const nlohmann::json::parse_error& e) {
            fail("bad JSON for " + word(1) + " (byte " + std::to_string(e.byte) + ")");
        } catch (const nlohmann::json::exception& e) {
            // A number past the double range (1e999) comes as out_of_range, not as a parse error.
            fail("bad JSON for " + word(1) +
                 (e.id == 406 ? std::string(" (a number out of range)")
                              : " (reader error " + std::to_string(e.id) + ")"));
        }
        if (snow::is_plain(f->kind)) {
            try {
                (void)snow::read_plain_field(c.value, *f, word(1));
            } catch (const snow::SceneError& e) {
                fail(e.what());
            }
        }
        c.args = {type->name, name};
    } else if (v == "timescale") {
        count(t, 2, "timescale X");
        c.number = number(word(1), "a time scale");
        if (c.number < 0) fail("the time scale cannot be negative");
    } else if (v == "app") {
        count(t, 2, "app background|foreground");
        if (word(1) != "background" && word(1) != "foreground")
            fail("expected background or foreground, found \"" + word(1) + "\"");
        c.what = spelling(word(1));
    } else if (v == "quit") {
        count(t, 1, "quit");
    } else if (v == "drive") {
        count(t, 4, "drive THROTTLE STEER BRAKE");
        double throttle = number(word(1), "a throttle from 0 to 1");
        double steer = number(word(2), "a steer from -1 to 1");
        double brake = number(word(3), "a brake from 0 to 1");
        if (throttle < 0 || throttle > 1) fail("the throttle goes from 0 to 1: " + word(1));
        if (steer < -1 || steer > 1) fail("the steer goes from -1 to 1: " + word(2));
        if (brake < 0 || brake > 1) fail("the brake goes from 0 to 1: " + word(3));
        c.args = {word(1), word(2), word(3)};
    } else if (v == "expect") {
        if (t.size() < 2) fail("usage: expect WHAT ...");
        condition(t, 1, "expect", c);
    } else if (v == "wait-until") {
        if (t.size() < 3) fail("usage: wait-until SECONDS CONDITION");
        c.within = number(word(1), "seconds");
        if (c.within < 0) fail("cannot wait a negative time");
        if (c.within > 1e7) fail("wait too long: " + word(1));
        if (word(2) == "expect") fail("the condition goes without \"expect\"");
        condition(t, 2, "wait-until SECONDS", c);
        std::size_t from = raw.find_first_not_of(" \t", t[1].end);
        std::size_t to = raw.find_last_not_of(" \t\r");
        c.condition = raw.substr(from, to + 1 - from);
    } else if (v == "autopilot") {
        count(t, 2, "autopilot on|off");
        if (word(1) != "on" && word(1) != "off")
            fail("expected on or off, found \"" + word(1) + "\"");
        c.what = spelling(word(1));
    } else if (v == "ads") {
        const char* usage = "usage: ads fill FORMAT RATE | latency SECONDS | fail-next FORMAT | "
                            "close | autoclose SECONDS";
        if (t.size() < 2) fail(usage);
        const std::string& w = word(1);
        if (w == "fill") {
            count(t, 4, "ads fill FORMAT RATE");
            c.args = {format(word(2), false)};
            c.number = number(word(3), "a fill rate from 0 to 1");
            if (c.number < 0 || c.number > 1) fail("the fill rate goes from 0 to 1: " + word(3));
        } else if (w == "latency" || w == "autoclose") {
            count(t, 3, w == "latency" ? "ads latency SECONDS" : "ads autoclose SECONDS");
            c.number = number(word(2), "seconds");
            if (c.number < 0) fail("the " + w + " cannot be negative");
            if (c.number > 1e7) fail(w + " too long: " + word(2));
        } else if (w == "fail-next") {
            count(t, 3, "ads fail-next FORMAT");
            c.args = {format(word(2), false)};
        } else if (w == "close") {
            count(t, 2, "ads close");
        } else {
            fail("expected fill, latency, fail-next, close or autoclose, found \"" + w + "\"");
        }
        c.what = spelling(w);
    } else if (v == "screenshot") {
        count(t, 2, "screenshot NAME");
        // A file name of its own, never a path: NAME.png in the screenshot directory.
        const std::string& name = word(1);
        bool plain = !name.empty() && name.size() <= 64;
        for (char ch : name)
            plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_');
        if (!plain)
            fail("a screenshot name is 1 to 64 letters, digits, '-' or '_', not \"" + name + "\"");
        c.args = {name};
    } else if (v == "consent") {
        const char* usage = "usage: consent region eea|other | answer accept|refuse | "
                            "fail update|form";
        if (t.size() != 3) fail(usage);
        const std::string& w = word(1);
        auto one_of = [&](const char* a, const char* b) {
            if (word(2) != a && word(2) != b)
                fail(std::string("expected ") + a + " or " + b + ", found \"" + word(2) + "\"");
        };
        if (w == "region") {
            one_of("eea", "other");
        } else if (w == "answer") {
            one_of("accept", "refuse");
        } else if (w == "fail") {
            one_of("update", "form");
        } else {
            fail("expected region, answer or fail, found \"" + w + "\"");
        }
        c.what = spelling(w);
        c.args = {word(2)};
    } else if (v == "analytics") {
        count(t, 3, "analytics status NAME");
        if (word(1) != "status") fail("usage: analytics status NAME");
        if (!snow::analytics::dependency_status_from_string(word(2)))
            fail("unknown dependency status \"" + word(2) +
                 "\" (Available, UnavailableDisabled, UnavailableInvalid, UnavailableMissing, "
                 "UnavailablePermission, UnavailableUpdating, UnavailableUpdateRequired, "
                 "UnavailableOther)");
        c.what = spelling(word(1));
        c.args = {word(2)};
    } else {
        fail("unknown command \"" + v + "\"");
    }
    c.verb = spelling(v);
    return c;
}

void LineParser::condition(const std::vector<Token>& t, std::size_t at, const std::string& lead,
                           ScriptCommand& c) const {
    // word(1) is the condition's first argument; n counts the condition's own words.
    auto word = [&](std::size_t i) -> const std::string& { return t[at + i].text; };
    auto words = [&](std::size_t n, const std::string& usage) {
        if (t.size() - at != n) fail("usage: " + lead + " " + usage);
    };
    const std::string& w = word(0);
    if (w == "scene") {
        words(2, "scene NAME");
        scene(word(1));
        c.args = {word(1)};
    } else if (w == "active" || w == "inactive") {
        words(2, "active|inactive OBJECT");
        c.args = {word(1)};
    } else if (w == "text") {
        words(3, "text OBJECT \"TEXT\"");
        if (!t[at + 2].quoted) fail("the expected text goes in double quotes");
        c.args = {word(1), word(2)};
    } else if (w == "pref") {
        if (t.size() - at == 3 && word(2) == "absent") {
            c.args = {word(1), "absent"};
        } else {
            words(4, "pref KEY int N | float X | absent");
            if (word(2) == "int")
                c.integer = integer(word(3), "an int", i32_min, i32_max);
            else if (word(2) == "float")
                c.number = number(word(3), "a float");
            else
                fail("expected int, float or absent, found \"" + word(2) + "\"");
            c.args = {word(1), word(2)};
        }
    } else if (w == "level") {
        words(2, "level N");
        c.integer = integer(word(1), "a level", i32_min, i32_max);
    } else if (w == "log") {
        words(2, "log \"SUBSTRING\"");
        c.args = {word(1)};
    } else if (w == "speed-below" || w == "speed-above") {
        words(2, w + " KMH");
        c.number = number(word(1), "a speed in km/h");
    } else if (w == "drag") {
        words(3, "drag OBJECT X");
        c.args = {word(1)};
        c.number = number(word(2), "a drag");
    } else if (w == "anim" || w == "collider") {
        words(3, w + " OBJECT on|off");
        if (word(2) != "on" && word(2) != "off")
            fail("expected on or off, found \"" + word(2) + "\"");
        c.args = {word(1), word(2)};
    } else if (w == "camera") {
        words(2, "camera OBJECT");
        c.args = {word(1)};
    } else if (w == "timescale" || w == "volume") {
        words(2, w + " X");
        c.number = number(word(1), "a number");
    } else if (w == "slider") {
        words(3, "slider OBJECT X");
        c.args = {word(1)};
        c.number = number(word(2), "a slider value");
    } else if (w == "near") {
        words(3, "near OBJECT METRES");
        c.args = {word(1)};
        c.number = number(word(2), "a distance in metres");
        if (c.number < 0) fail("a distance cannot be negative");
    } else if (w == "ad-showing") {
        words(2, "ad-showing FORMAT");
        c.args = {format(word(1), true)};
    } else if (w == "banner") {
        words(3, "banner SLOT shown|hidden|none");
        if (word(2) != "shown" && word(2) != "hidden" && word(2) != "none")
            fail("expected shown, hidden or none, found \"" + word(2) + "\"");
        banner_slot(word(1));
        c.args = {word(1), word(2)};
    } else if (w == "consent") {
        words(2, "consent unknown|not_required|required|obtained");
        if (!snow::consent::status_from_string(word(1)))
            fail("expected unknown, not_required, required or obtained, found \"" + word(1) +
                 "\"");
        c.args = {word(1)};
    } else {
        fail("unknown expectation \"" + w + "\"");
    }
    c.what = spelling(w);
}

}  // namespace

std::optional<std::string> read_script(const std::filesystem::path& path, std::string* error) {
    std::error_code ec;
    std::ifstream in;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    if (regular) in.open(path, std::ios::binary);
    const auto size = regular ? std::filesystem::file_size(path, ec) : 0;
    if (!in.is_open() || ec) {
        *error = "cannot read the script " + path.string();
        return std::nullopt;
    }
    if (size > max_script_bytes) {
        *error = "the script " + path.string() + " is " + std::to_string(size) +
                 " bytes, over the " + std::to_string(max_script_bytes) +
                 " bytes (1 MiB) a script may have";
        return std::nullopt;
    }
    // What the file held when it was looked at: one that grows meanwhile is read no further.
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

Script parse_script(std::string_view text, std::string file, const snow::ComponentTypes& types,
                    const snow::BuildSettings& build) {
    Script script;
    script.file = std::move(file);
    // As many commands as lines with a word on them, so the list is made once.
    std::size_t worded = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t nl = std::min(text.find('\n', pos), text.size());
        std::size_t first = text.find_first_not_of(" \t\r", pos);
        worded += first < nl && text[first] != '#';
        pos = nl + 1;
    }
    script.commands.reserve(worded);
    int line_no = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++line_no;
        if (line.find('\0') != std::string_view::npos)
            throw ScriptError(script.file + ":" + std::to_string(line_no) + ": a NUL byte");
        std::string raw = strip_comment(line);
        std::string error;
        auto tokens = tokenize(raw, &error);
        LineParser p(script.file, line_no, types, build);
        if (!error.empty()) p.fail(error);
        if (tokens.empty()) continue;
        if (tokens[0].quoted) p.fail("a command starts with a word");
        script.commands.push_back(p.parse(raw, tokens));
    }
    return script;
}
