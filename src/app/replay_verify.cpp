/*
 * Plays a replay's recorded input through a new headless engine and accepts the replay only if
 * that run's result equals the one it claims. The verify_replay overloads lead into each other:
 * from a file to a replay, then to loaded game data, and the last one runs the engine.
 * serve_replay_proofs loads the data once and then answers each path it reads on standard input
 * with one line on standard output. Each of those proofs runs in a forked child, so what it
 * changes in memory, such as the global level number, does not reach the next one.
 */
#include "app/replay_verify.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "app/exit_codes.h"
#include "app/game_types.h"
#include "flow/records.h"
#include "frontend/mainscen7.h"
#include "gameplay/RunStats.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefs.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"
#include "platform/headless/headless_backend.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* gameplay_scene = "GamePlaySnow";

// A data directory of its own for the played-back run's ground, gone afterwards.
struct ScratchDir {
    // Empty when the directory could not be made; proof_data_with_ground tests for that.
    fs::path path;
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "snowhaul-verify-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchDir() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// Levels count from 0 in a replay and from 1 in reports: level 0 reads "level 1".
std::string level_and_time(const replay::Replay& r) {
    return "level " + std::to_string(r.level + 1) + ", " + records::clock_text(r.result.seconds) +
           " claimed";
}

// What differs between the claim and the run, for the report.
std::string difference(const replay::RunResult& claim, const replay::RunResult& run) {
    // Called only once the two are known to differ. The first difference found is the one named,
    // so the last line stands for whatever the tests above it leave.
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

// Game data that fails to load comes back as an empty `scene` with the reason in `error`, which
// verify_replay turns into a refusal.
ProofData load_proof_data(const fs::path& game_data, const fs::path& data_dir) {
    ProofData data;
    data.types = std::make_unique<snow::ComponentTypes>();
    register_all_types(*data.types);
    try {
        data.build = snow::BuildSettings::load(game_data / "build.json");
        if (data.build.index_of(gameplay_scene) < 0) {
            data.error = "the game data has no gameplay scene";
            return data;
        }
        data.scene = snow::load_scene_file(
            data.build.scene_dir / (std::string(gameplay_scene) + ".json"), *data.types);
        snow::prepare_components(*data.scene, data_dir);
    } catch (const std::exception& e) {
        // prepare_components can throw after the scene has loaded, and a scene left here would be
        // played as if it were ready.
        data.scene.reset();
        data.error = e.what();
    }
    return data;
}

namespace {

// The proofs' ground as `data_dir` keeps it (made once for all the proofs of a player's runs),
// else in `scratch`, a directory of its own gone afterwards; `ground` says which.
ProofData proof_data_with_ground(const fs::path& game_data, const fs::path& data_dir,
                                 std::optional<ScratchDir>& scratch, fs::path& ground) {
    // `scratch` and `ground` belong to the caller, because the directory has to last as long as
    // the proofs that use it.
    if (data_dir.empty()) scratch.emplace();
    ground = scratch ? scratch->path : data_dir;
    if (!ground.empty()) return load_proof_data(game_data, ground);
    ProofData data;
    data.error = "no scratch directory for the ground";
    return data;
}

}  // namespace

VerifyResult verify_replay(replay::Replay r, const fs::path& game_data,
                           const std::string& game_version, const fs::path& data_dir) {
    // Refused before anything is read: another version's replay.
    if (r.game_version != game_version || !r.result.finished)
        return verify_replay(std::move(r), ProofData{}, game_version, data_dir);
    std::optional<ScratchDir> scratch;
    fs::path ground;
    const ProofData data = proof_data_with_ground(game_data, data_dir, scratch, ground);
    return verify_replay(std::move(r), data, game_version, ground);
}

VerifyResult verify_replay(replay::Replay r, const ProofData& data, const std::string& game_version,
                           const fs::path& data_dir) {
    VerifyResult out;
    const std::string what = level_and_time(r);
    // Moves `out` and `r` away, so its result must be returned at once and neither used again.
    // `what` is built beforehand for that reason.
    auto refuse = [&](const std::string& why) {
        out.report = what + ": does not verify: " + why;
        out.replay = std::move(r);
        return std::move(out);
    };
    // This test and the next must stay ahead of the one on `data.scene`: the overload above passes
    // an empty ProofData for such replays and counts on being refused here with the right reason.
    if (r.game_version != game_version)
        return refuse("made by snowhaul " + r.game_version + ", this is " + game_version);
    if (!r.result.finished) return refuse("it claims no finish");
    if (!data.scene) return refuse(data.error);

    snow::Log log;
    snow::HeadlessBackend backend;
    // Played without the player's data: a fresh install's preferences, kept nowhere.
    auto prefs = std::make_unique<snow::PrefsStore>(data_dir, log, snow::PrefsStore::InMemory{});
    snow::EngineConfig config;
    config.types = data.types.get();
    config.build = data.build;
    config.backend = &backend;
    config.log = &log;
    config.prefs = prefs.get();
    config.game_version = game_version;
    config.prefetch_scenes = false;
    // The engine's clock only moves by the tape's frames.
    config.wall_clock = [] { return 0.0; };
    // The engine is given bare pointers to the types, backend, log and prefs. The local ones are
    // declared before it, so they are destroyed after it.
    auto engine = std::make_unique<snow::Engine>(std::move(config));
    engine->scenes().use_data(gameplay_scene, data.scene);
    // Set before the scene loads, so that the run starts on the replay's level.
    mainscen7::Levelno = r.level;
    // The tape is copied, since `r` is moved into the result at the end while the engine may still
    // hold the tape.
    const auto tape = std::make_shared<const snow::InputTape>(r.tape);
    engine->tape().play(tape);
    engine->load_scene(gameplay_scene);
    bool checked_scene = false;
    while (engine->tape().playing() && engine->load_error().empty() && !engine->quit_requested()) {
        engine->frame(0);
        // The scene may not be active after the first frame, so its checksum is compared once, at
        // the first frame that has one. Other scene data is then named as the reason, not the
        // different run it could lead to.
        if (!checked_scene && engine->active_scene()) {
            checked_scene = true;
            if (engine->active_scene()->data_checksum() != r.scene_checksum)
                return refuse("made on other scene data");
        }
    }
    if (!engine->load_error().empty()) return refuse(engine->load_error());
    // A log line with this prefix refuses the replay even if the results would match, and becomes
    // the reason.
    for (const auto& line : log.lines())
        if (line.text.starts_with("[replay]")) return refuse(line.text);
    const RunStats* stats = nullptr;
    if (snow::Scene* scene = engine->active_scene())
        for (snow::GameObject* o : scene->objects_in_order())
            if (auto* s = o->find<RunStats>()) stats = s;
    if (!stats) return refuse("the gameplay scene has no RunStats");
    out.played = stats->result();
    // The comparison is of the whole result with no tolerance here; `played` is already filled in,
    // so a refusal carries it too.
    if (!(out.played == r.result)) return refuse(difference(r.result, out.played));
    out.verified = true;
    out.report = "level " + std::to_string(r.level + 1) + ": " +
                 records::clock_text(r.result.seconds) + ", finished; the replay verifies";
    out.replay = std::move(r);
    return out;
}

namespace {

// Goes on after partial writes and interrupted calls; false means that the rest of the text could
// not be written.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The answer line for one replay, proved in a child process.
std::string prove_in_child(const fs::path& file, const ProofData& data,
                           const std::string& game_version, const fs::path& data_dir) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "7 cannot prove " + file.string() + ": no pipe";
    // The child starts with the parent's loaded data already in memory, so a proof costs no new
    // read of the scene.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string why;
        VerifyResult v;
        if (auto r = replay::load(file, &why))
            v = verify_replay(std::move(*r), data, game_version, data_dir);
        else
            v.report = why;
        const int code = v.verified ? exit_code::ok : exit_code::replay;
        // The child exits with status 0 whether or not the replay verifies, as the verdict is in
        // the text. It leaves by _exit so that no destructor or exit handler of the parent's runs
        // here; returning would remove the scratch directory that later proofs need.
        write_all(fds[1], std::to_string(code) + " " + v.report);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return "7 cannot prove " + file.string() + ": no process";
    }
    // Reading ends when no write end is open any more, which is why the parent has closed its own
    // copy first.
    std::string answer;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Past the cap the bytes are still read but dropped, so that the child never blocks on a
        // full pipe.
        if (answer.size() < 4096) answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that crashed may have written part of an answer, so its text counts only after a
    // normal exit with status 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty())
        return "7 the proof of " + file.string() + " ended before its verdict";
    // A line break inside the report would look like the end of the answer and put later answers
    // out of step.
    for (char& c : answer)
        if (c == '\n') c = ' ';
    return answer;
}

}  // namespace

int serve_replay_proofs(const fs::path& game_data, const std::string& game_version,
                        const fs::path& data_dir) {
    std::optional<ScratchDir> scratch;
    fs::path ground;
    // A failed load does not stop the serving: each request is then refused with the reason kept
    // in `data`.
    const ProofData data = proof_data_with_ground(game_data, data_dir, scratch, ground);
    std::string pending;
    char buf[4096];
    for (;;) {
        // One read may bring several paths or part of one. Whole lines already in `pending` are
        // answered before more is read, and an unfinished line is dropped when the input ends.
        std::size_t nl = pending.find('\n');
        while (nl == std::string::npos) {
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return exit_code::ok;
            pending.append(buf, static_cast<std::size_t>(n));
            nl = pending.find('\n');
        }
        const fs::path file = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        // Passes `ground`, not `data_dir`, which may be empty. A failed write means that nobody
        // reads the answers any more; main ignores SIGPIPE, so it shows up here as false and the
        // loop ends.
        if (!write_all(1, prove_in_child(file, data, game_version, ground) + "\n"))
            return exit_code::ok;
    }
}
