// The main menu on its real scene: the lock pass, the panels and loading stops with their
// interstitials, the about panel's animation, the links and the exit; and the audio settings
// and the typewriter on small scenes.
#include <gtest/gtest.h>

#include "ads/AdsManager.h"
#include "frontend/AudioSystem.h"
#include "frontend/AutoTypeText.h"
#include "frontend/mainscen7.h"
#include "platform/scene/animation.h"
#include "platform/scene/audio.h"
#include "platform/scene/input.h"
#include "platform/scene/ui.h"
#include "support.h"

namespace {

// Stands in for the ad manager and notes what the game asks of it, with the game time.
class RecordingAds : public AdsManager {
  public:
    static constexpr const char* type_name = "RecordingAds";
    static void describe(snow::Schema<RecordingAds>&) {}
    // This replaces the base class's awake, so the shared instance becomes the recorder and
    // requests the game makes through it end up in the overrides below.
    void awake() override { AdsManager::instance = snow::Ref<AdsManager>(this); }
    // The time noted is the engine's game time, so a test can subtract a start time taken from the
    // same clock and compare stops to a few hundredths of a second.
    void note(const char* what) { calls.push_back({what, engine().time().time}); }
    void showAdMobBannerTopLeft() override { note("banner top left"); }
    void showAdMobBannerTopRight() override { note("banner top right"); }
    void showAdmobInterstitial() override { note("interstitial"); }
    std::vector<std::pair<std::string, double>> calls;
};

// Preferences that the menu reads at start-up must be set before open(). Until open() has run,
// both pointers below are null.
class Menu : public ::testing::Test {
  protected:
    // The recorder goes into the kept scene before the menu loads, so it is there for the menu's
    // first banner request and still there after a level has replaced the menu scene. With false,
    // `ads` stays null and count() must not be called.
    void open(bool with_ads = true) {
        game.engine().start();
        if (with_ads) {
            auto& ads_object = game.engine().create_object(game.engine().kept_scene(), "ads");
            ads = &game.engine().add_component<RecordingAds>(ads_object);
        }
        game.engine().load_scene("mainscen7");
        game.frame();
        game.frame();  // start ran
        // The pointer belongs to this load of the scene. A test that loads the menu again has to
        // look the component up afresh instead of using `menu`.
        menu = &game.component<mainscen7>("Menu");
    }
    bool active(const char* name) { return object(name).active_in_hierarchy(); }
    // Takes a bare name and returns the first match in scene order, hidden objects included, which
    // is how tests can ask about closed panels. A wrong name throws, so the test fails with that
    // name rather than on a null pointer.
    snow::GameObject& object(const std::string& name) {
        for (auto* o : game.engine().active_scene()->objects_in_order())
            if (o->name() == name) return *o;
        throw std::runtime_error("no " + name);
    }
    // An empty result means the press reached the button; otherwise the text tells what stopped
    // it.
    std::string click(const std::string& name) { return snow::click(game.engine(), object(name)); }
    int count(const char* what) {
        return static_cast<int>(std::count_if(ads->calls.begin(), ads->calls.end(),
                                              [&](auto& c) { return c.first == what; }));
    }
    test::TestGame game{
        {.types = [](snow::ComponentTypes& t) { t.add<RecordingAds>(); }, .real_data = true}};
    RecordingAds* ads = nullptr;
    mainscen7* menu = nullptr;
};

// Key lN belongs to lock_(N-1), so l3 = 1 removes lock_2. The other two keys are near misses: l5
// holds 2 and l6 holds a float, so lock_4 and lock_5 must stay.
TEST_F(Menu, TheLockPassRemovesTheLocksOfCompletedLevelsOnly) {
    game.prefs->set_int("l3", 1);
    game.prefs->set_int("l5", 2);       // only exactly 1 counts
    game.prefs->set_float("l6", 1.0f);  // and only as an integer
    open();
    // This reads each lock's own flag, because the level panel above the locks is still closed
    // here and active() would give false for all of them.
    for (int entry = 0; entry < 10; ++entry)
        EXPECT_EQ(object("lock_" + std::to_string(entry)).active_self(), entry != 2) << entry;
    EXPECT_EQ(game.engine().time().time_scale, 1);
    EXPECT_EQ(count("banner top left"), 1);
    EXPECT_EQ(count("banner top right"), 1);
    EXPECT_EQ(ads->calls[0].first, "banner top left");
}

TEST_F(Menu, TheCoinLabelFollowsTheStoreEveryFrame) {
    open();
    EXPECT_EQ(game.component<snow::Text>(object("COINS").path()).text(), "0");
    game.prefs->set_int("coins", 1200);
    game.frame();
    EXPECT_EQ(object("COINS").get<snow::Text>().text(), "1200");
    // The trace has the label's changes only, not a line a frame (an idle hour's menu was 24 MB).
    game.frames(120);
    int coin_texts = 0;
    // The single expected event is the change from 0 to 1200. The 120 idle frames after it must
    // add none, even though the label is compared with the store on each frame.
    for (const auto& e : game.events())
        coin_texts += e["ev"] == "text" && e["obj"].get<std::string>().ends_with("COINS");
    EXPECT_EQ(coin_texts, 1);
}

TEST_F(Menu, AStraightPathIntoALevelShowsThreeInterstitials) {
    open();
    // Taken before the first click, so the interstitial times further down count from the start of
    // the whole path.
    double t0 = game.engine().time().time;
    ASSERT_EQ(click("play_button"), "");
    EXPECT_FALSE(active("menupnl"));
    EXPECT_TRUE(active("lodpanl1"));
    // The stop lasts 2.5 s and is bracketed from both sides: at 2.45 s the next panel is still
    // closed, at 2.55 s it is open. The later stops use the same pair of waits.
    game.run_for(2.45);
    EXPECT_FALSE(active("modepnl"));
    game.run_for(0.1);
    EXPECT_FALSE(active("lodpanl1"));
    EXPECT_TRUE(active("modepnl"));
    ASSERT_EQ(click("career_button"), "");
    game.run_for(2.55);
    EXPECT_TRUE(active("levlpnl"));
    ASSERT_EQ(click("level_button_1"), "");
    EXPECT_TRUE(active("loadingpanel"));
    // Button names count from 1 and Levelno from 0, so level_button_1 gives 0.
    EXPECT_EQ(mainscen7::Levelno, 0);
    game.run_for(2.45);
    EXPECT_EQ(game.engine().active_scene()->name(), "mainscen7");
    game.run_for(0.1);
    EXPECT_EQ(game.engine().active_scene()->name(), "GamePlaySnow");
    // One interstitial at each stop: 1 s into the two short ones, 1.5 s into the level's.
    std::vector<double> at;
    for (auto& [what, t] : ads->calls)
        if (what == "interstitial") at.push_back(t - t0);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[0], 1.0, 0.02);
    // Each earlier stop took 2.55 s of game time in this test, so the second starts at 2.55 and
    // the third at 5.1. Their interstitials are therefore due at 3.55 s and 6.6 s.
    EXPECT_NEAR(at[1], 2.55 + 1.0, 0.03);
    EXPECT_NEAR(at[2], 5.1 + 1.5, 0.05);
    EXPECT_EQ(count("banner top left"), 3)
        << "the start step, the level button, the level's set-up";
}

