// Sound: clips synthesised at start-up (the engine hum, the checkpoint chime, the barrier, the
// typing click, the menu and level music loops), mixed with each source's volume and the
// global listener volume, played through SDL audio.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace snow {
class AudioSource;
}

namespace snow::desktop {

class Mixer {
  public:
    explicit Mixer(int sample_rate = 48000);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Opens the default output device; false (with why) leaves the game silent.
    bool open_device(std::string* error);

    // Main thread: a source starts, plays a one-shot or stops (Backend::sound).
    void cue(const AudioSource& source, std::string_view clip, SoundCue cue);
    // Main thread, once per frame slot: each source's volume and pitch (the truck's sounds set
    // the engine hum's from its revs) and the listener volume; silent while the app is in the
    // background.
    void update(Engine& engine);
    // Audio thread (or a test): `frames` stereo frames, interleaved, added to nothing.
    void mix(float* stereo, int frames);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace snow::desktop
