#include "platform/desktop/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace snow::desktop::synth {

namespace {

constexpr double two_pi = 6.283185307179586;

// A small fixed-seed noise source: the same sounds every run.
class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) / 2147483648.0f - 1.0f;
    }

  private:
    std::uint32_t state_;
};

double midi_hz(double note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12);
}

std::size_t samples_for(double seconds, int rate) {
    return static_cast<std::size_t>(std::lround(seconds * rate));
}

void normalise(std::vector<float>& s, float peak) {
    float most = 0;
    for (float x : s)
        most = std::max(most, std::fabs(x));
    if (most <= 0) return;
    for (float& x : s)
        x *= peak / most;
}

// Takes the last `seconds` down to silence, so a one-shot never ends on a step.
void fade_out(std::vector<float>& s, double seconds, int rate) {
    std::size_t n = std::min(s.size(), samples_for(seconds, rate));
    for (std::size_t i = 0; i < n; ++i)
        s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

// A one-pole low-pass run twice round a loop, so that the filter's state where the loop
// starts is the state it ends with: filtered noise without a seam.
void lowpass_loop(std::vector<float>& s, double cutoff_hz, int rate) {
    const float a = static_cast<float>(1 - std::exp(-two_pi * cutoff_hz / rate));
    float y = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (float& x : s) {
            y += a * (x - y);
            if (pass == 1) x = y;
        }
}

float rms(const std::vector<float>& s) {
    double sum = 0;
    for (float x : s)
        sum += static_cast<double>(x) * x;
    return s.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(s.size())));
}

// A sine that turns a phasor by a fixed angle each sample: exact enough over a loop and much
// cheaper than calling sin() for every sample of every note. Its harmonics come from the
// phasor too.
class Osc {
  public:
    Osc(double hz, int rate, double phase = 0)
        : c_(std::cos(phase)),
          s_(std::sin(phase)),
          dc_(std::cos(two_pi * hz / rate)),
          ds_(std::sin(two_pi * hz / rate)) {}
    double sin1() const { return s_; }
    double sin2() const { return 2 * s_ * c_; }
    double sin3() const { return s_ * (3 - 4 * s_ * s_); }
    double sin4() const { return 2 * sin2() * (2 * c_ * c_ - 1); }
    void step() {
        double c = c_ * dc_ - s_ * ds_;
        s_ = s_ * dc_ + c_ * ds_;
        c_ = c;
    }

  private:
    double c_, s_;
    double dc_, ds_;
};

// An exponential decay with time constant `tau`, one multiply a sample.
class Decay {
  public:
    Decay(double tau, int rate) : k_(std::exp(-1.0 / (tau * rate))) {}
    double step() {
        double v = v_;
        v_ *= k_;
        return v;
    }

  private:
    double v_ = 1;
    double k_;
};

// ------------------------------------------------------------------ the engine hum

// One second of a diesel's drone at the pitch the mixer calls 1. Every overtone and every
// modulation is a whole number of hertz, so the second holds whole cycles of each of them.
std::vector<float> engine_hum(int rate) {
    const std::size_t n = static_cast<std::size_t>(rate);
    constexpr double f0 = 45;    // the firing frequency
    constexpr double lump = 15;  // one cylinder a little stronger than the others
    std::vector<float> tone(n), rumble(n);
    Noise noise(0x5eed);

    // Harmonics falling off gently, the second and third a little strong like a four-stroke,
    // each with its own phase so the sum is not a buzzy pulse.
    constexpr int harmonics = 14;
    std::vector<Osc> overtones;
    std::array<double, harmonics> amp{};
    for (int k = 1; k <= harmonics; ++k) {
        overtones.emplace_back(f0 * k, rate, (noise.next() + 1) * 0.5 * two_pi);
        double a = 1 / std::pow(k, 0.85);
        amp[static_cast<std::size_t>(k - 1)] = k == 2 || k == 3 ? 1.5 * a : a;
    }
    Osc lumpy(lump, rate);
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < overtones.size(); ++k) {
            sum += amp[k] * overtones[k].sin1();
            overtones[k].step();
        }
        tone[i] = static_cast<float>(sum * (1 + 0.3 * lumpy.sin1()));
        lumpy.step();
    }

    // The rumble: low noise, loudest on each firing stroke.
    for (float& x : rumble)
        x = noise.next();
    lowpass_loop(rumble, 220, rate);
    lowpass_loop(rumble, 220, rate);
    for (std::size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / rate;
        double stroke = std::pow(0.5 + 0.5 * std::cos(two_pi * f0 * t), 6);
        rumble[i] *= static_cast<float>(0.25 + stroke);
    }
    const float mix = 0.35f * rms(tone) / std::max(rms(rumble), 1e-9f);

    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = tone[i] + mix * rumble[i];
    normalise(out, 0.5f);
    return out;
}