TEST_F(Menu, WithoutAnAdManagerEverythingElseHappens) {
    // No recorder is created, so the same three stops have to run through with no ad manager
    // present. The methods are called directly, and levels(4) takes the zero-based index that ends
    // up in Levelno.
    open(false);
    menu->play();
    game.run_for(2.6);
    menu->mode();
    game.run_for(2.6);
    menu->levels(4);
    game.run_for(2.6);
    EXPECT_EQ(game.engine().active_scene()->name(), "GamePlaySnow");
    EXPECT_EQ(mainscen7::Levelno, 4);
}

TEST_F(Menu, ALockedLevelButtonTakesNoPressUntilItsLockGoes) {
    open();
    menu->play();
    game.run_for(2.6);
    menu->mode();
    game.run_for(2.6);
    // The lock lies over the button and catches the press, so the lock object itself is what keeps
    // the level closed to a player.
    EXPECT_EQ(click("level_button_2"), "it is covered by Canvas/levlpnl/lock_0");
    // The code itself does not look at the locks: a level can be chosen all the same.
    menu->levels(1);
    EXPECT_EQ(mainscen7::Levelno, 1);
    game.prefs->set_int("l1", 1);
    // Locks are removed when the menu starts, so a newly completed level shows only after the
    // scene is loaded again. The component is then fetched by name, since `menu` points into the
    // previous load.
    game.engine().load_scene("mainscen7");
    game.frame();
    game.frame();
    game.component<mainscen7>("Menu").play();
    game.run_for(2.6);
    game.component<mainscen7>("Menu").mode();
    game.run_for(2.6);
    EXPECT_EQ(click("level_button_2"), "");
    EXPECT_EQ(mainscen7::Levelno, 1);
}

