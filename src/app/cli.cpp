/*
 * Turns the program's arguments into a CommandLine in one pass from left to right, and holds the
 * help text. An option that takes a value also consumes the argument after it, and the three
 * numeric options share one helper that checks their ranges. The first problem ends the pass: the
 * caller gets nullopt and a sentence in `error`, which must point to a string because it is
 * written unchecked. An option given twice keeps its last value. Paths are stored as typed;
 * nothing is opened here.
 */
#include "app/cli.h"

#include <charconv>
#include <cmath>

// The ranges and defaults in this text are written by hand, so a change in number_option() or in
// CommandLine's initial values needs the same change here.
const char* usage_text() {
    return "usage: snowhaul [--headless] [--script FILE] [--trace FILE|-] [--data-dir DIR] "
           "[--fps N]\n"
           "                [--device-ram MB] [--screenshot-dir DIR] [--game-data DIR] "
           "[--render-scale auto|S]\n"
           "                [--verify-replay FILE] [--prove-replays] [--version]\n"
           "  --headless        no window or sound device (tests, benchmarks, scripted play)\n"
           "  --script FILE     run a scenario script and exit (0 passed, 1 failed, 2 bad script)\n"
           "  --trace FILE|-    write the JSON Lines trace to FILE or stdout\n"
           "  --data-dir DIR    keep the player's data in DIR (default $XDG_DATA_HOME/snowhaul)\n"
           "  --fps N           frames per second of the fixed frame time (default 60)\n"
           "  --device-ram MB   the device's memory as the game sees it (default the machine's)\n"
           "  --render-scale auto|S  draw the 3D view at S (0.7 to 1) of the window's resolution;\n"
           "                    auto (the default) lowers it while frames take over 1/32 s\n"
           "  --screenshot-dir DIR  where a script's screenshot commands write (default .)\n"
           "  --game-data DIR   read the game's own files (build.json, scenes/) from DIR, not\n"
           "                    $SNOWHAUL_DATA_DIR, data/ beside the binary or the installed ones\n"
           "  --verify-replay FILE  play the replay FILE headless at full speed, print its level,\n"
           "                    time and whether it verifies; exit 0 when it does, 7 if not\n"
           "                    (with --data-dir DIR: the ground from DIR's cache)\n"
           "  --prove-replays   the game's own replay check: prove each replay whose path comes\n"
           "                    on a line of stdin, answer \"CODE REPORT\" on a line of stdout\n"
           "  --version         print the version and exit\n"
           "In the window: arrows or WASD drive, Space brakes, Esc pauses a level, Enter\n"
           "confirms, F11 toggles fullscreen, F3 shows the frame time.\n"
           "Exit codes: 0 ok (a script passed), 1 a script failed, 2 a bad command line or\n"
           "script, 3 another game holds the data directory, 4 the data directory cannot be\n"
           "used, 5 the game's data cannot be used, 6 no window can be opened, 7 a replay does\n"
           "not verify.\n";
}

namespace {

// --fps, --device-ram or --render-scale with its value; false with the reason in `error`.
bool number_option(const std::string& flag, const std::string& v, CommandLine& cl,
                   std::string* error) {
    if (flag == "--fps") {
        double fps = 0;
        // Fractions pass, since T is double: 29.97 is accepted, while "60fps" fails on its unread
        // tail. from_chars also reads "nan" and "inf"; NaN is neither below 1 nor above 1000, so
        // only isfinite() turns it away.
        if (!whole_number(v, &fps) || !std::isfinite(fps) || fps < 1 || fps > 1000) {
            *error = "--fps takes a number from 1 to 1000, not \"" + v + "\"";
            return false;
        }
        cl.fps = fps;
    } else if (flag == "--device-ram") {
        std::int32_t mb = 0;
        // Parsed as a 32-bit integer: "2.5" stops at the point and fails, and a number over
        // 2147483647 fails as out of range instead of wrapping.
        if (!whole_number(v, &mb) || mb < 1) {
            *error = "--device-ram takes a whole number of megabytes above 0, not \"" + v + "\"";
            return false;
        }
        cl.device_ram_mb = mb;
    } else {
        float scale = 0;
        // The range is tested as a negated "inside", so NaN is refused too. Parsing into a float
        // makes "0.7" equal to 0.7f, so the lower bound itself is allowed.
        if (v != "auto" && (!whole_number(v, &scale) || !(scale >= 0.7f && scale <= 1.0f))) {
            *error = "--render-scale takes auto or a number from 0.7 to 1, not \"" + v + "\"";
            return false;
        }
        // 0 stands for auto in CommandLine and cannot clash with a typed scale, because anything
        // under 0.7 was refused above.
        cl.render_scale = v == "auto" ? 0 : scale;
    }
    return true;
}

}  // namespace

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args,
                                              std::string* error) {
    CommandLine cl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* flag) -> const std::string* {
            // A following option is not taken as a value: "--trace --headless" reports a missing
            // value instead of tracing to a file called "--headless". A single dash is let
            // through, which "-" for stdout needs.
            if (i + 1 >= args.size() || (args[i + 1].starts_with("--") && args[i + 1] != "-")) {
                *error = std::string(flag) + " needs a value";
                return nullptr;
            }
            // Advancing the loop's own index keeps the value from being read as the next option.
            return &args[++i];
        };
        if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--version") {
            cl.version = true;
        } else if (a == "--script") {
            auto* v = value("--script");
            if (!v) return std::nullopt;
            cl.script = *v;
        } else if (a == "--screenshot-dir") {
            auto* v = value("--screenshot-dir");
            if (!v) return std::nullopt;
            cl.screenshot_dir = *v;
        } else if (a == "--trace") {
            auto* v = value("--trace");
            if (!v) return std::nullopt;
            cl.trace = *v;
        } else if (a == "--data-dir") {
            auto* v = value("--data-dir");
            if (!v) return std::nullopt;
            // value() accepts an argument that is present but empty, such as a quoted shell
            // variable with nothing in it, so it has to be refused separately.
            if (v->empty()) {
                *error = "--data-dir needs a directory";
                return std::nullopt;
            }
            cl.data_dir = *v;
        } else if (a == "--verify-replay") {
            auto* v = value("--verify-replay");
            if (!v) return std::nullopt;
            if (v->empty()) {
                *error = "--verify-replay needs a replay file";
                return std::nullopt;
            }
            cl.verify_replay = *v;
        } else if (a == "--prove-replays") {
            cl.prove_replays = true;
        } else if (a == "--game-data") {
            auto* v = value("--game-data");
            if (!v) return std::nullopt;
            if (v->empty()) {
                *error = "--game-data needs a directory";
                return std::nullopt;
            }
            cl.game_data = *v;
        } else if (a == "--fps" || a == "--device-ram" || a == "--render-scale") {
            // `a` was bound before value() moves `i`, so it still names the option in the call
            // below.
            auto* v = value(a.c_str());
            if (!v || !number_option(a, *v, cl, error)) return std::nullopt;
        } else {
            *error = "unknown option \"" + a + "\"";
            // Words without dashes end here as well, as there are no positional arguments.
            return std::nullopt;
        }
    }
    // --help and --version only set a flag and parsing goes on, so "--help --bogus" is still an
    // error.
    return cl;
}
