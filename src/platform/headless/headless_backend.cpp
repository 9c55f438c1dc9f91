#include "platform/headless/headless_backend.h"

#include "platform/core/device.h"
#include "platform/scene/audio.h"

namespace snow {

std::int32_t HeadlessBackend::system_memory_mb() const {
    return memory_mb ? *memory_mb : os_memory_mb();
}

void HeadlessBackend::sound(const AudioSource& source, std::string_view clip, SoundCue cue) {
    // Bounded: a looping engine hum restarted every frame must not grow without end.
    if (sounds.size() >= 4096) sounds.erase(sounds.begin(), sounds.begin() + 2048);
    sounds.push_back({source.game_object().path(), std::string(clip), cue});
}

}  // namespace snow
