// What makes the shipped scenes pleasant to play, on the real scenes: the saved volumes heard
// in every scene from its start, the menu's clicks through the sound volume, locks that hide
// what they cover, the about text on every opening, and mission messages that go by
// themselves (and wait while the game is paused).
#include <gtest/gtest.h>

#include "flow/PlayerOptions.h"
#include "flow/saved_state.h"
#include "frontend/mainscen7.h"
#include "gameplay/AutoHide.h"
#include "gameplay/gammanger7.h"
#include "platform/core/prefs.h"
#include "platform/scene/audio.h"
#include "platform/scene/camera.h"
#include "platform/scene/input.h"
#include "platform/scene/minimap.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

// Returns the first match in scene order that is not destroyed, or null when no object has the
// name. Activity is not checked here, so a hidden panel can be returned too; the tests check
// activity themselves.
snow::GameObject* find(snow::Engine& engine, const std::string& name) {
    for (snow::Scene* s : engine.loaded_scenes())
        for (snow::GameObject* o : s->objects_in_order())
            if (o->name() == name && !o->destroyed()) return o;
    return nullptr;
}

// Throws where find() would give null, so a misspelt name ends the test with the name in its
// message instead of a null dereference.
snow::AudioSource& source(snow::Engine& engine, const std::string& name) {
    snow::GameObject* o = find(engine, name);
    if (!o) throw std::runtime_error("no " + name);
    return o->get<snow::AudioSource>();
}

// Writes each volume together with its own _saved entry. It has to run before open(), so that the
// values are already in the prefs when the scene starts.
void save_volumes(snow::PrefsStore& prefs, float music, float sound) {
    saved::music.set(prefs, music);
    saved::music_saved.set(prefs, 1.0f);
    saved::sound.set(prefs, sound);
    saved::sound_saved.set(prefs, 1.0f);
}

// Levelno is shared by every game in the process, so it is set on each call, before the scene
// loads; a test that passes no level gets 0 and not what the last test left.
void open(test::TestGame& game, const char* scene, int level = 0) {
    mainscen7::Levelno = level;
    game.engine().start();
    game.engine().load_scene(scene);
    game.frames(2);
}

TEST(SavedVolumes, EverySoundOfEverySceneFollowsThemFromTheStart) {
    struct Case {
        const char* scene;
        const char* object;
        float music, sound;  // saved
        float heard;         // the mixed volume in the first frames
    };
    // The level's music and sounds follow the saved values times their own; the menu's two
    // sources, which its sliders drive, take the saved values themselves.
    for (auto c : {Case{"GamePlaySnow", "bgmusic", 0.0f, 0.7f, 0.0f},
                   Case{"GamePlaySnow", "bgmusic", 0.6f, 0.7f, 0.5f * 0.6f},
                   Case{"GamePlaySnow", "checkpoint_sound", 0.6f, 0.5f, 0.9f * 0.5f},
                   Case{"GamePlaySnow", "engine_sound", 0.6f, 0.0f, 0.0f},
                   Case{"mainscen7", "menu_music", 0.0f, 1.0f, 0.0f},
                   Case{"mainscen7", "menu_music", 0.25f, 1.0f, 0.25f},
                   Case{"mainscen7", "menu_sounds", 1.0f, 0.4f, 0.4f},
                   Case{"mainscen7", "about_line_1", 1.0f, 0.4f, 0.5f * 0.4f}}) {
        // Each case builds a game of its own, because the claim is about the first frames after a
        // start with the prefs already written.
        test::TestGame game{{.real_data = true}};
        save_volumes(*game.prefs, c.music, c.sound);
        open(game, c.scene, 1);
        // For example, bgmusic has a scene volume of 0.5, so saved music of 0.6 must give 0.3, and
        // the saved sound of 0.7 must not matter. menu_music at 0.25 must give 0.25, with no
        // second factor.
        EXPECT_FLOAT_EQ(source(game.engine(), c.object).mixed_volume(), c.heard)
            << c.scene << " " << c.object << " music " << c.music << " sound " << c.sound;
    }
    // Nothing saved: every source at its scene volume.
    test::TestGame fresh{{.real_data = true}};
    open(fresh, "GamePlaySnow", 1);
    EXPECT_FLOAT_EQ(source(fresh.engine(), "bgmusic").mixed_volume(), 0.5f);
    // Compared with the source's own volume(), so the scene's number can change without breaking
    // this check.
    EXPECT_FLOAT_EQ(source(fresh.engine(), "engine_sound").mixed_volume(),
                    source(fresh.engine(), "engine_sound").volume());
}

