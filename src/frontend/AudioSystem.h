// Ties the music and sound sliders to their audio sources and to the saved volumes: the saved
// values go back on the sliders when the scene starts, and once a slider has been selected its
// value is copied, every frame, to its source and to the store.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/audio.h"
#include "platform/scene/ui.h"

class AudioSystem : public snow::Component {
  public:
    static constexpr const char* type_name = "AudioSystem";
    static void describe(snow::Schema<AudioSystem>& s);

    float volumessss = 0;  // the slider value applied last
    snow::Ref<snow::Slider> Music;
    snow::Ref<snow::Slider> Sound;
    snow::Ref<snow::AudioSource> MusicClip;
    snow::Ref<snow::AudioSource> SoundClip;
    std::int32_t S = 0;  // 1 selects the music slider, 2 the sound slider, else neither

    // When the scene starts: the saved volumes back on the sliders.
    void start() override;
    // Every frame: the selected slider to its source and the store.
    void update() override;

    // Bound to the sliders' presses.
    void Button(std::int32_t i);
};
