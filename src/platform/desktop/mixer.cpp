#include "platform/desktop/mixer.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/core/handle.h"
#include "platform/desktop/synth.h"
#include "platform/scene/audio.h"

namespace snow::desktop {

namespace {

// More than the game ever plays at once (music, the engine, a chime, a few clicks); when
// full, a new sound takes the place of the oldest one-shot.
constexpr std::size_t max_voices = 32;

// Kept as 16-bit samples, as a sound file would hold them: half the memory of the floats
// they are made as (about 2.5 MB less), and nothing to hear.
struct Clip {
    std::vector<std::int16_t> samples;
    static constexpr float unit = 1.0f / 32767.0f;
    explicit Clip(const std::vector<float>& made) : samples(made.size()) {
        for (std::size_t i = 0; i < made.size(); ++i)
            samples[i] =
                static_cast<std::int16_t>(std::lround(std::clamp(made[i], -1.0f, 1.0f) * 32767.0f));
    }
    Clip() = default;
    float at(std::size_t i) const { return static_cast<float>(samples[i]) * unit; }
};

// One sound playing. The main thread sets what it should sound like (gain, pitch, released);
// the audio thread owns where it is and how loud it is this moment, and ramps those towards
// the targets so that no change clicks.
struct Voice {
    std::uint64_t id = 0;
    const Clip* clip = nullptr;  // never changes once the mixer is made
    Ref<AudioSource> source;     // followed on the main thread only
    bool loop = false;
    bool one_shot = false;
    // Set by the main thread.
    float gain = 1;
    float pitch = 1;
    bool released = false;  // fading out, then gone
    // Set by the audio thread.
    bool started = false;
    bool done = false;
    double position = 0;  // in samples of the clip
    float gain_now = 0;
    float pitch_now = 1;
};

// Loud sums are bent smoothly towards full scale rather than cut off: linear up to the knee,
// then a tanh that never quite reaches 1.
float soft_clip(float x) {
    constexpr float knee = 0.7f;
    float a = std::fabs(x);
    if (a <= knee) return x;
    float y = knee + (1 - knee) * std::tanh((a - knee) / (1 - knee));
    return std::copysign(y, x);
}

}  // namespace

struct Mixer::Impl {
    explicit Impl(int rate) : sample_rate(rate) {
        for (std::string_view name : synth::clip_names())
            clips.emplace(std::string(name), Clip{synth::make_clip(name, rate)});
        fallback = Clip{synth::make_clip({}, rate)};
        voices.reserve(max_voices);
        gain_step = 1.0f / (0.01f * static_cast<float>(rate));
        pitch_glide = static_cast<float>(1 - std::exp(-1.0 / (0.03 * rate)));
    }

    const Clip* find(std::string_view name) const {
        auto it = clips.find(name);
        return it == clips.end() ? &fallback : &it->second;
    }

    void add(Voice v) {
        if (voices.size() >= max_voices) {
            auto victim = std::find_if(voices.begin(), voices.end(),
                                       [](const Voice& o) { return o.released; });
            if (victim == voices.end())
                victim = std::find_if(voices.begin(), voices.end(),
                                      [](const Voice& o) { return o.one_shot; });
            if (victim == voices.end()) victim = voices.begin();
            voices.erase(victim);
        }
        v.id = next_id++;
        voices.push_back(v);
    }

    // Renders one voice into `out`, advancing it.
    void render(Voice& v, float* out, int frames) const {
        const Clip& clip = *v.clip;
        const std::vector<std::int16_t>& s = clip.samples;
        if (s.empty()) {
            v.done = true;
            return;
        }
        const double length = static_cast<double>(s.size());
        if (!v.started) {
            v.started = true;
            // A loop starts mid-wave, so it comes in over the ramp; a one-shot is made to
            // start from silence and keeps its attack.
            v.gain_now = v.released || v.loop ? 0 : v.gain;
            v.pitch_now = v.pitch;
        }
        const float target = v.released ? 0 : v.gain;
        for (int i = 0; i < frames; ++i) {
            if (v.gain_now < target)
                v.gain_now = std::min(target, v.gain_now + gain_step);
            else if (v.gain_now > target)
                v.gain_now = std::max(target, v.gain_now - gain_step);
            if (v.released && v.gain_now <= 0) {
                v.done = true;
                return;
            }
            v.pitch_now += (v.pitch - v.pitch_now) * pitch_glide;

            auto at = static_cast<std::size_t>(v.position);
            float frac = static_cast<float>(v.position - static_cast<double>(at));
            float a = clip.at(at);
            float b = at + 1 < s.size() ? clip.at(at + 1) : (v.loop ? clip.at(0) : 0.0f);
            float x = (a + (b - a) * frac) * v.gain_now;
            const std::ptrdiff_t left = 2 * static_cast<std::ptrdiff_t>(i);
            out[left] += x;
            out[left + 1] += x;

            v.position += v.pitch_now;
            if (v.position >= length) {
                if (!v.loop) {
                    v.done = true;
                    return;
                }
                v.position = std::fmod(v.position, length);
            }
        }
    }

    const int sample_rate;
    std::map<std::string, Clip, std::less<>> clips;
    Clip fallback;
    float gain_step = 0;
    float pitch_glide = 0;

    // Shared between the threads, under `mutex`; each side holds it only to copy.
    std::mutex mutex;
    std::vector<Voice> voices;
    float master = 1;  // the listener volume, 0 in the background
    bool paused = false;

