/*
 * Pressing a slider only records its number in S; the copying happens in the updates that follow.
 * While S holds 1 or 2, that slider's value goes to its source and the store every frame, so a
 * drag needs no further event. Any other S writes nothing.
 */
#include "frontend/AudioSystem.h"

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

void AudioSystem::describe(snow::Schema<AudioSystem>& s) {
    s.field("volumessss", &AudioSystem::volumessss);
    s.field("Music", &AudioSystem::Music);
    s.field("Sound", &AudioSystem::Sound);
    s.field("MusicClip", &AudioSystem::MusicClip);
    s.field("SoundClip", &AudioSystem::SoundClip);
    s.field("S", &AudioSystem::S);
    s.op("Button", &AudioSystem::Button);
}

void AudioSystem::start() {
    auto& prefs = engine().prefs();
    // The flags tell a saved 0.0 from a volume that was never saved.
    if (saved::music_saved.get(prefs) == 1.0f) Music->set_value(saved::music.get(prefs));
    if (saved::sound_saved.get(prefs) == 1.0f) Sound->set_value(saved::sound.get(prefs));
}

void AudioSystem::update() {
    auto& prefs = engine().prefs();
    if (S == 1) {
        volumessss = Music->value();
        saved::music.set(prefs, volumessss);
        // Stored along with the volume, so a slider dragged to 0.0 comes back as 0.0; without the
        // flag, start would not restore it.
        saved::music_saved.set(prefs, 1.0f);
        MusicClip->set_volume(volumessss);
    }
    if (S == 2) {
        volumessss = Sound->value();
        saved::sound.set(prefs, volumessss);
        saved::sound_saved.set(prefs, 1.0f);
        SoundClip->set_volume(volumessss);
    }
}

void AudioSystem::Button(std::int32_t i) {
    S = i;
}