TEST_F(Menu, TheAboutAnimationStops71SecondsAfterTheFirstPress) {
    open();
    auto& spin = object("panl").get<snow::Animation>();
    menu->aboutbtn();
    EXPECT_TRUE(spin.is_active_and_enabled());
    game.run_for(30);
    menu->aboutback();
    menu->aboutbtn();  // a second run with its own 71 s
    // Time since the first press is now 70.9 s, and 71.1 s after the next wait. The second run
    // began at 30 s and would end at 101 s, so it is the first run's timer that stops the
    // animation; going back did not cancel it.
    game.run_for(40.9);
    EXPECT_TRUE(spin.enabled());
    game.run_for(0.2);
    EXPECT_FALSE(spin.enabled());
    menu->aboutback();
    menu->aboutbtn();
    EXPECT_FALSE(spin.enabled()) << "nothing enables it again";
}

TEST_F(Menu, PanelsLinksAndLeaving) {
    open();
    struct Step {
        std::function<void()> op;
        const char* shown;
        const char* hidden;
    };
    // The steps depend on their order: each one starts from the panel the previous one left open,
    // so settings and exit are both entered from the main panel and both return to it.
    const Step steps[] = {{[this] { menu->SETTING(); }, "setngpnl", "menupnl"},
                          {[this] { menu->STNGBACK(); }, "menupnl", "setngpnl"},
                          {[this] { menu->exit(); }, "exitpannel", "menupnl"},
                          {[this] { menu->NO(); }, "menupnl", "exitpannel"}};
    for (const Step& s : steps) {
        s.op();
        EXPECT_TRUE(active(s.shown)) << s.shown;
        EXPECT_FALSE(active(s.hidden)) << s.hidden;
    }
    EXPECT_EQ(count("banner top right"), 2) << "the start step and exit";
    menu->rateus();
    menu->more();
    menu->pp();
    menu->Ad();
    std::vector<std::string> urls;
    for (auto& e : game.events("url"))
        urls.push_back(e["value"]);
    EXPECT_EQ(urls,
              (std::vector<std::string>{
                  "https://play.google.com/store/apps/details?id=com.snowhaul.truck",
                  "https://play.google.com/store/apps/dev?id=Snowhaul%20Games",
                  "https://snowhaul.example/privacy",
                  "https://play.google.com/store/apps/details?id=com.snowhaul.harbourcrane"}));
    // The trace and the platform backend must agree on the same links in the same order.
    EXPECT_EQ(game.backend.opened_urls, urls);
    menu->Btns();
    EXPECT_EQ(snow::control_scheme(game.engine()), snow::ControlScheme::buttons);
    // An unsaved change makes the store dirty first, so the check after YES() shows that leaving
    // really wrote it out.
    game.prefs->set_int("coins", 5);
    menu->YES();
    EXPECT_TRUE(game.engine().quit_requested());
    EXPECT_FALSE(game.prefs->dirty()) << "written before the app goes";
}

// ---------------------------------------------------------------- audio settings

