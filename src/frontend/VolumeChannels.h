// The saved volumes on every sound of a scene, from its start: the "music" and "sound"
// channels follow the saved music and sound volumes (full volume until one was saved), every
// frame, so that a slider moved in the settings is heard at once. The sources a scene's
// AudioSystem drives itself sit on no channel; the saved volume is put on them at the start.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/audio.h"

class VolumeChannels : public snow::Component {
  public:
    static constexpr const char* type_name = "VolumeChannels";
    static void describe(snow::Schema<VolumeChannels>& s);

    // Given the saved music / sound volume when the scene starts (their own volume until then).
    snow::ComponentList<snow::AudioSource> music_sources;
    snow::ComponentList<snow::AudioSource> sound_sources;

    void awake() override;
    void start() override;
    void update() override;

  private:
    void apply_channels();
};
