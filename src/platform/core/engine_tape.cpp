// Runs on tape: recording what enters the simulation, and playing it back (core/input_tape.h).
#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

namespace {

// The object at `path` ("Canvas/hud/view_button") among the loaded scenes' roots.
GameObject* find_path(const std::vector<Scene*>& scenes, std::string_view path) {
    // Goes down one name per level: "Canvas/hud" finds "Canvas" among the roots, then "hud" among
    // its children. The first object of that name not destroyed is taken at each level, without
    // turning back: of two siblings called "hud" only the first is searched. A scene without a
    // match passes the search on to the next.
    for (Scene* scene : scenes) {
        std::string_view rest = path;
        const std::vector<GameObject*>* level = &scene->roots();
        GameObject* found = nullptr;
        while (level) {
            const std::size_t slash = rest.find('/');
            const std::string_view name = rest.substr(0, slash);
            found = nullptr;
            for (GameObject* o : *level)
                if (o->name() == name && !o->destroyed()) {
                    found = o;
                    break;
                }
            // Stops either on a missing name, with found null, or on the last name, with found as
            // the answer.
            if (!found || slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
            level = &found->children();
        }
        if (found) return found;
    }
    return nullptr;
}

}  // namespace

ClockState Engine::clock() const {
    return {time_.time, time_carry_, fixed_accumulator_, time_.time_scale, time_.unscaled_time};
}

void Engine::restore_clock(const ClockState& c) {
    time_.time = c.time;
    time_carry_ = c.carry;
    fixed_accumulator_ = c.accumulator;
    time_.time_scale = c.time_scale;
    time_.unscaled_time = c.unscaled_time;
    scheduler_.set_now(time_.time);
}

void Engine::start_recording() {
    recorder_ = std::make_unique<TapeRecording>();
    // Started within a frame, the tape begins with that frame and the clock it began with.
    recorder_->tape.start = in_frame_ ? frame_start_clock_ : clock();
}

std::optional<InputTape> Engine::stop_recording() {
    // Events still pending, with no frame after them to carry them, are dropped with the recorder.
    if (!recorder_) return std::nullopt;
    InputTape tape = std::move(recorder_->tape);
    recorder_.reset();
    return tape;
}

void Engine::play_tape(std::shared_ptr<const InputTape> tape, std::vector<std::string> allowed) {
    // Recording ends when playback begins, so a run is never taped while another tape drives it.
    recorder_.reset();
    player_ = std::make_unique<TapePlayback>(std::move(tape));
    player_->allowed = std::move(allowed);
    tape_played_ = 0;
    tape_finished_ = false;
}

void Engine::stop_tape() {
    player_.reset();
}

bool Engine::admit_press(GameObject& button) {
    if (player_) {
        // During playback the tape's own presses pass, marked by `pressing`; any other press
        // passes only if the button's full path is on the allowed list.
        if (player_->pressing) return true;
        const std::string path = button.path();
        return std::find(player_->allowed.begin(), player_->allowed.end(), path) !=
               player_->allowed.end();
    }
    // What game code presses during a frame comes again with the frame itself.
    if (recorder_ && !in_frame_)
        recorder_->pending.push_back({TapeEvent::Kind::press, button.path()});
    return true;
}

bool Engine::admit_app_event(TapeEvent::Kind kind) {
    // The device's own focus and background changes are refused while a tape plays, as they would
    // pull the run away from what was recorded.
    if (player_) return player_->pressing;
    if (recorder_ && !in_frame_) recorder_->pending.push_back({kind, {}});
    return true;
}

void Engine::tape_frame_start(double& real_dt) {
    TapePlayback& p = *player_;
    if (!p.reader.next(&p.frame)) {  // an empty tape
        tape_finished_ = true;
        player_.reset();
        return;
    }
    // The clock is set once, on the first frame; from there the recorded steps carry it forward.
    if (!p.started) {
        p.started = true;
        restore_clock(p.tape->start);
    }
    // The recorded step replaces the real one, so the game advances as it did when taped, however
    // fast this machine runs.
    real_dt = p.frame.dt;
    p.pressing = true;
    const std::vector<Scene*> scenes = loaded_scenes();
    for (const TapeEvent& e : p.frame.events) {
        switch (e.kind) {
            case TapeEvent::Kind::press:
                // A press that finds no active button is logged and the tape plays on.
                if (GameObject* o = find_path(scenes, e.path); !o || !o->active_in_hierarchy() ||
                                                               !types_->press_button ||
                                                               !types_->press_button(*o))
                    log_->error("[replay] frame " + std::to_string(tape_played_) + ": no button " +
                                e.path + " to press");
                break;
            case TapeEvent::Kind::focus_lost:
            case TapeEvent::Kind::focus_back:
                apply_focus(e.kind == TapeEvent::Kind::focus_back);
                break;
            case TapeEvent::Kind::background:
            case TapeEvent::Kind::foreground:
                apply_background(e.kind == TapeEvent::Kind::background);
                break;
        }
    }
    p.pressing = false;
}

void Engine::tape_before_steps() {
    if (player_) {
        for (auto& [type, part] : parts_)
            part->from_tape(player_->frame);
        // Counted here, after the frame's events, so the first frame's messages say frame 0.
        ++tape_played_;
        return;
    }
    // Without a player there must be a recorder: it is used unchecked.
    TapeRecording& r = *recorder_;
    TapeFrame f;
    f.events = std::move(r.pending);
    r.pending.clear();
    // The unscaled step is taped because playback applies the time scale again: 0.016 s at scale
    // 0.5 must go in as 0.016, or it would be halved twice.
    f.dt = time_.unscaled_delta_time;
    for (const auto& [type, part] : parts_)
        part->to_tape(f);
    r.tape.add(f);
}

}  // namespace snow