const char* audio_scene = R"([
    {"name": "music", "components": [{"type": "Slider", "value": 0.7}]},
    {"name": "sound", "components": [{"type": "Slider", "value": 0.9}]},
    {"name": "music_source", "components": [{"type": "AudioSource", "clip": "menu_music", "volume": 0.5}]},
    {"name": "sound_source", "components": [{"type": "AudioSource", "clip": "click", "volume": 0.6}]},
    {"name": "audio", "components": [{"type": "AudioSystem", "Music": "music", "Sound": "sound",
                                      "MusicClip": "music_source", "SoundClip": "sound_source"}]}])";

// Shows the scene with an empty store and runs one frame. A test that needs saved values has to
// build its own game, because they must be in the store before the scene is shown.
struct Audio {
    test::TestGame game;
    Audio() {
        game.show(test::scene_json("mainscen7", audio_scene));
        game.frame();
    }
    float slider(const char* n) { return game.component<snow::Slider>(n).value(); }
    float volume(const char* n) { return game.component<snow::AudioSource>(n).volume(); }
    AudioSystem& audio() { return game.component<AudioSystem>("audio"); }
};

// The slider (0.7) and its source (0.5) differ on purpose in the scene, so copying either into the
// other would be noticed. With no slider selected, ten frames write no preference.
TEST(AudioSettings, AFreshInstallKeepsTheSceneValues) {
    Audio a;
    EXPECT_FLOAT_EQ(a.slider("music"), 0.7f);
    EXPECT_FLOAT_EQ(a.volume("music_source"), 0.5f);
    a.game.frames(10);
    EXPECT_TRUE(a.game.events("pref").empty());
}

TEST(AudioSettings, SavedVolumesComeBackZeroIncluded) {
    test::TestGame game;
    // Zero is also what a missing key could look like, so the separate flag Music00 decides
    // whether the saved value counts. Music has it and goes from 0.7 to 0; Sound lacks it and
    // stays at 0.9 despite the stored 0.3.
    game.prefs->set_float("Music", 0.0f);
    game.prefs->set_float("Music00", 1.0f);
    game.prefs->set_float("Sound", 0.3f);  // no flag: not restored
    game.show(test::scene_json("mainscen7", audio_scene));
    game.frame();
    EXPECT_FLOAT_EQ(game.component<snow::Slider>("music").value(), 0.0f);
    EXPECT_FLOAT_EQ(game.component<snow::Slider>("sound").value(), 0.9f);
    EXPECT_FLOAT_EQ(game.component<snow::AudioSource>("music_source").volume(), 0.5f)
        << "the restore touches the sliders only";
}

TEST(AudioSettings, TheSelectedSliderDrivesItsSourceAndTheStoreEveryFrame) {
    Audio a;
    // Button(1) selects the music slider, Button(2) the sound slider, and Button(0) neither. Only
    // the selected one is applied and stored.
    a.audio().Button(1);
    a.game.component<snow::Slider>("music").set_value(0.25f);
    a.game.frames(3);
    EXPECT_FLOAT_EQ(a.volume("music_source"), 0.25f);
    EXPECT_EQ(a.game.prefs->get_float("Music"), 0.25f);
    EXPECT_EQ(a.game.prefs->get_float("Music00"), 1.0f);
    EXPECT_EQ(a.game.prefs->get_int("Music"), 0) << "an integer read of a float key gives 0";
    // Three frames times two keys, Music and its flag Music00, gives 6.
    EXPECT_EQ(a.game.events("pref").size(), 6u) << "two writes a frame, moved or not";

    a.audio().Button(2);
    a.game.component<snow::Slider>("music").set_value(0.9f);
    a.game.frame();
    EXPECT_FLOAT_EQ(a.volume("music_source"), 0.25f) << "keeps its last applied volume";
    EXPECT_FLOAT_EQ(a.volume("sound_source"), 0.9f);

    a.audio().Button(0);
    // The count so far is the baseline: with nothing selected, five frames and a moved slider must
    // leave it unchanged.
    auto writes = a.game.events("pref").size();
    a.game.component<snow::Slider>("sound").set_value(0.1f);
    a.game.frames(5);
    EXPECT_EQ(a.game.events("pref").size(), writes);
    EXPECT_FLOAT_EQ(a.volume("sound_source"), 0.9f);
}