// ------------------------------------------------------------------ short sounds

// Two bright bell-like notes, the second a fifth above: a checkpoint reached.
std::vector<float> checkpoint_chime(int rate) {
    std::vector<float> out(samples_for(1.3, rate));
    struct Note {
        double at, hz, amp;
    };
    for (Note note : {Note{0.0, midi_hz(84), 0.8}, Note{0.13, midi_hz(91), 1.0}}) {
        std::size_t start = samples_for(note.at, rate);
        for (std::size_t i = start; i < out.size(); ++i) {
            double t = static_cast<double>(i - start) / rate;
            double env = (1 - std::exp(-t / 0.002)) * std::exp(-t / 0.32);
            double w = two_pi * note.hz * t;
            double s = std::sin(w) + 0.25 * std::exp(-t / 0.12) * std::sin(2 * w) +
                       0.12 * std::exp(-t / 0.05) * std::sin(2.76 * w);
            out[i] += static_cast<float>(note.amp * env * s);
        }
    }
    fade_out(out, 0.05, rate);
    normalise(out, 0.5f);
    return out;
}

// The seat-belt reminder: three quick dings, as a car's dashboard gives them.
std::vector<float> belt_chime(int rate) {
    std::vector<float> out(samples_for(1.0, rate));
    for (double at : {0.0, 0.22, 0.44}) {
        std::size_t start = samples_for(at, rate);
        for (std::size_t i = start; i < out.size(); ++i) {
            double t = static_cast<double>(i - start) / rate;
            double env = (1 - std::exp(-t / 0.002)) * std::exp(-t / 0.09);
            double w = two_pi * midi_hz(88) * t;
            out[i] += static_cast<float>(env * (std::sin(w) + 0.3 * std::sin(2 * w)));
        }
    }
    fade_out(out, 0.05, rate);
    normalise(out, 0.45f);
    return out;
}

// A barrier arm: the latch lets go with a clunk, the motor whirrs it round, and it thuds
// home against its stop.
std::vector<float> barrier(int rate) {
    std::vector<float> out(samples_for(1.45, rate));
    Noise noise(0xba221e2);
    auto clunk = [&](double at, double amp) {
        std::size_t start = samples_for(at, rate);
        double phase = 0;
        float dust = 0;
        for (std::size_t i = start; i < out.size() && i < start + samples_for(0.3, rate); ++i) {
            double t = static_cast<double>(i - start) / rate;
            double hz = 55 + 95 * std::exp(-t / 0.02);  // the knock drops as it rings out
            phase += two_pi * hz / rate;
            dust += 0.2f * (noise.next() - dust);  // a dull scrape under it
            double s = std::sin(phase) * std::exp(-t / 0.05) + 1.4 * dust * std::exp(-t / 0.015);
            out[i] += static_cast<float>(amp * std::min(1.0, t / 0.001) * s);
        }
    };
    clunk(0.0, 1.0);
    clunk(1.18, 0.7);

    // The motor: a buzzy tone that spins up, holds and winds down, with a gear whine above.
    const double from = 0.06, to = 1.2;
    double phase = 0;
    float body = 0;
    for (std::size_t i = samples_for(from, rate); i < samples_for(to, rate); ++i) {
        double t = static_cast<double>(i) / rate - from;
        double left = (to - from) - t;
        double hz = 85 + 60 * (1 - std::exp(-t / 0.12)) - 40 * std::exp(-left / 0.1);
        phase += two_pi * hz / rate;
        double saw = 0;
        for (int k = 1; k <= 8; ++k)
            saw += std::sin(k * phase) / k;
        double whine = 0.15 * std::sin(7.5 * phase);
        double env =
            std::min({1.0, t / 0.08, left / 0.12}) * (1 + 0.15 * std::sin(two_pi * 11 * t));
        body += 0.35f * (static_cast<float>(saw + whine) - body);  // soften the buzz
        out[i] += static_cast<float>(0.3 * env) * body;
    }
    fade_out(out, 0.03, rate);
    normalise(out, 0.5f);
    return out;
}

