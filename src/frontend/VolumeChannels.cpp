/*
 * Pushes the saved music and sound volumes to the engine's two channels on awake, on start and in
 * every update, and sets the listed sources once, in start.
 */
#include "frontend/VolumeChannels.h"

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

void VolumeChannels::describe(snow::Schema<VolumeChannels>& s) {
    s.field("music_sources", &VolumeChannels::music_sources);
    s.field("sound_sources", &VolumeChannels::sound_sources);
}

namespace {

// The saved volume, or full volume while none was saved (a saved 0.0 counts).
float saved_or_full(const snow::PrefsStore& prefs, const snow::FloatSetting& volume,
                    const snow::FloatSetting& flag) {
    // The flag tells a saved silence from nothing saved: flag 1 with volume 0.0 gives 0.0, flag 0
    // gives 1.0.
    return flag.get(prefs) == 1.0f ? volume.get(prefs) : 1.0f;
}

}  // namespace

void VolumeChannels::awake() {
    apply_channels();
}

void VolumeChannels::start() {
    auto& prefs = engine().prefs();
    apply_channels();
    // Without a saved volume the sources are left alone, unlike the channels, which then go to
    // full.
    if (saved::music_saved.get(prefs) == 1.0f)
        for (const auto& source : music_sources)
            source->set_volume(saved::music.get(prefs));
    if (saved::sound_saved.get(prefs) == 1.0f)
        for (const auto& source : sound_sources)
            source->set_volume(saved::sound.get(prefs));
}

void VolumeChannels::update() {
    apply_channels();
}

void VolumeChannels::apply_channels() {
    auto& prefs = engine().prefs();
    engine().set_channel_volume("music", saved_or_full(prefs, saved::music, saved::music_saved));
    engine().set_channel_volume("sound", saved_or_full(prefs, saved::sound, saved::sound_saved));
}