// ---------------------------------------------------------------- typewriter

std::string typer_scene(const std::string& text, bool sound = true) {
    // The text is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
    // Without sound the key is left out altogether.
    return test::scene_json(
        "s", R"([{"name": "line", "components": [{"type": "Text", "text": ")" + text +
                 R"("}, {"type": "AudioSource"}, {"type": "AutoTypeText", "letterPause": 0.1)" +
                 (sound ? R"(, "sound": "typing")" : "") + "}]}]");
}

TEST(Typewriter, TypesTheTextBackOneUnitAPause) {
    test::TestGame game;
    game.show(typer_scene("abc"));
    auto& text = game.component<snow::Text>("line");
    EXPECT_EQ(text.text(), "abc") << "the full text for the first 0.01 s";
    std::vector<std::string> seen;
    // Forty frames of 0.01 s cover 0.4 s, enough for letters at about 0.01, 0.11 and 0.21 s. Only
    // changes are kept, and the list starts with "a", so no frame ends with an empty label in
    // between.
    for (int i = 0; i < 40; ++i) {
        game.frame(0.01);
        if (seen.empty() || seen.back() != text.text()) seen.push_back(text.text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "ab", "abc"}));
    EXPECT_EQ(game.events("sound").size(), 3u);
    game.object("line").set_active(false);
    EXPECT_EQ(text.text(), "");
    game.object("line").set_active(true);
    game.run_for(1);
    EXPECT_EQ(text.text(), "") << "re-enabling types the cleared text: nothing";
    EXPECT_EQ(game.events("sound").size(), 3u);
}

// Typing goes by UTF-16 units. U+1F69A is the pair D83D DE9A, so with the x there are three steps
// and three sounds. After the second step only D83D is there, which comes out as the bytes ED A0
// BD.
TEST(Typewriter, ACharacterPastSixteenBitsTakesTwoSteps) {
    test::TestGame game;
    game.show(typer_scene("x\xF0\x9F\x9A\x9A"));  // x and a truck emoji (U+1F69A)
    game.frame(0.011);                            // abc's wait, then the first unit
    auto& text = game.component<snow::Text>("line");
    EXPECT_EQ(text.text(), "x");
    game.frame(0.11);
    EXPECT_EQ(text.text(), "x\xED\xA0\xBD") << "half a pair shows as its lone surrogate";
    game.frame(0.11);
    EXPECT_EQ(text.text(), "x\xF0\x9F\x9A\x9A");
    EXPECT_EQ(game.events("sound").size(), 3u);
}

TEST(Typewriter, TimeScaleZeroHoldsTheFullText) {
    test::TestGame game;
    // The waits run on scaled time, so at scale 0 even the short first wait never ends and the
    // text stays whole. At scale 1, one second is plenty for four letters, and the four sounds
    // prove that they were typed.
    game.engine().set_time_scale(0);
    game.show(typer_scene("hold"));
    game.run_for(2);
    EXPECT_EQ(game.component<snow::Text>("line").text(), "hold");
    game.engine().set_time_scale(1);
    game.run_for(1);
    EXPECT_EQ(game.component<snow::Text>("line").text(), "hold");
    EXPECT_EQ(game.events("sound").size(), 4u);
}

TEST(Typewriter, EmptyTextAndSilentTyping) {
    test::TestGame game;
    game.show(typer_scene(""));
    game.run_for(1);
    EXPECT_EQ(game.component<snow::Text>("line").text(), "");
    EXPECT_TRUE(game.events("sound").empty());
    test::TestGame silent;
    silent.show(typer_scene("ab", false));
    silent.run_for(1);
    EXPECT_EQ(silent.component<snow::Text>("line").text(), "ab");
    EXPECT_TRUE(silent.events("sound").empty());
}

}  // namespace
