// `snowhaul --verify-replay FILE`: plays a replay headless at full speed, from the clock and
// the scene it was recorded on, with its inputs alone, and holds what the run achieves to what
// the replay claims (docs/replays.md).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "flow/replay_file.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"

struct VerifyResult {
    bool verified = false;
    std::optional<replay::Replay> replay;  // as read, when it could be
    replay::RunResult played;              // what its inputs made
    std::string report;                    // one line: the level, the time, and the verdict
};

// What every proof reads alike: the build settings, the component types and the gameplay
// scene's file parsed with them, its ground made or read into the process (and kept in
// `data_dir`'s cache). A process that proves several replays reads it once.
struct ProofData {
    snow::BuildSettings build;
    std::unique_ptr<snow::ComponentTypes> types;
    std::shared_ptr<const snow::SceneData> scene;
    std::string error;  // why there is no scene to prove on: each proof is refused with it
};
ProofData load_proof_data(const std::filesystem::path& game_data,
                          const std::filesystem::path& data_dir);

// Plays the replay in `file` with the game data in `game_data`, a game of `game_version`. With
// a `data_dir`, the ground comes from its cache (and is kept there), as for a run of the game
// on that directory; the run's preferences are always a fresh install's.
VerifyResult verify_replay(const std::filesystem::path& file,
                           const std::filesystem::path& game_data, const std::string& game_version,
                           const std::filesystem::path& data_dir = {});
// The same for a replay already read.
VerifyResult verify_replay(replay::Replay r, const std::filesystem::path& game_data,
                           const std::string& game_version,
                           const std::filesystem::path& data_dir = {});
// The same on data read before (`data_dir` as it was read with).
VerifyResult verify_replay(replay::Replay r, const ProofData& data, const std::string& game_version,
                           const std::filesystem::path& data_dir);

// `snowhaul --prove-replays`: the game's replay check, one process for a session's proofs. It
// reads the game data once (load_proof_data), then for each replay path that comes on its
// standard input, one a line, proves it in a process of its own, forked from this one before it
// runs anything of the game (so each proof starts as a fresh `--verify-replay` would, without
// reading the files again), and answers on its standard output with a line: the exit code
// `--verify-replay` would give, a space, its report. Returns when its input ends.
int serve_replay_proofs(const std::filesystem::path& game_data, const std::string& game_version,
                        const std::filesystem::path& data_dir);
