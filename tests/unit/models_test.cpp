// Scene models: animations, audio sources, cameras and sliders as the game drives them.
#include <gtest/gtest.h>

#include "platform/scene/animation.h"
#include "platform/scene/audio.h"
#include "platform/scene/camera.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

// One object carries the clip and its child "bar" is what moves, so the checks read the child's
// local pose while the test switches the parent's component. The position track peaks in the
// middle and returns, which tells a held pose (3) from a restarted one (1).
TEST(Animation, PlaysWhileEnabledFromItsFirstKey) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "gate", "components": [{"type": "Animation", "enabled": false, "clip": {"length": 2, "tracks": [
            {"target": "bar", "property": "rotation", "keys": [[0, [0, 0, 0]], [2, [0, 0, 80]]]},
            {"target": "bar", "property": "position", "keys": [[0, [0, 1, 0]], [1, [0, 3, 0]], [2, [0, 1, 0]]]}]}}]},
        {"name": "bar", "parent": "gate", "position": [0, 1, 0]}])"));
    auto& anim = game.component<snow::Animation>("gate");
    auto& bar = game.object("gate/bar");
    game.run_for(1);
    EXPECT_TRUE(bar.local_rotation().near(snow::Quat{})) << "a disabled clip does not play";
    anim.set_enabled(true);
    game.run_for(1);
    // One second in is the middle position key, so y is 3, and halfway between the two rotation
    // keys, so the turn is 80 / 2 = 40 degrees. The looser tolerance on y leaves room for the
    // clock landing slightly off the key.
    EXPECT_NEAR(bar.local_position().y, 3, 0.05);
    EXPECT_TRUE(bar.local_rotation().near(snow::Quat::euler({0, 0, 40}), 1e-3f));
    anim.set_enabled(false);
    game.run_for(0.5);
    EXPECT_NEAR(bar.local_position().y, 3, 0.05) << "disabling stops it where it is";
    anim.set_enabled(true);  // enabling starts it again from the first key
    // No frame runs between enabling and this check, so set_enabled itself has to apply the first
    // key's pose.
    EXPECT_NEAR(bar.local_position().y, 1, 1e-4);
    // Three seconds outlast the clip's two, so it ends and holds its last keys instead of looping.
    game.run_for(3);
    EXPECT_TRUE(anim.finished());
    EXPECT_TRUE(bar.local_rotation().near(snow::Quat::euler({0, 0, 80}), 1e-4f));
    auto ev = game.events("anim");
    // One event for each of the three set_enabled calls; neither the disabled start nor the clip
    // running out adds another. Index 1 is the disabling in the middle.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0]["obj"], "gate");
    EXPECT_EQ(ev[1]["enabled"], false);
}

// Parsing alone must refuse these clips, with a path down to the faulty element. The third case
// blames key 1, the one whose time goes back from 1 to 0, not the key before it.
TEST(Animation, BadClipsAreRefusedWithTheirPlace) {
    snow::ComponentTypes types;
    register_all_types(types);
    struct Case {
        const char* clip;
        const char* message;
    };
    for (auto c : {Case{R"({"length": 0})", "/clip/length: expected a length > 0"},
                   Case{R"({"tracks": [{"property": "colour", "keys": [[0, [0, 0, 0]]]}]})",
                        "/clip/tracks/0/property: expected position, rotation or scale"},
                   Case{R"({"tracks": [{"keys": [[1, [0, 0, 0]], [0, [1, 1, 1]]]}]})",
                        "/clip/tracks/0/keys/1: keys go in time order"},
                   Case{R"({"tracks": [{"keys": [[0, [0, 0]]]}]})",
                        "/clip/tracks/0/keys/0: expected [time, [x, y, z]]"}}) {
        // The clip goes into the first component of the first object, which is why each expected
        // message begins with /objects/0/components/0.
        std::string text = test::scene_json(
            "s", std::string(R"([{"name": "a", "components": [{"type": "Animation", "clip": )") +
                     c.clip + "}]}]");
        try {
            snow::parse_scene(text, "s.json", types);
            // Reached only when parse_scene did not throw. It records the failure without ending
            // the test, so the remaining clips are still tried.
            ADD_FAILURE() << c.clip;
        } catch (const snow::SceneError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("s.json: /objects/0/components/0") + c.message);
        }
    }
}

