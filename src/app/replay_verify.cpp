#include "app/replay_verify.h"

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "app/game_types.h"
#include "flow/records.h"
#include "frontend/mainscen7.h"
#include "gameplay/RunStats.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/headless/headless_backend.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* gameplay_scene = "GamePlaySnow";

// A data directory of its own for the played-back run's ground, gone afterwards.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "snowhaul-verify-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

std::string level_and_time(const replay::Replay& r) {
    return "level " + std::to_string(r.level + 1) + ", " + records::clock_text(r.result.seconds) +
           " claimed";
}

// What differs between the claim and the run, for the report.
std::string difference(const replay::RunResult& claim, const replay::RunResult& run) {
    if (!run.finished) return "its inputs do not reach the finish";
    if (claim.steps != run.steps || claim.seconds != run.seconds)
        return "its inputs make " + records::clock_text(run.seconds) + ", not " +
               records::clock_text(claim.seconds);
    if (claim.distance != run.distance) return "its inputs drive another distance";
    if (claim.splits != run.splits) return "its inputs reach the zones at other times";
    if (claim.poses != run.poses) return "its inputs drive another way (the ghost's poses)";
    return "its inputs make another run (time off the road, knocks or the belt)";
}

}  // namespace

VerifyResult verify_replay(const fs::path& file, const fs::path& game_data,
                           const std::string& game_version, const fs::path& data_dir) {
    std::string why;
    auto r = replay::load(file, &why);
    if (!r) {
        VerifyResult out;
        out.report = why;
        return out;
    }
    return verify_replay(std::move(*r), game_data, game_version, data_dir);
}

VerifyResult verify_replay(replay::Replay r, const fs::path& game_data,
                           const std::string& game_version, const fs::path& data_dir) {
    VerifyResult out;
    const std::string what = level_and_time(r);
    auto refuse = [&](const std::string& why) {
        out.report = what + ": does not verify: " + why;
        out.replay = std::move(r);
        return std::move(out);
    };
    if (r.game_version != game_version)
        return refuse("made by snowhaul " + r.game_version + ", this is " + game_version);
    if (!r.result.finished) return refuse("it claims no finish");

    snow::BuildSettings build;
    try {
        build = snow::BuildSettings::load(game_data / "build.json");
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    if (build.index_of(gameplay_scene) < 0) return refuse("the game data has no gameplay scene");
    // The ground as that directory keeps it (made once for all the proofs of a player's
    // runs), else in a directory of its own, gone afterwards.
    std::optional<ScratchDir> scratch;
    if (data_dir.empty()) {
        scratch.emplace();
        if (scratch->path.empty()) return refuse("no scratch directory for the ground");
    }
    const fs::path ground = data_dir.empty() ? scratch->path : data_dir;

    snow::Log log;
    snow::ComponentTypes types;
    register_all_types(types);
    snow::HeadlessBackend backend;
    // Played without the player's data: a fresh install's preferences, kept nowhere.
    auto prefs = std::make_unique<snow::PrefsStore>(ground, log, snow::PrefsStore::InMemory{});
    snow::EngineConfig config;
    config.types = &types;
    config.build = std::move(build);
    config.backend = &backend;
    config.log = &log;
    config.prefs = prefs.get();
    config.game_version = game_version;
    config.prefetch_scenes = false;
    // The engine's clock only moves by the tape's frames.
    config.wall_clock = [] { return 0.0; };
    auto engine = std::make_unique<snow::Engine>(std::move(config));
    mainscen7::Levelno = r.level;
    const auto tape = std::make_shared<const snow::InputTape>(r.tape);
    engine->tape().play(tape);
    engine->load_scene(gameplay_scene);
    bool checked_scene = false;
    while (engine->tape().playing() && engine->load_error().empty() && !engine->quit_requested()) {
        engine->frame(0);
        if (!checked_scene && engine->active_scene()) {
            checked_scene = true;
            if (engine->active_scene()->data_checksum() != r.scene_checksum)
                return refuse("made on other scene data");
        }
    }
    if (!engine->load_error().empty()) return refuse(engine->load_error());
    for (const auto& line : log.lines())
        if (line.text.starts_with("[replay]")) return refuse(line.text);
    const RunStats* stats = nullptr;
    if (snow::Scene* scene = engine->active_scene())
        for (snow::GameObject* o : scene->objects_in_order())
            if (auto* s = o->find<RunStats>()) stats = s;
    if (!stats) return refuse("the gameplay scene has no RunStats");
    out.played = stats->result();
    if (!(out.played == r.result)) return refuse(difference(r.result, out.played));
    out.verified = true;
    out.report = "level " + std::to_string(r.level + 1) + ": " +
                 records::clock_text(r.result.seconds) + ", finished; the replay verifies";
    out.replay = std::move(r);
    return out;
}