// One key of a keyboard: a tiny burst of bright noise with a tick in it.
std::vector<float> typing_click(int rate) {
    std::vector<float> out(samples_for(0.018, rate));
    Noise noise(0x7e7);
    float low = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        float n = noise.next();
        low += 0.3f * (n - low);
        double s = (n - low) * std::exp(-t / 0.0018) +
                   0.5 * std::sin(two_pi * 3200 * t) * std::exp(-t / 0.003);
        out[i] = static_cast<float>(s * std::min(1.0, t / 0.0003));
    }
    fade_out(out, 0.004, rate);
    normalise(out, 0.3f);
    return out;
}

// A menu button: a short round tick that drops in pitch.
std::vector<float> button_click(int rate) {
    std::vector<float> out(samples_for(0.05, rate));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        phase += two_pi * (1200 + 1000 * std::exp(-t / 0.006)) / rate;
        double env = std::min(1.0, t / 0.0008) * std::exp(-t / 0.009);
        out[i] = static_cast<float>(env * (std::sin(phase) + 0.2 * std::sin(2 * phase)));
    }
    fade_out(out, 0.01, rate);
    normalise(out, 0.4f);
    return out;
}

// What a name nobody made a sound for gets: a soft, short blip.
std::vector<float> soft_blip(int rate) {
    std::vector<float> out(samples_for(0.2, rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double env = std::min(1.0, t / 0.005) * std::exp(-t / 0.05);
        double w = two_pi * 660 * t;
        out[i] = static_cast<float>(env * (std::sin(w) + 0.2 * std::sin(2 * w)));
    }
    fade_out(out, 0.04, rate);
    normalise(out, 0.25f);
    return out;
}

// ------------------------------------------------------------------ music

// A loop of bars written round a ring: a note ringing past the end carries on at the start,
// which is what it would do on the next time round.
class Loop {
  public:
    Loop(int rate, double bpm, int bars)
        : rate_(rate),
          beat_(samples_for(60.0 / bpm, rate)),
          out_(beat_ * 4 * static_cast<std::size_t>(bars)) {}

    std::size_t at(double beats) const {
        return static_cast<std::size_t>(std::lround(beats * static_cast<double>(beat_)));
    }

    // A warm held chord tone: two slightly detuned voices of a few soft harmonics, swelling
    // in and dying away after it is let go.
    void pad(double note, std::size_t start, double held, double amp) {
        constexpr double attack = 0.35, release = 0.9;
        const std::size_t hold = samples_for(held, rate_);
        const std::size_t n = hold + samples_for(release * 5, rate_);
        Osc a(midi_hz(note) * 0.9986, rate_), b(midi_hz(note) * 1.0014, rate_);
        Decay tail(release, rate_);
        const double rise = 1 / (attack * rate_);
        double env = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i < hold) env = std::min(1.0, env + rise);
            double e = i < hold ? env : env * tail.step();
            // The last stretch of the tail goes to nothing rather than stop at a whisper.
            e *= std::min(1.0, static_cast<double>(n - i) / (0.2 * rate_));
            double s = 0;
            for (const Osc* o : {&a, &b})
                s += o->sin1() + 0.4 * o->sin2() + 0.15 * o->sin3() + 0.06 * o->sin4();
            put(start + i, amp * e * s * 0.5);
            a.step();
            b.step();
        }
    }

    // A plucked note, like a soft electric piano.
    void pluck(double note, std::size_t start, double amp) {
        const std::size_t n = samples_for(1.6, rate_);
        Osc o(midi_hz(note), rate_);
        Decay body(0.35, rate_), bright(0.15, rate_);
        const double rise = 1 / (0.004 * rate_);
        for (std::size_t i = 0; i < n; ++i) {
            double env = std::min(1.0, static_cast<double>(i) * rise) *
                         std::min(1.0, static_cast<double>(n - i) / (0.1 * rate_));
            put(start + i, amp * env * (o.sin1() * body.step() + 0.3 * o.sin2() * bright.step()));
            o.step();
        }
    }

    void bass(double note, std::size_t start, double held, double amp) {
        const std::size_t hold = samples_for(held, rate_);
        const std::size_t n = hold + samples_for(0.3, rate_);
        Osc o(midi_hz(note), rate_);
        Decay body(0.8, rate_), off(0.06, rate_);
        const double rise = 1 / (0.01 * rate_);
        for (std::size_t i = 0; i < n; ++i) {
            double env = std::min(1.0, static_cast<double>(i) * rise) * body.step();
            if (i >= hold) env *= off.step();
            env *= std::min(1.0, static_cast<double>(n - i) / (0.02 * rate_));
            put(start + i, amp * env * (o.sin1() + 0.2 * o.sin2() + 0.08 * o.sin3()));
            o.step();
        }
    }

    // A quiet shaker: a breath of high noise.
    void shaker(std::size_t start, double amp, Noise& noise) {
        const std::size_t n = samples_for(0.06, rate_);
        Decay env(0.015, rate_);
        float low = 0;
        for (std::size_t i = 0; i < n; ++i) {
            float x = noise.next();
            low += 0.5f * (x - low);
            double e = std::min(1.0, static_cast<double>(i) / (0.004 * rate_)) * env.step();
            put(start + i, amp * (x - low) * e);
        }
    }

    std::vector<float> take(float peak) {
        normalise(out_, peak);
        return std::move(out_);
    }

  private:
    void put(std::size_t i, double v) { out_[i % out_.size()] += static_cast<float>(v); }

    int rate_;
    std::size_t beat_;
    std::vector<float> out_;
};

