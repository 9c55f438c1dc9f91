// The desktop sound mixer, driven by hand without a device: every clip sounds, loops follow
// their source's volume and the listener volume, one-shots play over loops and end, loops
// stop however their source goes, nothing plays in the background, the engine hum rises with
// the truck's rpm, and the audio thread can mix while the game cues.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/mixer.h"
#include "platform/desktop/synth.h"
#include "platform/physics/vehicle.h"
#include "platform/scene/audio.h"
#include "support.h"

namespace {

using snow::AudioSource;
using snow::SoundCue;
using snow::desktop::Mixer;

constexpr int rate = 48000;

using Buffer = std::vector<float>;  // interleaved stereo

float rms(const Buffer& b) {
    double sum = 0;
    for (float x : b)
        sum += static_cast<double>(x) * x;
    return b.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(b.size())));
}

float peak(const Buffer& b) {
    float most = 0;
    for (float x : b)
        most = std::max(most, std::fabs(x));
    return most;
}

float max_difference(const Buffer& a, const Buffer& b, float scale_b = 1) {
    float most = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::fabs(a[i] - scale_b * b[i]));
    return most;
}

// Sign changes of the left channel.
int zero_crossings(const Buffer& b) {
    int n = 0;
    for (std::size_t i = 2; i < b.size(); i += 2)
        if ((b[i] >= 0) != (b[i - 2] >= 0)) ++n;
    return n;
}

// A game with a music loop and a source for effects, and a mixer the test feeds the cues a
// desktop backend would.
struct Sounds {
    explicit Sounds(const std::string& objects = R"([
        {"name": "music", "components": [
            {"type": "AudioSource", "clip": "menu_music", "loop": true}]},
        {"name": "sfx", "components": [{"type": "AudioSource", "clip": "checkpoint"}]}])") {
        game.show(test::scene_json("s", objects));
    }
    AudioSource& source(const std::string& path) { return game.component<AudioSource>(path); }
    void play(AudioSource& s) {
        s.play();
        mixer.cue(s, s.clip, SoundCue::play);
    }
    void one_shot(AudioSource& s, std::string_view clip) { mixer.cue(s, clip, SoundCue::one_shot); }
    void update() { mixer.update(game.engine()); }
    Buffer mix(double seconds) {
        Buffer b(2 * static_cast<std::size_t>(std::lround(seconds * rate)));
        mixer.mix(b.data(), static_cast<int>(b.size() / 2));
        return b;
    }

    test::TestGame game;
    Mixer mixer{rate};
};

TEST(Mixer, EveryClipSoundsAndAOneShotOfItEnds) {
    std::vector<std::string> clips(snow::desktop::synth::clip_names().begin(),
                                   snow::desktop::synth::clip_names().end());
    clips.push_back("no_such_clip");  // gets the default sound
    for (const std::string& clip : clips) {
        SCOPED_TRACE(clip);
        Sounds s;
        s.one_shot(s.source("sfx"), clip);
        s.update();
        Buffer start = s.mix(0.1);
        EXPECT_GT(rms(start), 0.003f);
        EXPECT_LT(peak(start), 0.7f);  // clear of the limiter on its own
        s.mix(12);                     // longer than the longest clip, a music loop once through
        EXPECT_EQ(peak(s.mix(0.2)), 0.0f);
    }
}

TEST(Mixer, LoopClipsHaveNoSeam) {
    for (int r : {44100, 48000})
        for (std::string_view name : snow::desktop::synth::clip_names()) {
            if (!snow::desktop::synth::is_loop(name)) continue;
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(r));
            std::vector<float> clip = snow::desktop::synth::make_clip(name, r);
            ASSERT_GT(clip.size(), static_cast<std::size_t>(r / 2));
            float step = 0;
            for (std::size_t i = 1; i < clip.size(); ++i)
                step = std::max(step, std::fabs(clip[i] - clip[i - 1]));
            // Round the loop's end the wave moves on no more than anywhere inside it.
            EXPECT_LE(std::fabs(clip.front() - clip.back()), step);
        }
}