TEST(SavedVolumes, TheMenusSoundSliderIsHeardInItsClicksAtOnce) {
    test::TestGame game{{.real_data = true}};
    open(game, "mainscen7");
    auto& e = game.engine();
    ASSERT_EQ(snow::click(e, *find(e, "settings_button")), "");
    // Counts over everything played since the game started and is not reset, so the expected
    // numbers add up: 1 after the button, 2 after the slider.
    auto clicks = [&] {
        return std::count_if(game.backend.sounds.begin(), game.backend.sounds.end(),
                             [](auto& p) { return p.clip == "click"; });
    };
    EXPECT_EQ(clicks(), 1) << "a button press clicks";
    ASSERT_EQ(snow::slide(e, *find(e, "sound_slider"), 0.2f), "");
    game.frame();
    EXPECT_EQ(clicks(), 2);
    // The slider's value arrives unscaled here, while about_line_1 below multiplies it by its own
    // 0.5 and gives 0.1.
    EXPECT_FLOAT_EQ(source(e, "menu_sounds").mixed_volume(), 0.2f);
    // The sounds on the sound channel (the typing) follow the slider in the same frame.
    EXPECT_FLOAT_EQ(source(e, "about_line_1").mixed_volume(), 0.5f * 0.2f);
    ASSERT_EQ(snow::slide(e, *find(e, "music_slider"), 0.0f), "");
    game.frame();
    EXPECT_FLOAT_EQ(source(e, "menu_music").mixed_volume(), 0.0f);
}

TEST(MenuScene, LocksHideWhatTheyCoverAndAboutTypesAtEveryOpening) {
    test::TestGame game{{.real_data = true}};
    open(game, "mainscen7");
    auto& e = game.engine();
    for (int entry = 0; entry < 10; ++entry) {
        auto* lock = find(e, "lock_" + std::to_string(entry));
        ASSERT_NE(lock, nullptr);
        // Alpha must be exactly 1: with anything less, what lies under the lock would show
        // through.
        EXPECT_EQ(lock->get<snow::Image>().color.a, 1.0f) << "lock " << entry;
    }
    // The full text is read before the panel is first opened, as the reference for each opening.
    // It must not be empty, or the comparisons below could pass with nothing typed.
    const std::string line = find(e, "about_line_1")->get<snow::Text>().text();
    ASSERT_FALSE(line.empty());
    // One opening would not show that the typing can start again after the panel was closed, hence
    // three.
    for (int opening = 1; opening <= 3; ++opening) {
        ASSERT_EQ(snow::click(e, *find(e, "about_button")), "") << opening;
        // Leaves ten seconds for the typing to end before the whole line is compared.
        game.run_for(10);
        EXPECT_EQ(find(e, "about_line_1")->get<snow::Text>().text(), line) << "opening " << opening;
        ASSERT_EQ(snow::click(e, *find(e, "about_back_button")), "") << opening;
    }
}

TEST(GameplayMessages, ThePassingMessagesGoAfterAFewSecondsOfPlay) {
    test::TestGame game{{.real_data = true}};
    open(game, "GamePlaySnow", 1);
    auto& e = game.engine();
    auto* level = gammanger7::Instance.get();
    ASSERT_NE(level, nullptr);
    for (const char* name : {"procespnl1", "procespn5", "image4"}) {
        snow::GameObject* panel = find(e, name);
        ASSERT_NE(panel, nullptr) << name;
        auto* hide = panel->find<AutoHide>();
        ASSERT_NE(hide, nullptr) << name;
        panel->set_active(true);
        // Stops half a second short of the limit. If seconds were 4, the panel would be checked at
        // 3.5, and then at 4.1 of unpaused time after the last run below.
        game.run_for(hide->seconds - 0.5);
        EXPECT_TRUE(panel->active_self()) << name;
        level->pause();
        // Ten seconds is far more than the half second left, so a timer that counted paused time
        // would have hidden the panel by now.
        game.run_for(10);
        EXPECT_TRUE(panel->active_self()) << name << " stays up while paused";
        level->resume();
        game.run_for(0.6);
        EXPECT_FALSE(panel->active_self()) << name;
    }
}

}  // namespace