TEST(AudioSource, PlaysOnEnableStopsOnDisableAndTracesItsVolume) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "music", "components": [{"type": "AudioSource", "clip": "menu_music", "loop": true,
                                          "play_on_enable": true, "volume": 0.4}]},
        {"name": "chime", "components": [{"type": "AudioSource", "clip": "checkpoint"}]}])"));
    auto& music = game.component<snow::AudioSource>("music");
    auto& chime = game.component<snow::AudioSource>("chime");
    EXPECT_TRUE(music.is_playing());
    EXPECT_FALSE(chime.is_playing());
    EXPECT_FLOAT_EQ(music.volume(), 0.4f);
    // Each of these two calls starts a sound, so with the music that began on enable there are
    // three starts to trace.
    chime.play();
    chime.play_one_shot();
    music.set_volume(1.7f);
    EXPECT_FLOAT_EQ(music.volume(), 1.0f);
    game.object("music").set_active(false);
    EXPECT_FALSE(music.is_playing());
    auto sounds = game.events("sound");
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0]["clip"], "menu_music");
    EXPECT_EQ(sounds[2]["obj"], "chime");
    // The trace carries the volume after clamping, 1.0, not the 1.7 that was asked for.
    EXPECT_EQ(game.events("audio_volume").back()["value"], 1.0);
    // The backend sees one entry more than the "sound" trace: the three starts and then the stop
    // caused by deactivating the music's object.
    ASSERT_EQ(game.backend.sounds.size(), 4u);
    EXPECT_EQ(game.backend.sounds.back().cue, snow::SoundCue::stop);
}

TEST(Camera, TheEnabledCameraOfTheHighestDepthShows) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "chase", "components": [{"type": "Camera", "depth": 0}]},
        {"name": "intro", "active": false, "components": [{"type": "Camera", "depth": 5}]},
        {"name": "end", "active": false, "components": [{"type": "Camera", "depth": 10}]}])"));
    game.frame();
    EXPECT_EQ(&game.engine().showing_camera()->game_object(), &game.object("chase"));
    game.object("intro").set_active(true);
    game.frame();
    EXPECT_EQ(&game.engine().showing_camera()->game_object(), &game.object("intro"));
    game.object("end").set_active(true);
    // The object is active and has the greatest depth, 10, but its camera is disabled, so the
    // choice must stay with "intro" at depth 5.
    game.component<snow::Camera>("end").set_enabled(false);
    game.frame();
    EXPECT_EQ(&game.engine().showing_camera()->game_object(), &game.object("intro"));
    game.object("intro").set_active(false);
    game.frame();
    auto ev = game.events("camera");
    // Four frames ran but the choice changed in three of them; the frame with the disabled "end"
    // camera adds no event.
    ASSERT_EQ(ev.size(), 3u) << "one event per change";
    EXPECT_EQ(ev[0]["obj"], "chase");
    EXPECT_EQ(ev[1]["obj"], "intro");
    EXPECT_EQ(ev[2]["obj"], "chase");
}

TEST(Slider, ValuesAreClampedAndTracedWhoeverSetsThem) {
    test::TestGame game;
    game.show(test::scene_json("s", R"([
        {"name": "music", "rect": {"anchor": [0.5, 0.5], "offset_min": [-200, -20], "offset_max": [200, 20]},
         "components": [{"type": "Slider", "value": 0.5}]},
        {"name": "steps", "components": [{"type": "Slider", "min_value": 0, "max_value": 10, "whole_numbers": true}]}])"));
    auto& music = game.component<snow::Slider>("music");
    EXPECT_FLOAT_EQ(music.value(), 0.5f);
    // This slider's scene data gives no range, so the limits met here are the defaults: 1.5
    // becomes 1 and -2 becomes 0.
    music.set_value(1.5f);
    EXPECT_FLOAT_EQ(music.value(), 1.0f);
    music.set_value(-2);
    EXPECT_FLOAT_EQ(music.value(), 0.0f);
    auto r = game.object("music").screen_rect();
    // value_at turns a screen x into a value: a quarter of the way across the rectangle gives
    // 0.25, although the slider itself stands at 0 by now.
    EXPECT_FLOAT_EQ(music.value_at(r.x0 + (r.x1 - r.x0) * 0.25f), 0.25f);
    auto& steps = game.component<snow::Slider>("steps");
    // Whole numbers round to the nearest, so 6.6 gives 7 where cutting off the fraction would give
    // 6.
    steps.set_value(6.6f);
    EXPECT_FLOAT_EQ(steps.value(), 7.0f);
    auto ev = game.events("slider");
    // Two sets on "music" and one on "steps". The starting value from the scene and the value_at
    // query leave no event, and the last one holds the rounded value.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[2]["value"], 7.0);
}

}  // namespace
