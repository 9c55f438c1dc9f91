// The replay check of a real run: the game's own binary started once, at the first check, as
// `snowhaul --prove-replays --game-data DIR --data-dir DIR` (the player's: the ground from its
// cache). It reads the game data once and proves each replay in a process of its own, forked
// before it runs anything of the game (nothing of the running game is shared with the run being
// proved, and no proof with another); its answer line, the exit code `--verify-replay` would
// give and the report, is the verdict. Checks go to it one at a time; a waiting thread per
// check hands the verdict to the main thread. In a run with a fixed frame time (a script) the
// check runs to its end before check() returns, so that its verdict lands at the next frame and
// the run plays the same every time, as background scene loads do there.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/replay_check.h"

class ProcessReplayCheck final : public snow::replays::ReplayCheck {
  public:
    // A check taking longer than this is killed and fails.
    static constexpr int timeout_seconds = 120;

    ProcessReplayCheck(std::filesystem::path program, std::filesystem::path game_data,
                       std::filesystem::path data_dir, bool wait_for_each);
    // Gives the checks still running a moment to end (their verdicts reach no one), then
    // stops them and the checking process.
    ~ProcessReplayCheck() override;
    static constexpr int grace_seconds = 2;

    void check(const std::filesystem::path& file,
               std::function<void(snow::replays::Verdict)> done) override;

  private:
    snow::replays::Verdict run(const std::filesystem::path& file);
    // Under server_mutex_.
    bool start_server(std::string* why);
    void stop_server(bool at_once);

    std::filesystem::path program_;
    std::filesystem::path game_data_;
    std::filesystem::path data_dir_;
    bool wait_for_each_;
    std::mutex mutex_;
    std::vector<std::thread> running_;
    std::atomic<bool> stopping_{false};
    std::mutex server_mutex_;
    pid_t server_ = -1;    // also its process group, which its proofs are in
    int channel_ = -1;     // the server's standard input and output
    std::string answers_;  // what it said past the last answer taken
};
