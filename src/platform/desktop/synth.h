// The game's sounds, made from nothing when the mixer starts: no audio files ship with it.
// Every clip is mono, at the mixer's sample rate, peaking well under full scale so that a few
// of them together stay clear of the mixer's limiter.
//
// The looping clips (the engine hum and both music loops) end where they begin: played round
// and round they have no seam to hear.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace snow::desktop::synth {

// The clip names the scenes use ("engine", "checkpoint", "menu_music", ...).
std::span<const std::string_view> clip_names();

// The samples of the named clip; any other name gets a soft blip, so that a scene naming a
// sound that was never made still plays something.
std::vector<float> make_clip(std::string_view name, int sample_rate);

// Whether the clip is made to loop (its last sample leads back into its first).
bool is_loop(std::string_view name);

}  // namespace snow::desktop::synth