    // Main thread only.
    std::uint64_t next_id = 1;

    // Audio thread only.
    std::array<Voice, max_voices> mixing{};
    float master_now = 0;

    SDL_AudioDeviceID device = 0;
};

Mixer::Mixer(int sample_rate) : impl_(std::make_unique<Impl>(sample_rate)) {}

Mixer::~Mixer() {
    if (impl_->device) {
        SDL_CloseAudioDevice(impl_->device);  // waits for a callback under way
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

namespace {

void drop_alsa_line(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes a line of its own to stderr for each step of a failed search for a sound card
// (nine on a machine with none); the game's one "no sound" line says it. SDL loads libasound
// itself, so the handler set here, in the same library, is the one SDL's opens go through.
void quiet_alsa() {
    static const bool quiet = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);  // stays loaded for SDL
        if (!alsa) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        auto* set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        return set && set(&drop_alsa_line) == 0;
    }();
    (void)quiet;
}

}  // namespace

bool Mixer::open_device(std::string* error) {
    if (impl_->device) return true;
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = impl_->sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.userdata = this;
    want.callback = [](void* user, Uint8* stream, int bytes) {
        static_cast<Mixer*>(user)->mix(reinterpret_cast<float*>(stream),
                                       bytes / static_cast<int>(2 * sizeof(float)));
    };
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really takes, and the clips
    // stay at the rate they were made at.
    impl_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!impl_->device) {
        if (error) *error = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(impl_->device, 0);
    return true;
}

void Mixer::cue(const AudioSource& source, std::string_view clip, SoundCue cue) {
    Impl& m = *impl_;
    const Clip* sound = m.find(clip);
    Ref<AudioSource> ref(&source);
    Voice v;
    v.clip = sound;
    v.source = ref;
    v.gain = std::clamp(source.mixed_volume(), 0.0f, 1.0f);
    v.pitch = std::clamp(source.pitch, 0.25f, 4.0f);

    std::lock_guard lock(m.mutex);
    switch (cue) {
        case SoundCue::play:
            for (Voice& o : m.voices) {
                if (o.one_shot || o.released || !(o.source == ref)) continue;
                // Asked again to loop what it is looping: it goes on rather than start over
                // with a stutter.
                if (source.loop && o.loop && o.clip == sound) return;
                o.released = true;
            }
            v.loop = source.loop;
            m.add(v);
            break;
        case SoundCue::one_shot:
            v.one_shot = true;
            m.add(v);
            break;
        case SoundCue::stop:
            for (Voice& o : m.voices)
                if (!o.one_shot && o.source == ref) o.released = true;
            break;
    }
}

void Mixer::update(Engine& engine) {
    Impl& m = *impl_;
    const bool background = engine.in_background();
    std::lock_guard lock(m.mutex);
    m.paused = background;
    m.master = background ? 0.0f : std::clamp(engine.listener_volume(), 0.0f, 1.0f);
    for (Voice& v : m.voices) {
        if (v.released) continue;
        const AudioSource* source = v.source.get();
        // Gone with its object, or stopped without a word (disabled before the backend knew).
        if (!source || (!v.one_shot && !source->is_playing())) {
            v.released = true;
            continue;
        }
        v.gain = std::clamp(source->mixed_volume(), 0.0f, 1.0f);
        v.pitch = std::clamp(source->pitch, 0.25f, 4.0f);
    }
}

void Mixer::mix(float* stereo, int frames) {
    if (frames <= 0) return;
    Impl& m = *impl_;
    std::fill(stereo, stereo + 2 * static_cast<std::size_t>(frames), 0.0f);

    std::size_t count;
    float master;
    bool paused;
    {
        std::lock_guard lock(m.mutex);
        count = m.voices.size();
        std::copy(m.voices.begin(), m.voices.end(), m.mixing.begin());
        master = m.master;
        paused = m.paused;
    }
    if (paused) {
        m.master_now = 0;  // fades back in on return
        return;
    }

    for (std::size_t i = 0; i < count; ++i)
        m.render(m.mixing[i], stereo, frames);

    {
        std::lock_guard lock(m.mutex);
        // The main thread may have added, released or dropped voices meanwhile: write back by
        // id, and only what the audio thread owns.
        std::size_t j = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const Voice& done = m.mixing[i];
            while (j < m.voices.size() && m.voices[j].id < done.id)
                ++j;
            if (j == m.voices.size()) break;
            Voice& v = m.voices[j];
            if (v.id != done.id) continue;
            if (done.done) {
                m.voices.erase(m.voices.begin() + static_cast<std::ptrdiff_t>(j));
                continue;
            }
            v.started = done.started;
            v.position = done.position;
            v.gain_now = done.gain_now;
            v.pitch_now = done.pitch_now;
            ++j;
        }
    }

    const float step = m.gain_step;
    for (int i = 0; i < frames; ++i) {
        if (m.master_now < master)
            m.master_now = std::min(master, m.master_now + step);
        else if (m.master_now > master)
            m.master_now = std::max(master, m.master_now - step);
        const std::ptrdiff_t left = 2 * static_cast<std::ptrdiff_t>(i);
        stereo[left] = soft_clip(stereo[left] * m.master_now);
        stereo[left + 1] = soft_clip(stereo[left + 1] * m.master_now);
    }
}

}  // namespace snow::desktop