namespace {

TEST(PlayerChoices, TheControlSchemeCameraViewAndMapComeBackAtTheNextStart) {
    // A run that saved the arrows, the high view and a north-up map.
    test::TestGame game{{.real_data = true}};
    // The stored numbers are checked against their meaning below: scheme 2 is buttons, view 2 is
    // high, and 1 turns north up on.
    saved::control_scheme.set(*game.prefs, 2);
    saved::camera_view.set(*game.prefs, 2);
    saved::map_north_up.set(*game.prefs, 1);
    open(game, "mainscen7");
    auto& e = game.engine();
    EXPECT_EQ(snow::control_scheme(e), snow::ControlScheme::buttons);
    auto& options = find(e, "options")->get<PlayerOptions>();
    auto color_of = [&](const char* name) { return find(e, name)->get<snow::Image>().color; };
    EXPECT_EQ(color_of("buttons_button"), options.selected_color);
    EXPECT_EQ(color_of("steer_button"), options.normal_color);
    ASSERT_EQ(snow::click(e, *find(e, "settings_button")), "");
    ASSERT_EQ(snow::click(e, *find(e, "steer_button")), "");
    game.frame();
    // The click must reach the prefs as well as the button colours, since the level loaded next
    // takes its scheme from there.
    EXPECT_EQ(saved::control_scheme.get(*game.prefs), 1);
    EXPECT_EQ(color_of("steer_button"), options.selected_color);

    e.load_scene("GamePlaySnow");
    game.frames(2);
    auto& cam = find(e, "truck_camera")->get<snow::TruckCamera>();
    auto& map = find(e, "minimap")->get<snow::Minimap>();
    EXPECT_EQ(cam.current_view(), snow::TruckCamera::high);
    EXPECT_TRUE(map.north_up);
    EXPECT_EQ(find(e, "map_button_label")->get<snow::Text>().text(), "MAP: NORTH UP");
    // The view after high is chase, so this step also covers the wrap back to it.
    cam.NextView();
    game.frame();
    EXPECT_EQ(saved::camera_view.get(*game.prefs), snow::TruckCamera::chase);
    // No frame runs between the toggle and the checks, so both the map and the saved value must
    // change within the call.
    find(e, "options")->get<PlayerOptions>().ToggleMap();
    EXPECT_FALSE(map.north_up);
    EXPECT_EQ(saved::map_north_up.get(*game.prefs), 0);
    // The level's scheme buttons show the choice too.
    auto& level_options = find(e, "options")->get<PlayerOptions>();
    EXPECT_EQ(find(e, "steer_button")->get<snow::Image>().color, level_options.selected_color);
}

TEST(PlayerChoices, TheFirstLevelsHelpShowsOnceThroughItsIntroAndOnThePausePanel) {
    test::TestGame game{{.real_data = true}};
    open(game, "GamePlaySnow", 0);
    auto& e = game.engine();
    snow::GameObject* help = find(e, "first_help");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->active_in_hierarchy()) << "a fresh install's first level";
    auto* level = gammanger7::Instance.get();
    // Waits for the intro to bring up the objective panel, but for at most 1200 frames, so a panel
    // that never comes cannot hang the test.
    for (int i = 0; i < 60 * 20 && !level->objectpnl->active_in_hierarchy(); ++i)
        game.frame();
    // One more frame gives the help time to react to the panel that has just appeared.
    game.frame();
    EXPECT_FALSE(help->active_in_hierarchy()) << "it makes way for the objective panel";
    EXPECT_EQ(saved::help_seen.get(*game.prefs), 1);
    EXPECT_EQ(snow::click(e, *find(e, "ok_button")), "");

    // The same game and prefs are kept, so this load finds help_seen at 1.
    e.load_scene("GamePlaySnow");
    game.frames(2);
    // Looked up again because the reload builds new objects; the earlier pointer belongs to the
    // replaced scene.
    help = find(e, "first_help");
    EXPECT_FALSE(help->active_in_hierarchy()) << "once only";
    ASSERT_EQ(snow::click(e, *find(e, "pause_button")), "");
    ASSERT_EQ(snow::click(e, *find(e, "help_button")), "");
    // The help takes the pause card's place instead of lying over it.
    snow::GameObject* page = find(e, "pause_help");
    EXPECT_TRUE(page->active_in_hierarchy());
    EXPECT_FALSE(find(e, "pause_menu")->active_in_hierarchy());
    EXPECT_FALSE(help->active_in_hierarchy());
    ASSERT_EQ(snow::click(e, *find(e, "help_back_button")), "");
    EXPECT_FALSE(page->active_in_hierarchy());
    EXPECT_TRUE(find(e, "pause_menu")->active_in_hierarchy());
    // Going back from the help must return to the pause card without resuming play.
    EXPECT_TRUE(find(e, "pasuepnl")->active_in_hierarchy()) << "still paused";
}

}  // namespace