struct Chord {
    double bass;
    std::array<double, 4> tones;  // low to high
};

// The menu: slow and calm, a major-seventh progression with an arpeggio over held pads.
std::vector<float> menu_music(int rate) {
    constexpr double bpm = 100;
    const std::array<Chord, 4> chords{{
        {36, {60, 64, 67, 71}},  // Cmaj7
        {33, {57, 60, 64, 67}},  // Am7
        {41, {57, 60, 65, 69}},  // Fmaj7
        {43, {55, 59, 62, 67}},  // G
    }};
    Loop song(rate, bpm, 4);
    const double beat_s = 60.0 / bpm;
    constexpr std::array<int, 8> arp{0, 1, 2, 3, 2, 1, 2, 3};
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        const Chord& c = chords[bar];
        const double b0 = 4.0 * static_cast<double>(bar);
        for (double tone : c.tones)
            song.pad(tone, song.at(b0), 4 * beat_s, 0.12);
        song.bass(c.bass, song.at(b0), 2.8 * beat_s, 0.5);
        song.bass(c.bass + 12, song.at(b0 + 3), 0.8 * beat_s, 0.25);
        for (std::size_t e = 0; e < arp.size(); ++e)
            song.pluck(c.tones[static_cast<std::size_t>(arp[e])] + 12,
                       song.at(b0 + 0.5 * static_cast<double>(e)), e % 2 ? 0.16 : 0.22);
    }
    return song.take(0.45f);
}

