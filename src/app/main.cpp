#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/build_config.h"
#include "app/cli.h"
#include "app/exit_codes.h"
#include "app/game_data.h"
#include "app/game_types.h"
#include "app/replay_verify.h"
#include "app/scenario.h"
#include "app/session.h"
#include "app/window.h"
#include "platform/physics/terrain.h"

namespace {

std::atomic<bool> stop_requested{false};

void on_signal(int) {
    stop_requested.store(true);
}

// Real-time play, in the window or headless: frames paced by the clock until the game quits
// (the window's close button) or the process is asked to stop.
int run_realtime(Session& session, double fps) {
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    auto& engine = session.engine();
    engine.start();
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto period = std::chrono::duration<double>(1.0 / fps);
    auto next = start;
    auto last = start;
    while (!engine.quit_requested() && !stop_requested.load()) {
        auto now = clock::now();
        // Whole microseconds: what a replay keeps of a frame's time in a few bytes.
        const double dt = std::round(std::chrono::duration<double>(now - last).count() * 1e6) / 1e6;
        session.set_wall(std::chrono::duration<double>(now - start).count());
        session.before_slot(dt);
        engine.frame(dt);
        session.after_slot();
        last = now;
        next += std::chrono::duration_cast<clock::duration>(period);
        if (next < clock::now()) next = clock::now();
        std::this_thread::sleep_until(next);
    }
    engine.quit();
    if (const std::string& why = session.window_failure(); !why.empty()) {
        if (auto* window = session.desktop())
            window->show_error("The game cannot be shown: " + why);
        return exit_code::no_window;
    }
    if (const std::string& why = engine.load_error(); !why.empty()) {
        // The log has said it on stderr; a player in the window sees it before it closes.
        if (auto* window = session.desktop()) window->show_error("The game cannot go on: " + why);
        return exit_code::game_data;
    }
    return exit_code::ok;
}

// Reads and parses the script `file` against the game data's build settings into `*script`;
// on a fault, says why on stderr and returns the exit code (ok otherwise).
int read_checked_script(const std::string& file, const std::filesystem::path& game_data,
                        std::optional<Script>* script) {
    std::string error;
    auto text = read_script(file, &error);
    if (!text) {
        std::fprintf(stderr, "snowhaul: %s\n", error.c_str());
        return exit_code::usage;
    }
    snow::BuildSettings build;
    try {
        build = snow::BuildSettings::load(game_data / "build.json");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "snowhaul: %s\n", e.what());
        return exit_code::game_data;
    }
    try {
        snow::ComponentTypes types;
        register_all_types(types);
        *script = parse_script(*text, file, types, build);
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return exit_code::usage;
    } catch (const std::exception& e) {  // a bad script all the same: nothing ran
        std::fprintf(stderr, "snowhaul: %s\n", e.what());
        return exit_code::usage;
    }
    return exit_code::ok;
}

}  // namespace

int main(int argc, char** argv) {
    // A trace reader that goes away (`--trace - | head`) ends the trace, not the game: the
    // write fails with EPIPE and the game saves and exits as usual.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    auto cl = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!cl) {
        std::fprintf(stderr, "snowhaul: %s (try --help)\n", error.c_str());
        return exit_code::usage;
    }
    if (cl->help) {
        std::fputs(usage_text(), stdout);
        return exit_code::ok;
    }
    if (cl->version) {
        std::printf("snowhaul %s\n", build_config::version);
        return exit_code::ok;
    }
    const GameDataLookup game_data = find_game_data(game_data_places(cl->game_data));
    if (game_data.dir.empty()) {
        std::fprintf(stderr, "snowhaul: %s\n", missing_game_data_message(game_data).c_str());
        return exit_code::game_data;
    }
    // Made by the build (tools/make_ground.cpp); missing from a copy of the data made by hand.
    snow::Terrain::ship_heights_from(game_data.dir / "ground");

    if (!cl->verify_replay.empty()) {
        const VerifyResult v =
            verify_replay(cl->verify_replay, game_data.dir, build_config::version, cl->data_dir);
        std::printf("%s\n", v.report.c_str());
        return v.verified ? exit_code::ok : exit_code::replay;
    }

    if (cl->prove_replays)
        return serve_replay_proofs(game_data.dir, build_config::version, cl->data_dir);

    SessionOptions options;
    options.game_data = game_data.dir;
    options.data_dir =
        cl->data_dir.empty() ? snow::default_data_dir() : std::filesystem::path(cl->data_dir);
    options.trace = cl->trace;
    options.device_ram_mb = cl->device_ram_mb;
    options.desktop = !cl->headless;
    options.open_window = open_window;
    options.real_time = cl->script.empty();
    options.window.vsync = !cl->script.empty() ? false : true;
    options.window.render_scale = cl->render_scale;
    // Finished runs are proved by this same binary, started for each (by /proc/self/exe: the
    // binary this process runs, even after an upgrade replaced the file).
    options.replay_checker = "/proc/self/exe";

    // The whole script is checked before anything starts, so a bad line runs nothing.
    std::optional<Script> script;
    if (!cl->script.empty()) {
        if (int code = read_checked_script(cl->script, options.game_data, &script);
            code != exit_code::ok)
            return code;
    }

    int exit_code = 0;
    auto session = Session::open(options, &error, &exit_code);
    if (!session) {
        std::fprintf(stderr, "snowhaul: %s\n", error.c_str());
        return exit_code;
    }
    if (session->desktop() && !script) {
        // A player closes full-screen ads with their close button.
        session->ads().set_autoclose(0);
    }

    if (script) {
        RunResult r = run_script(*session, *script, cl->fps, cl->screenshot_dir);
        session.reset();
        if (r.exit_code != 0) std::fprintf(stderr, "%s\n", r.failure.c_str());
        return r.exit_code;
    }
    return run_realtime(*session, cl->fps);
}
