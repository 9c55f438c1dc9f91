// Audio sources. A clip is a named sound ("engine", "checkpoint", "menu_music", ...) that the
// desktop backend synthesises; the headless backend records what would play. Every source is
// mixed with its own volume and the global listener volume (Engine::listener_volume).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/component.h"

namespace snow {

template <class T>
class Schema;

class AudioSource : public Component {
  public:
    static constexpr const char* type_name = "AudioSource";
    static void describe(Schema<AudioSource>& s);

    // Starts the clip from the beginning (traced "sound").
    void play();
    void stop();
    // Plays `one` (the source's own clip when empty) once, over whatever is playing.
    void play_one_shot(std::string_view one = {});
    bool is_playing() const { return playing_; }

    float volume() const { return volume_; }
    // Traced ("audio_volume").
    void set_volume(float volume);
    // What the mixer plays it at: its volume times its channel's (Engine::channel_volume).
    float mixed_volume() const;
    // Bound operation: its own clip once, over whatever is playing (a button's click).
    void PlayOneShot() { play_one_shot(); }

    // When enabled on an active object: starts playing if play_on_enable.
    void on_enable() override;
    // When disabled or deactivated: stops.
    void on_disable() override;

    std::string clip;
    // "music" or "sound": the saved volume it follows; empty for one whose volume a component
    // sets itself.
    std::string channel;
    bool loop = false;
    bool play_on_enable = false;
    float pitch = 1;

  private:
    float volume_ = 1;
    bool playing_ = false;
};

}  // namespace snow