// On the road: a little brighter and busier, in A minor, with a pulse in the bass and a
// shaker on the off-beats.
std::vector<float> level_music(int rate) {
    constexpr double bpm = 120;
    const std::array<Chord, 4> chords{{
        {33, {57, 60, 64, 69}},  // Am
        {29, {57, 60, 65, 69}},  // F
        {36, {55, 60, 64, 67}},  // C
        {31, {55, 59, 62, 67}},  // G
    }};
    Loop song(rate, bpm, 4);
    const double beat_s = 60.0 / bpm;
    Noise noise(0x1e7e1);
    constexpr std::array<int, 8> arp{0, 2, 1, 3, 2, 1, 3, 2};
    for (std::size_t bar = 0; bar < chords.size(); ++bar) {
        const Chord& c = chords[bar];
        const double b0 = 4.0 * static_cast<double>(bar);
        for (std::size_t i = 1; i < 4; ++i)
            song.pad(c.tones[i], song.at(b0), 4 * beat_s, 0.09);
        for (int beat = 0; beat < 4; ++beat)
            song.bass(c.bass + 12, song.at(b0 + beat), 0.7 * beat_s, beat % 2 ? 0.3 : 0.45);
        for (std::size_t e = 0; e < arp.size(); ++e) {
            song.pluck(c.tones[static_cast<std::size_t>(arp[e])] + 12,
                       song.at(b0 + 0.5 * static_cast<double>(e)), e % 2 ? 0.14 : 0.2);
            if (e % 2) song.shaker(song.at(b0 + 0.5 * static_cast<double>(e)), 0.06, noise);
        }
    }
    return song.take(0.45f);
}

// A truck's air horn: two reedy notes a minor third apart, a soft attack and a short tail.
std::vector<float> air_horn(int rate) {
    const std::size_t n = samples_for(0.9, rate);
    std::vector<float> s(n);
    Osc low(midi_hz(50), rate), high(midi_hz(53), rate, 1.0);
    const std::size_t attack = samples_for(0.04, rate);
    for (std::size_t i = 0; i < n; ++i) {
        double env = i < attack ? static_cast<double>(i) / static_cast<double>(attack) : 1.0;
        double v = low.sin1() + 0.6 * low.sin2() + 0.45 * low.sin3() + 0.3 * low.sin4() +
                   0.9 * (high.sin1() + 0.6 * high.sin2() + 0.45 * high.sin3());
        s[i] = static_cast<float>(env * v);
        low.step();
        high.step();
    }
    fade_out(s, 0.15, rate);
    normalise(s, 0.7f);
    return s;
}

// Tyres on packed snow: a second of low, grainy noise that loops without a seam.
std::vector<float> tyre_crunch(int rate) {
    std::vector<float> s(static_cast<std::size_t>(rate));
    Noise noise(0x7e5);
    Osc grain(11, rate);  // the tread's slow crunch
    for (float& x : s) {
        x = noise.next() * static_cast<float>(0.6 + 0.4 * std::fabs(grain.sin1()));
        grain.step();
    }
    lowpass_loop(s, 500, rate);
    normalise(s, 0.5f);
    return s;
}

struct Maker {
    std::string_view name;
    std::vector<float> (*make)(int rate);
    bool loop;
};

constexpr std::array<Maker, 10> makers{{
    {"horn", air_horn, false},
    {"tyres", tyre_crunch, true},
    {"engine", engine_hum, true},
    {"checkpoint", checkpoint_chime, false},
    {"belt_chime", belt_chime, false},
    {"barrier", barrier, false},
    {"typing", typing_click, false},
    {"click", button_click, false},
    {"menu_music", menu_music, true},
    {"level_music", level_music, true},
}};

constexpr std::array<std::string_view, makers.size()> names = [] {
    std::array<std::string_view, makers.size()> n{};
    for (std::size_t i = 0; i < makers.size(); ++i)
        n[i] = makers[i].name;
    return n;
}();

}  // namespace

std::span<const std::string_view> clip_names() {
    return names;
}

std::vector<float> make_clip(std::string_view name, int sample_rate) {
    for (const Maker& m : makers)
        if (m.name == name) return m.make(sample_rate);
    return soft_blip(sample_rate);
}

bool is_loop(std::string_view name) {
    for (const Maker& m : makers)
        if (m.name == name) return m.loop;
    return false;
}

}  // namespace snow::desktop::synth
