/*
 * Turns a source's calls into cues for the engine's backend and records them in the trace when
 * there is one. `playing_` follows the cues, set by `play` and cleared by `stop`; one-shots leave
 * it alone.
 */
#include "platform/scene/audio.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/schema.h"

namespace snow {

void AudioSource::describe(Schema<AudioSource>& s) {
    s.field("clip", &AudioSource::clip);
    s.field("volume", &AudioSource::volume_);
    s.field("loop", &AudioSource::loop);
    s.field("play_on_enable", &AudioSource::play_on_enable);
    s.field("pitch", &AudioSource::pitch);
    s.field("channel", &AudioSource::channel);
    s.op("PlayOneShot", &AudioSource::PlayOneShot);
}

void AudioSource::play() {
    playing_ = true;
    if (auto* trace = engine().trace())
        trace->event("sound", {{"obj", game_object().path()}, {"clip", clip}});
    engine().backend().sound(*this, clip, SoundCue::play);
}

void AudioSource::stop() {
    // Disabling always comes through here, so a source that was not started sends no stop cue.
    if (!playing_) return;
    playing_ = false;
    engine().backend().sound(*this, clip, SoundCue::stop);
}

void AudioSource::play_one_shot(std::string_view one) {
    std::string_view c = one.empty() ? std::string_view(clip) : one;
    if (auto* trace = engine().trace())
        trace->event("sound", {{"obj", game_object().path()}, {"clip", c}});
    engine().backend().sound(*this, c, SoundCue::one_shot);
}

void AudioSource::set_volume(float volume) {
    // Out-of-range values are pulled in, and the trace shows the result: 1.4 is stored and traced
    // as 1.
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (auto* trace = engine().trace())
        trace->event("audio_volume", {{"obj", game_object().path()}, {"value", volume_}});
}

float AudioSource::mixed_volume() const {
    // With no channel the source's own volume stands; otherwise 0.5 on a channel at 0.4 gives 0.2.
    if (channel.empty()) return volume_;
    return volume_ * engine().channel_volume(channel);
}

void AudioSource::on_enable() {
    if (play_on_enable) play();
}

void AudioSource::on_disable() {
    stop();
}

}  // namespace snow
