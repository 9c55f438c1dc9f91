// Runs on tape (core/input_tape.h, docs/replays.md): what the engine writes down of a run as it
// plays, and a tape played back in place of the player. One per engine (Engine::tape()); the
// frame loop calls it at a frame's start, before the fixed steps and at the frame's end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/input_tape.h"

namespace snow {

class Engine;
class GameObject;

class TapeDeck {
  public:
    explicit TapeDeck(Engine& engine) : engine_(engine) {}
    TapeDeck(const TapeDeck&) = delete;
    TapeDeck& operator=(const TapeDeck&) = delete;
    ~TapeDeck();

    // Writes down from this frame on what enters the simulation: this frame's time (the tape
    // starts from the clock this frame began with), the engine parts' input where each frame's
    // fixed steps read it (the driver's), and the player's presses, focus and background
    // changes before each frame. Called as a scene starts (from an awake), it records that
    // scene's run.
    void start_recording();
    // The tape so far, and no more recording; nullopt when nothing was recording.
    std::optional<InputTape> stop_recording();
    bool recording() const { return recorder_ != nullptr; }
    // Plays `tape` from the next frame on: that frame starts from the tape's clock and every
    // frame takes the tape's time, input and events in place of the player's, whose presses,
    // focus and background changes are refused, except presses of the buttons (object paths)
    // in `allowed`. Ends by itself after the tape's last frame, or at stop().
    void play(std::shared_ptr<const InputTape> tape, std::vector<std::string> allowed = {});
    void stop();
    bool playing() const { return player_ != nullptr; }
    // Frames of the tape played so far, and whether the last play reached its end.
    std::uint64_t frames_played() const { return played_; }
    bool finished() const { return finished_; }
    // Asked by the UI's Button before a press runs: false refuses it (a tape plays). A press
    // between frames is the player's and goes on the tape being recorded.
    bool admit_press(GameObject& button);

    // --- the engine's side
    // Whether an outside change (focus, background) may happen, and its note on the tape.
    bool admit_app_event(TapeEvent::Kind kind);
    // A frame starts while a tape plays: the clock (at the first frame), the frame's time into
    // `real_dt`, and the frame's events.
    void frame_start(double& real_dt);
    // Before the frame's fixed steps, while it records or plays: the parts' input onto the
    // tape, or from it.
    void before_steps();
    // The frame is over, while it plays: a play past its last frame ends.
    void frame_end();
    // The frame a tape is playing, for a part made during it; null when none plays.
    const TapeFrame* playing_frame() const { return player_ ? &player_->frame : nullptr; }

  private:
    Engine& engine_;
    std::unique_ptr<TapeRecording> recorder_;
    std::unique_ptr<TapePlayback> player_;
    std::uint64_t played_ = 0;
    bool finished_ = false;
};

}  // namespace snow