TEST(Mixer, LoopFollowsItsSourceVolumeAndTheListenerVolume) {
    // The music at full volume, then turned to these while it plays.
    auto music_at = [](float source_volume, float listener_volume) {
        Sounds s;
        auto& music = s.source("music");
        s.play(music);
        s.update();
        s.mix(0.3);
        music.set_volume(source_volume);
        s.game.engine().set_listener_volume(listener_volume);
        s.update();
        s.mix(0.05);  // the change glides in
        return s.mix(0.5);
    };
    const Buffer full = music_at(1, 1);
    ASSERT_GT(rms(full), 0.03f);
    struct Case {
        float source, listener, gain;
    };
    for (Case c : {Case{0.5f, 1, 0.5f}, Case{1, 0.25f, 0.25f}, Case{0.4f, 0.5f, 0.2f},
                   Case{0, 1, 0}, Case{1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "source " << c.source << ", listener " << c.listener);
        EXPECT_LT(max_difference(music_at(c.source, c.listener), full, c.gain), 1e-4f);
    }
}

TEST(Mixer, OneShotPlaysOverTheLoopAndEnds) {
    Sounds alone, with_chime;
    for (Sounds* s : {&alone, &with_chime}) {
        s->play(s->source("music"));
        s->update();
        s->mix(0.2);
    }
    with_chime.one_shot(with_chime.source("sfx"), "checkpoint");
    with_chime.update();
    EXPECT_GT(max_difference(with_chime.mix(0.5), alone.mix(0.5)), 0.05f);
    with_chime.mix(1.5);
    alone.mix(1.5);
    // The chime is over and the music went on under it, neither restarted nor held.
    EXPECT_LT(max_difference(with_chime.mix(0.5), alone.mix(0.5)), 1e-6f);
}

TEST(Mixer, LoopEndsWhenItsSourceStopsOrGoes) {
    struct Case {
        const char* name;
        std::function<void(Sounds&, AudioSource&)> end;
    };
    const Case cases[] = {
        {"stopped",
         [](Sounds& s, AudioSource& music) {
             music.stop();
             s.mixer.cue(music, music.clip, SoundCue::stop);
         }},
        // Only the component knows: the mixer notices at its next update.
        {"disabled", [](Sounds&, AudioSource& music) { music.set_enabled(false); }},
        {"destroyed",
         [](Sounds& s, AudioSource& music) {
             s.game.engine().destroy(music.game_object());
             s.game.frame();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sounds s;
        auto& music = s.source("music");
        s.play(music);
        s.update();
        ASSERT_GT(rms(s.mix(0.3)), 0.03f);
        c.end(s, music);
        s.update();
        s.mix(0.05);  // fading out
        EXPECT_EQ(peak(s.mix(0.5)), 0.0f);
    }
}

TEST(Mixer, SilentAndHeldInTheBackground) {
    Sounds steady, away;
    for (Sounds* s : {&steady, &away}) {
        s->play(s->source("music"));
        s->update();
        s->mix(0.3);
    }
    away.game.engine().set_background(true);
    away.update();
    EXPECT_EQ(peak(away.mix(1)), 0.0f);
    away.game.engine().set_background(false);
    away.update();
    EXPECT_GT(rms(away.mix(0.3)), 0.03f);
    steady.mix(0.3);
    // Back where it was left, not a second on.
    EXPECT_LT(max_difference(away.mix(0.5), steady.mix(0.5)), 1e-6f);
}

TEST(Mixer, EngineHumRisesWithTheRpm) {
    Sounds s(R"([
        {"name": "ground", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "size": [400, 1, 3200]}]},
        {"name": "buttons"},
        {"name": "truck", "position": [0, 1.3, -150], "components": [
            {"type": "Rigidbody", "mass": 9000, "center_of_mass": [0, -0.4, 0]},
            {"type": "BoxCollider", "size": [2.5, 1.2, 7.5], "center": [0, 0.5, 0]},
            {"type": "CarController", "input_gate": "buttons"},
            {"type": "TruckSounds", "engine_sound": "engine"}]},
        {"name": "engine", "parent": "truck", "components": [
            {"type": "AudioSource", "clip": "engine", "loop": true, "play_on_enable": true}]}])");
    auto& hum = s.source("truck/engine");
    ASSERT_TRUE(hum.is_playing());
    s.mixer.cue(hum, hum.clip, SoundCue::play);  // what the backend heard as it opened
    auto listen = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
            s.game.frame(0.02);
            s.update();
            s.mix(0.02);
        }
        return s.mix(1);
    };
    Buffer idle = listen(1);
    auto& car = s.game.component<snow::CarController>("truck");
    EXPECT_NEAR(car.rpm(), car.idle_rpm, 5);
    snow::driver_input(s.game.engine()).throttle = 1;
    Buffer revving = listen(3);
    EXPECT_GT(car.rpm(), car.idle_rpm + 800);
    EXPECT_GT(zero_crossings(revving), 1.6 * zero_crossings(idle));
    EXPECT_GT(rms(revving), 1.3f * rms(idle));
}

// Run under ThreadSanitizer too: the audio thread mixes while the game plays, stops, turns
// volumes, goes to the background and destroys a source.
TEST(MixerThreads, AudioThreadMixesWhileTheGameCues) {
    Sounds s;
    auto& music = s.source("music");
    auto& sfx = s.source("sfx");
    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        Buffer b(std::size_t{2} * 256);
        while (!done.load()) {
            s.mixer.mix(b.data(), 256);
            for (float x : b)
                if (!std::isfinite(x) || std::fabs(x) > 1) finite = false;
        }
    });
    for (int i = 0; i < 300; ++i) {
        if (i % 40 == 0) s.play(music);
        if (i % 40 == 25) {
            music.stop();
            s.mixer.cue(music, music.clip, SoundCue::stop);
        }
        if (i % 7 == 0 && i < 250) s.one_shot(sfx, i % 14 ? "typing" : "checkpoint");
        music.set_volume(static_cast<float>(i % 10) / 10);
        s.game.engine().set_listener_volume(static_cast<float>(i % 4) / 4);
        if (i % 100 == 60) s.game.engine().set_background(true);
        if (i % 100 == 80) s.game.engine().set_background(false);
        if (i == 250) s.game.engine().destroy(sfx.game_object());
        s.game.frame();
        s.update();
        std::this_thread::yield();
    }
    done = true;
    audio.join();
    EXPECT_TRUE(finite.load());
}

}  // namespace
