/*
 * Turns a script's text into checked commands, refusing it at the first bad line with a
 * ScriptError. parse_script cuts the text into lines, drops comments, splits words and gives each
 * worded line to a LineParser. That finds the first word in the verbs table and runs its parser,
 * which checks the words and fills a ScriptCommand; `expect` and `wait-until` go on through the
 * conditions table. Nothing is run here, but names are checked against the component types, the
 * build's scenes and the ad, key, consent and analytics names, so those tables must be ready
 * first.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "ads/AdsManager.h"
#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"
#include "platform/sandbox/ad_network.h"
#include "platform/scene/keys.h"
#include "platform/sdk/analytics_sdk.h"
#include "platform/sdk/consent_sdk.h"

namespace {

struct Token {
    std::string text;
    // Keeps apart what the text alone cannot: a quoted word may be empty or hold blanks, and some
    // places demand or refuse quotes.
    bool quoted = false;
    // For `set A.b 5` the second token ends at 7, and the rest of the line from there, " 5", is
    // the JSON.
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
        // A # is seen here just where a word would start; one inside an unquoted word would be
        // kept. parse_script runs strip_comment first, which cuts there too.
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
                // A backslash as the last character of the line has nothing to escape and is kept
                // as it is; the string is then unterminated and refused anyway.
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    t.text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                } else {
                    t.text.push_back(d);
                }
            }
            // The words read so far are dropped too, so a caller must look at the error before it
            // takes an empty list for a blank line.
            if (!closed) {
                *error = "unterminated string";
                return {};
            }
        } else {
            // Quotes inside an unquoted word are plain characters. After a closing quote no blank
            // is needed: `"a"b` gives two tokens, a and b.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                t.text.push_back(line[i++]);
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    return out;
}

// Cuts the comment off but leaves quotes and escapes as written, because `set` and `wait-until`
// take their text from this line and not from the tokens.
std::string strip_comment(std::string_view line) {
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Steps over the escaped character, so \" does not end the string and a # after it stays
        // part of the text.
        if (in_string && c == '\\') {
            ++i;
            continue;
        }
        if (c == '"') in_string = !in_string;
        if (c == '#' && !in_string) return std::string(line.substr(0, i));
    }
    return std::string(line);
}

// Makes the "FILE:LINE: message" form that ScriptError promises. It does not return, and the
// callers rely on that to go on without a check.
[[noreturn]] void fail_at(const std::string& file, int line, const std::string& what) {
    throw ScriptError(file + ":" + std::to_string(line) + ": " + snow::one_line(what));
}

// The words of an expectation, from where it starts in its line: word(0) is its name.
struct Expectation {
    // A reference to the line's tokens, so this view must not outlive them.
    const std::vector<Token>& tokens;
    std::size_t at;
    const char* lead;  // how the command starts, for the usage lines

    const std::string& word(std::size_t i) const { return tokens[at + i].text; }
    // `expect text Foo "x"` starts at 1 of 4 tokens and `wait-until 5 text Foo "x"` at 2 of 5;
    // both have size 3, so one usage check fits both commands.
    std::size_t size() const { return tokens.size() - at; }
};

// One line of a script: its words checked against the game and turned into a command.
class LineParser {
  public:
    // Keeps references to all but the line number. The file name, raw line, tokens, types and
    // build must outlive the parser, which is why it is made and used within one statement.
    LineParser(const std::string& file, int line, const std::string& raw,
               const std::vector<Token>& tokens, const snow::ComponentTypes& types,
               const snow::BuildSettings& build)
        : file_(file), line_(line), raw_(raw), t_(tokens), types_(types), build_(build) {}

    // The parsers that follow are public because the tables outside the class take their
    // addresses.
    ScriptCommand parse() const;

    // The commands, one parser each (the verbs table below): word(0) is the verb.
    void wait(ScriptCommand& c) const;
    void frames(ScriptCommand& c) const;
    void load(ScriptCommand& c) const;
    void level(ScriptCommand& c) const;
    void slide(ScriptCommand& c) const;
    void on_object(ScriptCommand& c) const;  // click, enter
    void call(ScriptCommand& c) const;
    void set(ScriptCommand& c) const;
    void timescale(ScriptCommand& c) const;
    void app(ScriptCommand& c) const;
    void quit(ScriptCommand& c) const;
    void drive(ScriptCommand& c) const;
    void expect(ScriptCommand& c) const;
    void wait_until(ScriptCommand& c) const;
    void autopilot(ScriptCommand& c) const;
    void ads(ScriptCommand& c) const;
    void screenshot(ScriptCommand& c) const;
    void key(ScriptCommand& c) const;
    void consent(ScriptCommand& c) const;
    void analytics(ScriptCommand& c) const;

    // The expectations of `expect` and `wait-until`, one parser each (the expectations table
    // below).
    void is_scene(const Expectation& x, ScriptCommand& c) const;
    void is_active(const Expectation& x, ScriptCommand& c) const;  // active, inactive
    void is_text(const Expectation& x, ScriptCommand& c) const;
    void is_pref(const Expectation& x, ScriptCommand& c) const;
    void is_level(const Expectation& x, ScriptCommand& c) const;
    void is_logged(const Expectation& x, ScriptCommand& c) const;
    void is_speed(const Expectation& x, ScriptCommand& c) const;  // speed-below, speed-above
    void is_drag(const Expectation& x, ScriptCommand& c) const;
    void is_on(const Expectation& x, ScriptCommand& c) const;  // anim, collider
    void is_camera(const Expectation& x, ScriptCommand& c) const;
    void is_number(const Expectation& x, ScriptCommand& c) const;  // timescale, volume
    void is_slider(const Expectation& x, ScriptCommand& c) const;
    void is_near(const Expectation& x, ScriptCommand& c) const;
    void is_ad_showing(const Expectation& x, ScriptCommand& c) const;
    void is_banner(const Expectation& x, ScriptCommand& c) const;
    void is_consent(const Expectation& x, ScriptCommand& c) const;

  private:
    [[noreturn]] void fail(const std::string& what) const { fail_at(file_, line_, what); }
    // No range check: a parser must first make sure of the word count, with count or a test of its
    // own. parse_script ensures that word 0 exists.
    const std::string& word(std::size_t i) const { return t_[i].text; }

    // The whole word must be a number: `12km` stops before its end and is refused. from_chars also
    // reads "inf" and "nan", which the finite test keeps out of the range checks that follow.
    double number(const std::string& s, const char* what) const {
        double d = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), d);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(d))
            fail(std::string("expected ") + what + ", found \"" + s + "\"");
        return d;
    }
    // A number too big for 64 bits fails in from_chars and gets the "expected" message; one that
    // fits but lies outside lo to hi gets the range message. Both ends are allowed.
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
    // The line has exactly n words.
    void count(std::size_t n, const std::string& usage) const {
        if (t_.size() != n) fail("usage: " + usage);
    }
    // The expectation has exactly n words.
    void words(const Expectation& x, std::size_t n, const std::string& usage) const {
        // The lead puts the right command in the message, as in "usage: wait-until SECONDS near
        // OBJECT METRES".
        if (x.size() != n) fail("usage: " + std::string(x.lead) + " " + usage);
    }
    // A time to wait: wait's and wait-until's SECONDS.
    double seconds(const std::string& s) const {
        double d = number(s, "seconds");
        if (d < 0) fail("cannot wait a negative time");
        // The longest wait is 10000000 seconds, that value included; zero is allowed too.
        if (d > 1e7) fail("wait too long: " + s);
        return d;
    }
    // The reference points into the type table, so what is returned lives as long as the table and
    // not just as long as this parser.
    const snow::TypeInfo& type(const std::string& name) const {
        const snow::TypeInfo* t = types_.find(name);
        if (!t) fail("unknown component type \"" + name + "\"");
        return *t;
    }
    // TYPE.NAME
    std::pair<const snow::TypeInfo*, std::string> dotted(const std::string& s) const {
        // Splits at the first dot, so `A.b.c` is type A and name "b.c". `.b` and `A.` are refused
        // because one side would be empty.
        auto dot = s.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
            fail("expected TYPE.NAME, found \"" + s + "\"");
        return {&type(s.substr(0, dot)), s.substr(dot + 1)};
    }
    // The message lists the build's scenes, so a mistyped name can be put right from the message
    // alone.
    void scene(const std::string& name) const {
        if (build_.index_of(name) < 0) {
            std::string list;
            for (auto& s : build_.scenes)
                list += (list.empty() ? "" : ", ") + s;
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
        // Hands back the name and not the parsed format, as commands carry their words as strings.
        return name;
    }
    // A banner slot of the ad manager, by its view field's name.
    void banner_slot(const std::string& slot) const {
        if (!BannerSlots::is_banner_slot(slot))
            fail("the ad manager has no banner slot \"" + slot +
                 "\" (slots are named by their view fields, e.g. bannerViewTopLeft)");
    }
    // The value of `set`'s JSON, checked the way the scene loader reads it.
    nlohmann::json field_value(const std::string& json_text, const snow::FieldInfo& f) const;
    // The expectation from word `at` on, for `expect` and `wait-until`.
    void condition(std::size_t at, const char* lead, ScriptCommand& c) const;

    const std::string& file_;
    int line_;
    const std::string& raw_;  // the line without its comment
    const std::vector<Token>& t_;
    const snow::ComponentTypes& types_;
    const snow::BuildSettings& build_;
};

// The script language's commands: the one list of them, with the parser of each.
// docs/scenarios.md documents every one (a test holds the two together).
struct Verb {
    std::string_view name;
    // A pointer to a const member: the parsers write to the command they are given and leave the
    // LineParser unchanged.
    void (LineParser::*parse)(ScriptCommand&) const;
};
// A new command needs a line here and a parser above; script_verbs reads this same table. A
// command's verb views these literals, which live for the whole run.
constexpr Verb verbs[] = {
    {"wait", &LineParser::wait},
    {"frames", &LineParser::frames},
    {"load", &LineParser::load},
    {"level", &LineParser::level},
    {"slide", &LineParser::slide},
    {"click", &LineParser::on_object},
    {"enter", &LineParser::on_object},
    {"call", &LineParser::call},
    {"set", &LineParser::set},
    {"timescale", &LineParser::timescale},
    {"app", &LineParser::app},
    {"quit", &LineParser::quit},
    {"drive", &LineParser::drive},
    {"expect", &LineParser::expect},
    {"wait-until", &LineParser::wait_until},
    {"autopilot", &LineParser::autopilot},
    {"ads", &LineParser::ads},
    {"screenshot", &LineParser::screenshot},
    {"key", &LineParser::key},
    {"consent", &LineParser::consent},
    {"analytics", &LineParser::analytics},
};

// What `expect` and `wait-until` can look at, with the parser of each; documented as the
// commands are.
struct Condition {
    std::string_view name;
    // Unlike a command's parser it also gets the Expectation, since its words start at 1 after
    // `expect` and at 2 after `wait-until`.
    void (LineParser::*parse)(const Expectation&, ScriptCommand&) const;
};
// Names that share a parser are told apart later by the command's `what`. The runner's own table
// in scenario_expect.cpp must have the same names.
constexpr Condition conditions[] = {
    {"scene", &LineParser::is_scene},       {"active", &LineParser::is_active},
    {"inactive", &LineParser::is_active},   {"text", &LineParser::is_text},
    {"pref", &LineParser::is_pref},         {"level", &LineParser::is_level},
    {"log", &LineParser::is_logged},        {"speed-below", &LineParser::is_speed},
    {"speed-above", &LineParser::is_speed}, {"drag", &LineParser::is_drag},
    {"anim", &LineParser::is_on},           {"collider", &LineParser::is_on},
    {"camera", &LineParser::is_camera},     {"timescale", &LineParser::is_number},
    {"volume", &LineParser::is_number},     {"slider", &LineParser::is_slider},
    {"near", &LineParser::is_near},         {"ad-showing", &LineParser::is_ad_showing},
    {"banner", &LineParser::is_banner},     {"consent", &LineParser::is_consent},
};

// The words after app, autopilot, ads, consent and analytics. Commands hold the spellings of
// the tables, never copies (a script of a million short lines keeps a million commands).
constexpr std::string_view known_words[] = {
    "background", "foreground", "on",     "off",    "fill",    "latency", "fail-next",
    "close",      "autoclose",  "region", "answer", "fail",    "status",  "cap",
    "refresh",    "open",       "guide",  "focus",  "unfocus", "keys"};

// Swaps a word from the script, whose token dies with its line, for the equal literal, which does
// not. Storing a view of the token in a command would leave it dangling.
std::string_view spelling(std::string_view word) {
    for (std::string_view k : known_words)
        if (k == word) return k;
    // A logic_error and not a ScriptError: it is reached when a parser accepts a word that
    // known_words lacks, a mistake in this program and not in the script. A new subcommand must be
    // added there.
    throw std::logic_error("the script parser took the word \"" + std::string(word) +
                           "\" without knowing it");
}

constexpr std::int64_t i32_min = INT32_MIN;
constexpr std::int64_t i32_max = INT32_MAX;

// The line is dispatched by its first word, compared exactly, so `Wait` is not `wait`.
ScriptCommand LineParser::parse() const {
    ScriptCommand c;
    c.line = line_;
    const std::string& v = word(0);
    for (const Verb& verb : verbs) {
        if (verb.name != v) continue;
        (this->*verb.parse)(c);
        // Takes the table's spelling rather than v, which belongs to the line's tokens and is gone
        // after this line.
        c.verb = verb.name;
        return c;
    }
    // fail does not return, so the function needs no value here.
    fail("unknown command \"" + v + "\"");
}

// Shared by `expect` and `wait-until`, which differ in where the condition starts. Both must have
// made sure that there is a word at `at`, since word(0) is read without a check.
void LineParser::condition(std::size_t at, const char* lead, ScriptCommand& c) const {
    const Expectation x{t_, at, lead};
    const std::string& w = x.word(0);
    for (const Condition& k : conditions) {
        if (k.name != w) continue;
        (this->*k.parse)(x, c);
        // The name is stored here for all conditions, so their parsers leave `what` alone and keep
        // to args and numbers.
        c.what = k.name;
        return;
    }
    fail("unknown expectation \"" + w + "\"");
}

// ---------------------------------------------------------------- the commands

void LineParser::wait(ScriptCommand& c) const {
    count(2, "wait SECONDS");
    c.number = seconds(word(1));
}

void LineParser::frames(ScriptCommand& c) const {
    count(2, "frames N");
    // Zero frames is allowed, and 100000000 is the most.
    c.integer = integer(word(1), "a frame count", 0, 100'000'000);
}

void LineParser::load(ScriptCommand& c) const {
    count(2, "load SCENE");
    scene(word(1));
    c.args = {word(1)};
}

void LineParser::level(ScriptCommand& c) const {
    count(2, "level N");
    // The range is that of a 32-bit integer, not the game's own levels: -5 parses, and so does a
    // level that does not exist.
    c.integer = integer(word(1), "a level", i32_min, i32_max);
}

void LineParser::slide(ScriptCommand& c) const {
    count(3, "slide OBJECT VALUE");
    c.args = {word(1)};
    c.number = number(word(2), "a slider value");
}

// Checks the number of words and nothing more; whether the object exists is not known at this
// point. Its usage line takes the verb from the line, as `click` and `enter` share it.
void LineParser::on_object(ScriptCommand& c) const {
    count(2, word(0) + " OBJECT");
    c.args = {word(1)};
}

void LineParser::call(ScriptCommand& c) const {
    // The argument is optional in the grammar, but the operation decides: once it is found, the
    // two tests below demand the INT or refuse it.
    if (t_.size() != 2 && t_.size() != 3) fail("usage: call TYPE.OPERATION [INT]");
    auto [type, name] = dotted(word(1));
    const snow::OpInfo* op = type->op(name);
    if (!op) fail(type->name + " has no operation \"" + name + "\"");
    if (op->takes_int && t_.size() != 3) fail(word(1) + " takes an INT argument");
    if (!op->takes_int && t_.size() == 3) fail(word(1) + " takes no argument");
    if (t_.size() == 3)
        c.arg = static_cast<std::int32_t>(integer(word(2), "an INT argument", i32_min, i32_max));
    // `arg` stays empty when there was no INT, so 0 as an argument differs from no argument.
    c.args = {type->name, name};
}

void LineParser::set(ScriptCommand& c) const {
    // Three words is the least, not the exact number: JSON with blanks, such as `[1, 2]`, is split
    // into several tokens.
    if (t_.size() < 3) fail("usage: set TYPE.FIELD JSON");
    auto [type, name] = dotted(word(1));
    const snow::FieldInfo* f = type->field(name);
    if (!f) fail(type->name + " has no field \"" + name + "\"");
    if (f->kind == snow::FieldKind::bindings) fail("button bindings cannot be set");
    // The value comes from the raw line, since tokens lose their quotes: for `"a b"` the token is
    // a b, which is not JSON, while the raw text still is.
    c.value = field_value(raw_.substr(t_[1].end), *f);
    c.args = {type->name, name};
}

nlohmann::json LineParser::field_value(const std::string& json_text,
                                       const snow::FieldInfo& f) const {
    // The scene loader's nesting limit holds here too: the runner feeds this to its readers.
    try {
        // Must come before the parse, which would otherwise build the whole nested value first.
        snow::check_json_depth(json_text, word(1));
    } catch (const snow::SceneError& e) {
        fail(std::string("bad JSON for ") + e.what());
    }
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::parse_error& e) {
        fail("bad JSON for " + word(1) + " (byte " + std::to_string(e.byte) + ")");
    } catch (const nlohmann::json::exception& e) {
        // A number past the double range (1e999) comes as out_of_range, not as a parse error.
        fail("bad JSON for " + word(1) +
             (e.id == 406 ? std::string(" (a number out of range)")
                          : " (reader error " + std::to_string(e.id) + ")"));
    }
    // Plain fields are read once as a trial and the result is dropped, so a value of the wrong
    // type fails with its line number. Other kinds are checked here just for depth and JSON
    // syntax.
    if (snow::is_plain(f.kind)) {
        try {
            (void)snow::read_plain_field(value, f, word(1));
        } catch (const snow::SceneError& e) {
            fail(e.what());
        }
    }
    // The JSON itself goes into the command and not the value read in the trial, so it has to be
    // read again when it is applied.
    return value;
}

void LineParser::timescale(ScriptCommand& c) const {
    count(2, "timescale X");
    // Zero passes, as only negative scales are refused.
    c.number = number(word(1), "a time scale");
    if (c.number < 0) fail("the time scale cannot be negative");
}

void LineParser::app(ScriptCommand& c) const {
    count(2, "app background|foreground|unfocus|focus");
    if (word(1) != "background" && word(1) != "foreground" && word(1) != "unfocus" &&
        word(1) != "focus")
        fail("expected background, foreground, unfocus or focus, found \"" + word(1) + "\"");
    c.what = spelling(word(1));
}

// Nothing to store; the count refuses stray words after the verb.
void LineParser::quit(ScriptCommand&) const {
    count(1, "quit");
}

void LineParser::drive(ScriptCommand& c) const {
    count(4, "drive THROTTLE STEER BRAKE");
    double throttle = number(word(1), "a throttle from 0 to 1");
    double steer = number(word(2), "a steer from -1 to 1");
    double brake = number(word(3), "a brake from 0 to 1");
    if (throttle < 0 || throttle > 1) fail("the throttle goes from 0 to 1: " + word(1));
    if (steer < -1 || steer > 1) fail("the steer goes from -1 to 1: " + word(2));
    if (brake < 0 || brake > 1) fail("the brake goes from 0 to 1: " + word(3));
    // The numbers are checked and then dropped: the command keeps the three words as written, in
    // the order throttle, steer, brake.
    c.args = {word(1), word(2), word(3)};
}

void LineParser::expect(ScriptCommand& c) const {
    if (t_.size() < 2) fail("usage: expect WHAT ...");
    // Word 0 is `expect`, so the condition starts at word 1.
    condition(1, "expect", c);
}

void LineParser::wait_until(ScriptCommand& c) const {
    if (t_.size() < 3) fail("usage: wait-until SECONDS CONDITION");
    c.within = seconds(word(1));
    // Caught here for a clearer message; without it the line would fail as an unknown expectation
    // named "expect".
    if (word(2) == "expect") fail("the condition goes without \"expect\"");
    condition(2, "wait-until SECONDS", c);
    // For `wait-until 5 scene Menu` the second token ends at 12 and the condition starts at 13.
    // The three-word minimum ensures that there is something to find.
    std::size_t from = raw_.find_first_not_of(" \t", t_[1].end);
    std::size_t to = raw_.find_last_not_of(" \t\r");
    // The end is inclusive, hence the + 1. Taken from the raw line, the text keeps its quotes as
    // the script has them, without trailing blanks.
    c.condition = raw_.substr(from, to + 1 - from);
}

void LineParser::autopilot(ScriptCommand& c) const {
    count(2, "autopilot on|guide|keys|off");
    if (word(1) != "on" && word(1) != "off" && word(1) != "guide" && word(1) != "keys")
        fail("expected on, guide, keys or off, found \"" + word(1) + "\"");
    // Stores the known_words literal, since the word itself belongs to tokens that go away.
    c.what = spelling(word(1));
}

void LineParser::ads(ScriptCommand& c) const {
    if (t_.size() < 2)
        fail(
            "usage: ads fill FORMAT RATE | latency SECONDS | fail-next FORMAT | close | "
            "autoclose SECONDS | cap UNIT IMPRESSIONS SECONDS | refresh SECONDS");
    // The second word picks the form, and each form then checks its own word count, so a usage
    // message shows just that form.
    const std::string& w = word(1);
    if (w == "fill") {
        count(4, "ads fill FORMAT RATE");
        // All formats are allowed here, banners included; it is `ad-showing` that limits them to
        // full-screen ones.
        c.args = {format(word(2), false)};
        c.number = number(word(3), "a fill rate from 0 to 1");
        if (c.number < 0 || c.number > 1) fail("the fill rate goes from 0 to 1: " + word(3));
    } else if (w == "cap") {
        count(5, "ads cap UNIT IMPRESSIONS SECONDS");
        if (!snow::sandbox::well_formed_unit_id(word(2)))
            fail("expected an ad-unit id (ca-app-pub-NNNNNNNNNNNNNNNN/NNNNNNNNNN), found \"" +
                 word(2) + "\"");
        c.args = {word(2)};
        // Impressions go into `number`, which is a double, so the floor test is what refuses 2.5.
        // The cap's period goes into `within`, the field wait-until uses for its limit.
        c.number = number(word(3), "a number of impressions");
        if (c.number < 0 || c.number > 1e6 || c.number != std::floor(c.number))
            fail("impressions are a whole number from 0 (no cap) to 1000000: " + word(3));
        c.within = number(word(4), "seconds");
        if (!(c.within > 0) || c.within > 1e7)
            fail("a cap's time is over 0 and at most 10000000 s");
    } else if (w == "latency" || w == "autoclose" || w == "refresh") {
        // Three forms share one shape and one limit. Zero is allowed for them, unlike for a cap's
        // period.
        count(3, "ads " + w + " SECONDS");
        c.number = number(word(2), "seconds");
        if (c.number < 0) fail("the " + w + " cannot be negative");
        if (c.number > 1e7) fail(w + " too long: " + word(2));
    } else if (w == "fail-next") {
        count(3, "ads fail-next FORMAT");
        c.args = {format(word(2), false)};
    } else if (w == "close") {
        count(2, "ads close");
    } else {
        fail("expected fill, latency, fail-next, close, autoclose, cap or refresh, found \"" + w +
             "\"");
    }
    // Reached by accepted forms only, as the others ended in fail. Each word accepted above must
    // also be in known_words.
    c.what = spelling(w);
}

void LineParser::screenshot(ScriptCommand& c) const {
    count(2, "screenshot NAME");
    // A file name of its own, never a path: NAME.png in the screenshot directory.
    const std::string& name = word(1);
    // An empty name has no bad character for the loop to find, so it is refused here by its
    // length. Slashes and dots fail the loop, which keeps the file inside the screenshot
    // directory.
    bool plain = !name.empty() && name.size() <= 64;
    for (char ch : name)
        plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_');
    if (!plain)
        fail("a screenshot name is 1 to 64 letters, digits, '-' or '_', not \"" + name + "\"");
    c.args = {name};
}

void LineParser::key(ScriptCommand& c) const {
    count(2, "key NAME");
    // The keys a player can press, by SDL's names; Enter and Escape are "Return" and "Escape".
    if (snow::key_code(word(1)) == 0) {
        std::string names;
        for (const snow::KeyName& k : snow::known_keys())
            names += (names.empty() ? "" : ", ") + std::string(k.name);
        fail("unknown key \"" + word(1) + "\" (keys: " + names + ")");
    }
    // The name is stored, not the key code; it has passed the lookup above, where 0 means no such
    // key.
    c.args = {word(1)};
}

void LineParser::consent(ScriptCommand& c) const {
    if (t_.size() != 3)
        fail(
            "usage: consent region eea|other | answer accept|refuse | fail update|form | "
            "open policy");
    const std::string& w = word(1);
    // Looks at word 2, which the count above ensures. Each subcommand takes one of exactly two
    // answers, apart from `open`, which takes one.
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
    } else if (w == "open") {
        if (word(2) != "policy") fail("expected policy, found \"" + word(2) + "\"");
    } else {
        fail("expected region, answer, fail or open, found \"" + w + "\"");
    }
    // The subcommand goes into `what` and its answer into args, so the runner can tell `fail form`
    // from `answer accept` without parsing again.
    c.what = spelling(w);
    c.args = {word(2)};
}

void LineParser::analytics(ScriptCommand& c) const {
    count(3, "analytics status NAME");
    if (word(1) != "status") fail("usage: analytics status NAME");
    // The parsed status is used for the check alone; the command keeps the name as written.
    if (!snow::analytics::dependency_status_from_string(word(2)))
        fail("unknown dependency status \"" + word(2) +
             "\" (Available, UnavailableDisabled, UnavailableInvalid, UnavailableMissing, "
             "UnavailablePermission, UnavailableUpdating, UnavailableUpdateRequired, "
             "UnavailableOther)");
    c.what = spelling(word(1));
    c.args = {word(2)};
}

// ---------------------------------------------------------------- the expectations

void LineParser::is_scene(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, "scene NAME");
    // A misspelt scene would otherwise be a condition that can never hold, and a wait-until on it
    // would run to its limit.
    scene(x.word(1));
    c.args = {x.word(1)};
}

void LineParser::is_active(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, "active|inactive OBJECT");
    // The object is kept by name without a check, as objects can be looked up only in a running
    // game.
    c.args = {x.word(1)};
}

void LineParser::is_text(const Expectation& x, ScriptCommand& c) const {
    words(x, 3, "text OBJECT \"TEXT\"");
    // `text Foo 12` is refused and `text Foo "12"` accepted. The unquoted text cannot tell them
    // apart, which is what the token's flag is for.
    if (!x.tokens[x.at + 2].quoted) fail("the expected text goes in double quotes");
    c.args = {x.word(1), x.word(2)};
}

void LineParser::is_pref(const Expectation& x, ScriptCommand& c) const {
    // `absent` has no value, so it is one word shorter than the other forms and must be handled
    // before the count of four.
    if (x.size() == 3 && x.word(2) == "absent") {
        c.args = {x.word(1), "absent"};
        return;
    }
    words(x, 4, "pref KEY int N | float X | absent");
    if (x.word(2) == "int")
        c.integer = integer(x.word(3), "an int", i32_min, i32_max);
    else if (x.word(2) == "float")
        c.number = number(x.word(3), "a float");
    else
        fail("expected int, float or absent, found \"" + x.word(2) + "\"");
    // The value is in `integer` or `number`, depending on the kind in args[1]; the check has to
    // read the field that goes with it.
    c.args = {x.word(1), x.word(2)};
}

void LineParser::is_level(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, "level N");
    c.integer = integer(x.word(1), "a level", i32_min, i32_max);
}

void LineParser::is_logged(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, "log \"SUBSTRING\"");
    // Quotes are needed only for a text with blanks; a single word may stand without them.
    c.args = {x.word(1)};
}

void LineParser::is_speed(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, x.word(0) + " KMH");
    // There is no lower limit: a negative speed parses, and `speed-above -1` is a valid condition.
    c.number = number(x.word(1), "a speed in km/h");
}

void LineParser::is_drag(const Expectation& x, ScriptCommand& c) const {
    words(x, 3, "drag OBJECT X");
    c.args = {x.word(1)};
    c.number = number(x.word(2), "a drag");
}

void LineParser::is_on(const Expectation& x, ScriptCommand& c) const {
    words(x, 3, x.word(0) + " OBJECT on|off");
    if (x.word(2) != "on" && x.word(2) != "off")
        fail("expected on or off, found \"" + x.word(2) + "\"");
    // The state stays a word, "on" or "off"; the check compares it with "on", so no third word may
    // get through here.
    c.args = {x.word(1), x.word(2)};
}

void LineParser::is_camera(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, "camera OBJECT");
    c.args = {x.word(1)};
}

void LineParser::is_number(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, x.word(0) + " X");
    c.number = number(x.word(1), "a number");
}

void LineParser::is_slider(const Expectation& x, ScriptCommand& c) const {
    words(x, 3, "slider OBJECT X");
    c.args = {x.word(1)};
    c.number = number(x.word(2), "a slider value");
}

void LineParser::is_near(const Expectation& x, ScriptCommand& c) const {
    words(x, 3, "near OBJECT METRES");
    c.args = {x.word(1)};
    c.number = number(x.word(2), "a distance in metres");
    // The check compares a distance, which is at least 0, so a negative limit could not be met.
    // Zero is allowed.
    if (c.number < 0) fail("a distance cannot be negative");
}

void LineParser::is_ad_showing(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, "ad-showing FORMAT|none");
    // "none" is taken before format sees it, as it is no format. Banners are refused here because
    // they have an expectation of their own.
    c.args = {x.word(1) == "none" ? std::string("none") : format(x.word(1), true)};
}

void LineParser::is_banner(const Expectation& x, ScriptCommand& c) const {
    words(x, 3, "banner SLOT shown|hidden|none|on-screen|off-screen");
    const std::string& state = x.word(2);
    if (state != "shown" && state != "hidden" && state != "none" && state != "on-screen" &&
        state != "off-screen")
        fail("expected shown, hidden, none, on-screen or off-screen, found \"" + state + "\"");
    // This check is what lets is_banner in scenario_expect.cpp use the slot's state without
    // testing for null; it must stay.
    banner_slot(x.word(1));
    c.args = {x.word(1), state};
}

void LineParser::is_consent(const Expectation& x, ScriptCommand& c) const {
    words(x, 2, "consent unknown|not_required|required|obtained");
    // The words accepted are those that status_from_string knows, so the list in the message has
    // to be kept in step by hand.
    if (!snow::consent::status_from_string(x.word(1)))
        fail("expected unknown, not_required, required or obtained, found \"" + x.word(1) + "\"");
    c.args = {x.word(1)};
}

}  // namespace

std::optional<std::string> read_script(const std::filesystem::path& path, std::string* error) {
    snow::FileText file = snow::read_file_or_pipe(path, max_script_bytes);
    // On success the text is moved out and `error` is not touched. On failure it is written
    // through unconditionally, so it must not be null.
    if (file.state == snow::FileText::State::read) return std::move(file.text);
    // The size is named when it is known to be past the limit, as in "is 2097152 bytes, over the
    // 1048576 bytes"; otherwise the message says just "over".
    if (file.too_large) {
        *error =
            "the script " + path.string() + " is " +
            (file.size > max_script_bytes ? std::to_string(file.size) + " bytes, over" : "over") +
            " the " + std::to_string(max_script_bytes) + " bytes (1 MiB) a script may have";
    } else {
        *error = "cannot read the script " + path.string() + ": " + file.error;
    }
    return std::nullopt;
}

Script parse_script(std::string_view text, std::string file, const snow::ComponentTypes& types,
                    const snow::BuildSettings& build) {
    Script script;
    script.file = std::move(file);
    // As many commands as lines with a word on them, so the list is made once.
    std::size_t worded = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // On a last line without a newline find gives npos; the smaller of the two is the end of
        // the text, and pos then steps past it and ends the loop.
        std::size_t nl = std::min(text.find('\n', pos), text.size());
        std::size_t first = text.find_first_not_of(" \t\r", pos);
        // The comparison also guards the read of text[first]: with no word left, first is npos and
        // the test fails. On a blank line it lands on the newline itself, which equals nl and is
        // not counted.
        worded += first < nl && text[first] != '#';
        pos = nl + 1;
    }
    script.commands.reserve(worded);
    int line_no = 0;
    std::size_t pos = 0;
    // Runs for pos equal to the size too, so an empty text or a final newline gives one more blank
    // line, which is skipped. The last line moves pos past the size to end the loop.
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Blank and comment lines are counted as well, so the numbers in messages match the file
        // as an editor shows it.
        ++line_no;
        // Tested before the comment is cut off, so a NUL within a comment is refused too.
        if (line.find('\0') != std::string_view::npos)
            throw ScriptError(script.file + ":" + std::to_string(line_no) + ": a NUL byte");
        // Must stay alive until the line's parser is done, since that keeps a reference to it, as
        // it does to the tokens.
        std::string raw = strip_comment(line);
        std::string error;
        auto tokens = tokenize(raw, &error);
        // Comes before the empty test, because an unterminated string gives an empty list too and
        // would pass for a blank line.
        if (!error.empty()) fail_at(script.file, line_no, error);
        if (tokens.empty()) continue;
        // Without this `"wait" 5` would run as a command, since the quotes are gone from the
        // token's text.
        if (tokens[0].quoted) fail_at(script.file, line_no, "a command starts with a word");
        script.commands.push_back(
            LineParser(script.file, line_no, raw, tokens, types, build).parse());
    }
    return script;
}

// Made from the verbs table, so a command added there shows up here. The views point at literals
// and stay valid after the call.
std::vector<std::string_view> script_verbs() {
    std::vector<std::string_view> out;
    for (const Verb& v : verbs)
        out.push_back(v.name);
    return out;
}

std::vector<std::string_view> script_expectations() {
    std::vector<std::string_view> out;
    for (const Condition& k : conditions)
        out.push_back(k.name);
    return out;
}
