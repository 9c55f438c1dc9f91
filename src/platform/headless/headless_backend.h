// The backend for tests, benchmarks and scripted play: no window, no sound device. What would
// reach the outside world is recorded instead.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace snow {

class HeadlessBackend final : public Backend {
  public:
    void open_url(const std::string& url) override { opened_urls.push_back(url); }
    // The device's memory: `memory_mb` when set, else the machine's (MemTotal of /proc/meminfo).
    std::int32_t system_memory_mb() const override;
    void sound(const AudioSource& source, std::string_view clip, SoundCue cue) override;

    struct Played {
        std::string object;  // path
        std::string clip;
        SoundCue cue;
    };
    std::vector<std::string> opened_urls;
    std::vector<Played> sounds;
    std::optional<std::int32_t> memory_mb;
};

}  // namespace snow
