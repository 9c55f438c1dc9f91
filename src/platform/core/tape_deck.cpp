/*
 * Turns a run into tape frames and plays them back from the same points of the frame loop. While
 * recording, presses and app events that arrive between frames gather in a pending list, and
 * before_steps() closes them into one frame with its time and the parts' input. While playing,
 * frame_start() loads a frame and replays its events, before_steps() gives that same frame to the
 * parts, and frame_end() drops the player once the count reaches the tape's length.
 */
#include "platform/core/tape_deck.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

namespace {

// The object at `path` ("Canvas/hud/view_button") among the loaded scenes' roots.
GameObject* find_path(const std::vector<Scene*>& scenes, std::string_view path) {
    // Each path part takes the first living object of that name on its level, without going back
    // to a later sibling of the same name; where the walk fails, the next scene is tried.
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
            if (!found || slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
            level = &found->children();
        }
        if (found) return found;
    }
    return nullptr;
}

}  // namespace

TapeDeck::~TapeDeck() = default;

void TapeDeck::start_recording() {
    recorder_ = std::make_unique<TapeRecording>();
    // Started within a frame, the tape begins with that frame and the clock it began with.
    recorder_->tape.start = engine_.in_frame_ ? engine_.frame_start_clock_ : engine_.clock();
}

std::optional<InputTape> TapeDeck::stop_recording() {
    if (!recorder_) return std::nullopt;
    // Events still pending belong to no frame yet and are dropped with the recorder.
    InputTape tape = std::move(recorder_->tape);
    recorder_.reset();
    return tape;
}

void TapeDeck::play(std::shared_ptr<const InputTape> tape, std::vector<std::string> allowed) {
    recorder_.reset();
    player_ = std::make_unique<TapePlayback>(std::move(tape));
    player_->allowed = std::move(allowed);
    played_ = 0;
    finished_ = false;
}

void TapeDeck::stop() {
    player_.reset();
}

bool TapeDeck::admit_press(GameObject& button) {
    if (player_) {
        // Set only while frame_start() replays events, so the tape's own presses pass without
        // being in the allowed list.
        if (player_->pressing) return true;
        const std::string path = button.path();
        return std::find(player_->allowed.begin(), player_->allowed.end(), path) !=
               player_->allowed.end();
    }
    // What game code presses during a frame comes again with the frame itself.
    if (recorder_ && !engine_.in_frame_)
        recorder_->pending.push_back({TapeEvent::Kind::press, button.path()});
    return true;
}

bool TapeDeck::admit_app_event(TapeEvent::Kind kind) {
    if (player_) return player_->pressing;
    if (recorder_ && !engine_.in_frame_) recorder_->pending.push_back({kind, {}});
    return true;
}

void TapeDeck::frame_start(double& real_dt) {
    TapePlayback& p = *player_;
    if (!p.reader.next(&p.frame)) {  // an empty tape
        finished_ = true;
        // This destroys what p refers to, hence the return at once; real_dt keeps the caller's
        // value.
        player_.reset();
        return;
    }
    if (!p.started) {
        // Once per play and ahead of the events, so they already run on the tape's clock.
        p.started = true;
        engine_.restore_clock(p.tape->start);
    }
    real_dt = p.frame.dt;
    p.pressing = true;
    const std::vector<Scene*> scenes = engine_.loaded_scenes();
    const auto& press = engine_.types().press_button;
    for (const TapeEvent& e : p.frame.events) {
        switch (e.kind) {
            // A missing or inactive object, no press hook and a refused press all log the same
            // error, and the replay goes on. played_ rises later, so the first frame is logged as
            // 0.
            case TapeEvent::Kind::press:
                if (GameObject* o = find_path(scenes, e.path);
                    !o || !o->active_in_hierarchy() || !press || !press(*o))
                    engine_.log().error("[replay] frame " + std::to_string(played_) +
                                        ": no button " + e.path + " to press");
                break;
            case TapeEvent::Kind::focus_lost:
            case TapeEvent::Kind::focus_back:
                engine_.apply_focus(e.kind == TapeEvent::Kind::focus_back);
                break;
            case TapeEvent::Kind::background:
            case TapeEvent::Kind::foreground:
                engine_.apply_background(e.kind == TapeEvent::Kind::background);
                break;
        }
    }
    p.pressing = false;
}

void TapeDeck::before_steps() {
    if (player_) {
        for (auto& [type, part] : engine_.parts_)
            part->from_tape(player_->frame);
        ++played_;
        return;
    }
    if (!recorder_) return;
    TapeRecording& r = *recorder_;
    TapeFrame f;
    f.events = std::move(r.pending);
    r.pending.clear();
    f.dt = engine_.time().unscaled_delta_time;
    for (const auto& [type, part] : engine_.parts_)
        part->to_tape(f);
    r.tape.add(f);
}

void TapeDeck::frame_end() {
    // before_steps() has already counted this frame: a tape of 3 frames ends in its third, with
    // played_ at 3.
    if (player_ && played_ >= player_->tape->frames()) {
        player_.reset();
        finished_ = true;
    }
}

}  // namespace snow
