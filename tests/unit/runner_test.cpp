// The scenario runner: a bad script is refused line by line before anything runs, and the
// game binary's exit codes tell a passed script from a failed one and from a locked directory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "app/scenario.h"
#include "app/session.h"
#include "game_binary.h"
#include "support.h"

namespace {

// One script line the parser must refuse, with the message it must give. `message` leaves out the
// "t.scn:3: " that the test puts in front, and it is compared whole, so rewording an error in the
// parser means changing its row here.
struct BadLine {
    const char* line;
    const char* message;
};

// The plain TESTs further down share this suite name without a clash, because gtest registers the
// parameterised ones as Cases/ScriptParse.
class ScriptParse : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptParse, NamesTheFileAndLine) {
    // The parser needs the registered types and the build's scene list because it checks names
    // while parsing: `call Nope.x`, `set Text.colour` and `load Nowhere` are refused here with no
    // scene loaded and no game running.
    snow::ComponentTypes types;
    register_all_types(types);
    auto build = snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
    // Two good lines go first, a comment and a `wait`, so the bad line is the third. The 3 in the
    // expected message shows that comment lines count in the numbering.
    std::string text = "# a comment\nwait 1\n" + std::string(GetParam().line) + "\n";
    try {
        parse_script(text, "t.scn", types, build);
        FAIL() << "accepted: " << GetParam().line;
    } catch (const ScriptError& e) {
        // Equality, not a search: the file name, the line number and the whole message must match,
        // with nothing added at either end. An exception of another type is not caught here and
        // fails the test through gtest.
        EXPECT_EQ(std::string(e.what()), std::string("t.scn:3: ") + GetParam().message);
    }
}

// Each row becomes a test of its own. For example, `jump 3` must give exactly `t.scn:3: unknown
// command "jump"`. Some messages list what would have been accepted, such as the scenes of
// build.json, the ad formats or the dependency statuses, so adding to one of those lists changes
// the rows that quote it. Words are matched by case: `Banner` is refused where `banner` is a
// format.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptParse,
    ::testing::Values(
        BadLine{"jump 3", "unknown command \"jump\""}, BadLine{"wait", "usage: wait SECONDS"},
        BadLine{"wait soon", "expected seconds, found \"soon\""},
        BadLine{"wait -1", "cannot wait a negative time"},
        BadLine{"wait nan", "expected seconds, found \"nan\""},
        BadLine{"frames 2.5", "expected a frame count, found \"2.5\""},
        BadLine{"load Nowhere",
                "no scene \"Nowhere\" in the build (splash, mainscen7, GamePlaySnow)"},
        BadLine{"level 99999999999",
                "a level out of range (-2147483648 to 2147483647): 99999999999"},
        BadLine{"call Nope.x", "unknown component type \"Nope\""},
        BadLine{"call startscen.fly", "startscen has no operation \"fly\""},
        BadLine{"call startscen", "expected TYPE.NAME, found \"startscen\""},
        BadLine{"set Text.colour 1", "Text has no field \"colour\""},
        BadLine{"set Text.font_size \"big\"",
                "Text.font_size: /font_size: expected a number, found a string"},
        BadLine{"set Text.text {", "bad JSON for Text.text (byte 3)"},
        BadLine{"app sleep", "expected background, foreground, unfocus or focus, found \"sleep\""},
        BadLine{"expect text Title Hello", "the expected text goes in double quotes"},
        BadLine{"expect text Title \"Hello", "unterminated string"},
        BadLine{"expect pref coins int x", "expected an int, found \"x\""},
        BadLine{"expect pref coins double 1", "expected int, float or absent, found \"double\""},
        BadLine{"expect colour red", "unknown expectation \"colour\""},
        BadLine{"quit now", "usage: quit"},
        BadLine{"expect near Truck", "usage: expect near OBJECT METRES"},
        BadLine{"expect near Truck -2", "a distance cannot be negative"},
        BadLine{"wait-until 5", "usage: wait-until SECONDS CONDITION"},
        BadLine{"wait-until soon scene splash", "expected seconds, found \"soon\""},
        BadLine{"wait-until -1 scene splash", "cannot wait a negative time"},
        BadLine{"wait-until 5 expect scene splash", "the condition goes without \"expect\""},
        BadLine{"wait-until 5 speed-below", "usage: wait-until SECONDS speed-below KMH"},
        BadLine{"wait-until 5 text Title Hello", "the expected text goes in double quotes"},
        BadLine{"wait-until 5 colour red", "unknown expectation \"colour\""},
        BadLine{"autopilot", "usage: autopilot on|guide|keys|off"},
        BadLine{"autopilot maybe", "expected on, guide, keys or off, found \"maybe\""},
        BadLine{"ads",
                "usage: ads fill FORMAT RATE | latency SECONDS | fail-next FORMAT | close | "
                "autoclose SECONDS | cap UNIT IMPRESSIONS SECONDS | refresh SECONDS"},
        BadLine{"ads pause",
                "expected fill, latency, fail-next, close, autoclose, cap or refresh, "
                "found \"pause\""},
        BadLine{"ads cap ca-app-pub-3940256099942544/1033173712 1",
                "usage: ads cap UNIT IMPRESSIONS SECONDS"},
        BadLine{"ads cap unit-i 1 60",
                "expected an ad-unit id (ca-app-pub-NNNNNNNNNNNNNNNN/NNNNNNNNNN), "
                "found \"unit-i\""},
        BadLine{"ads cap ca-app-pub-3940256099942544/1033173712 1.5 60",
                "impressions are a whole number from 0 (no cap) to 1000000: 1.5"},
        BadLine{"ads cap ca-app-pub-3940256099942544/1033173712 1 0",
                "a cap's time is over 0 and at most 10000000 s"},
        BadLine{"ads refresh -1", "the refresh cannot be negative"},
        BadLine{"ads fill banner", "usage: ads fill FORMAT RATE"},
        BadLine{"ads fill video 1",
                "expected a format (banner, interstitial, rewarded, "
                "rewarded_interstitial, app_open), found \"video\""},
        BadLine{"ads fill banner lots", "expected a fill rate from 0 to 1, found \"lots\""},
        BadLine{"ads fill app_open 1.5", "the fill rate goes from 0 to 1: 1.5"},
        BadLine{"ads latency -0.1", "the latency cannot be negative"},
        BadLine{"ads latency", "usage: ads latency SECONDS"},
        BadLine{"ads autoclose soon", "expected seconds, found \"soon\""},
        BadLine{"ads autoclose -3", "the autoclose cannot be negative"},
        BadLine{"ads fail-next", "usage: ads fail-next FORMAT"},
        BadLine{"ads fail-next Banner",
                "expected a format (banner, interstitial, rewarded, "
                "rewarded_interstitial, app_open), found \"Banner\""},
        BadLine{"ads close now", "usage: ads close"},
        BadLine{"expect ad-showing", "usage: expect ad-showing FORMAT|none"},
        BadLine{"expect ad-showing banner",
                "expected a full-screen format (interstitial, "
                "rewarded, rewarded_interstitial, app_open), found "
                "\"banner\""},
        BadLine{"wait-until 5 ad-showing video",
                "expected a full-screen format (interstitial, "
                "rewarded, rewarded_interstitial, app_open), "
                "found \"video\""},
        BadLine{"expect banner bannerViewTopLeft",
                "usage: expect banner SLOT shown|hidden|none|on-screen|off-screen"},
        BadLine{"expect banner bannerViewTopLeft visible",
                "expected shown, hidden, none, on-screen or off-screen, found \"visible\""},
        BadLine{
            "expect banner bannerViewMiddle shown",
            "the ad manager has no banner slot \"bannerViewMiddle\" (slots are named by their view "
            "fields, e.g. bannerViewTopLeft)"},
        BadLine{
            "expect banner showAppOpenAd none",
            "the ad manager has no banner slot \"showAppOpenAd\" (slots are named by their view "
            "fields, e.g. bannerViewTopLeft)"},
        BadLine{"screenshot ../menu",
                "a screenshot name is 1 to 64 letters, digits, '-' or '_', not \"../menu\""},
        BadLine{"screenshot", "usage: screenshot NAME"},
        BadLine{"consent region mars", "expected eea or other, found \"mars\""},
        BadLine{"consent answer",
                "usage: consent region eea|other | answer accept|refuse | fail update|form | "
                "open policy"},
        BadLine{"consent open door", "expected policy, found \"door\""},
        BadLine{"consent close policy", "expected region, answer, fail or open, found \"close\""},
        BadLine{"analytics status Fine",
                "unknown dependency status \"Fine\" (Available, UnavailableDisabled, "
                "UnavailableInvalid, UnavailableMissing, UnavailablePermission, "
                "UnavailableUpdating, UnavailableUpdateRequired, UnavailableOther)"},
        BadLine{"expect consent maybe",
                "expected unknown, not_required, required or obtained, found \"maybe\""}));

TEST(ScriptParse, CommentsAndQuotes) {
    snow::ComponentTypes types;
    register_all_types(types);
    auto build = snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
    auto s = parse_script(
        "expect text a/b \"say \\\"hi\\\" # not a comment\"  # a comment\n\n"
        "set Text.text \"#1\"\n",
        "t.scn", types, build);
    ASSERT_EQ(s.commands.size(), 2u);
    EXPECT_EQ(s.commands[0].args[1], "say \"hi\" # not a comment");
    EXPECT_EQ(s.commands[0].line, 1);
    EXPECT_EQ(s.commands[1].value, "#1");
    EXPECT_EQ(s.commands[1].line, 3);
}

TEST(ScriptParse, WaitUntilTakesAnyExpectation) {
    snow::ComponentTypes types;
    register_all_types(types);
    auto build = snow::BuildSettings::load(std::filesystem::path(SNOWHAUL_DATA_DIR) / "build.json");
    // The double space after 120, the double space inside the quotes and the comment at the end
    // are there on purpose: the first and the last must vanish from the parsed condition, while
    // the one inside the quotes must stay.
    auto s = parse_script(
        "wait-until 120  text lvltext \"Hi  there\"   # soon\n"
        "wait-until 30 speed-below 1\n",
        "t.scn", types, build);
    ASSERT_EQ(s.commands.size(), 2u);
    const ScriptCommand& text = s.commands[0];
    EXPECT_EQ(text.verb, "wait-until");
    EXPECT_EQ(text.within, 120);
    EXPECT_EQ(text.what, "text");
    EXPECT_EQ(text.args, (std::vector<std::string>{"lvltext", "Hi  there"}));
    // `condition` keeps the words as the script wrote them, quotes included, while `args` holds
    // the text without its quotes. The written form is what a timed out wait repeats, as in
    // "expected scene GamePlaySnow within 2 s".
    EXPECT_EQ(text.condition, "text lvltext \"Hi  there\"");
    EXPECT_EQ(s.commands[1].what, "speed-below");
    // `number` is the condition's own figure, the 1 km/h, and `within` is the time limit. Mixing
    // them up would still parse, so both are checked.
    EXPECT_EQ(s.commands[1].number, 1);
    EXPECT_EQ(s.commands[1].within, 30);
}

// The code spans (`...`) in the first cell of each row of the table under `heading` in
// docs/scenarios.md; a cell's `\|` is a | of the span.
std::vector<std::vector<std::string>> first_cells(const std::string& heading) {
    // The docs directory is looked up beside the game data directory. If the file cannot be opened
    // there are no rows, and the comparison with the parser's tables fails rather than passing on
    // nothing.
    std::ifstream in(std::filesystem::path(SNOWHAUL_DATA_DIR).parent_path() / "docs" /
                     "scenarios.md");
    std::vector<std::vector<std::string>> rows;
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        // Each "## " line switches the section on or off, so reading stops counting at the next
        // heading of that level. A "### " line does not match, since its third character is not a
        // space, and so a subsection stays within its section.
        if (line.starts_with("## ")) in_section = line == heading;
        // Only rows whose first cell opens with a code span count, which leaves out the table's
        // header and its dashed separator.
        if (!in_section || !line.starts_with("| `")) continue;
        std::vector<std::string> spans;
        bool code = false;
        // The scan starts after the row's leading | and ends at the first | outside a span, the
        // end of the first cell. Inside a span a | does not end it.
        for (std::size_t i = 1; i < line.size() && (code || line[i] != '|'); ++i) {
            if (line[i] == '`') {
                code = !code;
                if (code) spans.emplace_back();
            } else if (code && !(line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|')) {
                // The backslash of an escaped pipe is passed over, and the | after it is added on
                // the next turn: a span written `on\|off` comes out as on|off. Other backslashes
                // are kept.
                spans.back() += line[i];
            }
        }
        rows.push_back(spans);
    }
    return rows;
}

// Words are counted from 0. Past the last word the extraction fails and leaves `w` as it was, so
// the last word comes back: nth_word("quit", 1) is "quit". An empty string gives an empty word.
std::string nth_word(const std::string& s, std::size_t n) {
    std::istringstream words(s);
    std::string w;
    for (std::size_t i = 0; i <= n; ++i)
        words >> w;
    return w;
}

// The parser's tables are the language: the docs' tables must name the same words, no more.
// `expect` has a table of its own.
TEST(ScriptLanguage, TheDocsListEveryCommandAndExpectation) {
    std::set<std::string> commands, expectations;
    for (auto& spans : first_cells("## Commands"))
        for (auto& span : spans)
            commands.insert(nth_word(span, 0));
    for (auto& spans : first_cells("## Expectations")) {
        for (auto& span : spans) {
            // The spans of this table begin with the command itself, as in `expect near OBJECT
            // METRES`: word 0 puts "expect" among the commands, and word 1 is the expectation.
            // Without the first insert "expect" would be missing from the commands, as it has no
            // row in their table.
            commands.insert(nth_word(span, 0));
            expectations.insert(nth_word(span, 1));
        }
    }
    std::set<std::string> verbs, conditions;
    for (std::string_view v : script_verbs())
        verbs.emplace(v);
    for (std::string_view w : script_expectations())
        conditions.emplace(w);
    // Comparing sets catches a difference in both directions, a word the docs lack and a word the
    // parser lacks. Order and repeats do not matter, so a command may fill several rows, one for
    // each of its forms.
    EXPECT_EQ(commands, verbs) << "docs/scenarios.md's commands table";
    EXPECT_EQ(expectations, conditions) << "docs/scenarios.md's expectations table";
}

using test::run_game;

// Runs the real game in a directory of its own. gtest builds the fixture anew for each test, so
// saved data, locks and traces do not pass from one test to the next; two runs within one test do
// share them unless the test names another data directory.
class GameBinary : public ::testing::Test {
  protected:
    test::TempDir dir;
    // Each call overwrites the same s.scn, so an earlier script is gone once the next is written,
    // and error messages name s.scn throughout. The temporary stream is closed at the end of its
    // statement, so the file is complete before its path is returned.
    std::string script(const std::string& text) {
        auto p = dir.path() / "s.scn";
        std::ofstream(p) << text;
        return p.string();
    }
    // Only a path: the fixture does not create the directory. Tests that must show the game did
    // not start rely on this, by checking that the path still does not exist.
    std::string data() const { return (dir.path() / "data").string(); }
    std::string trace() const { return (dir.path() / "trace.jsonl").string(); }
};

// The first two lines are good and the third is not. Exit code 2 with neither a data directory nor
// a trace shows that the whole script is parsed before its first command runs.
TEST_F(GameBinary, ABadScriptRunsNothing) {
    auto r = run_game({"--headless", "--script", script("wait 1\nexpect scene splash\nfly away\n"),
                       "--data-dir", data(), "--trace", trace()},
                      dir.path());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("s.scn:3: unknown command \"fly\""), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(data())) << "the game did not start";
    EXPECT_FALSE(std::filesystem::exists(trace()));
}

TEST_F(GameBinary, AFailedExpectationExitsOneWithTheTraceSoFar) {
    auto r = run_game({"--headless", "--script",
                       script("expect scene splash\nwait 1\nexpect scene mainscen7\nwait 5\n"),
                       "--data-dir", data(), "--trace", trace()},
                      dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("s.scn:3: expected scene \"mainscen7\", found \"splash\""),
              std::string::npos)
        << r.err;
    std::ifstream in(trace());
    std::string first;
    std::getline(in, first);
    EXPECT_NE(first.find("\"ev\":\"load\""), std::string::npos) << first;
}

TEST_F(GameBinary, APassingScriptExitsZero) {
    // 4.1 s is just enough: the menu opens at 4 s plus two frames, about 4.033 s. A longer splash
    // would make this script fail.
    auto r = run_game({"--headless", "--script", script("wait 4.1\nexpect scene mainscen7\n"),
                       "--data-dir", data()},
                      dir.path());
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(GameBinary, TheTraceShowsTheSplashOpeningTheMenuAfterFourSeconds) {
    auto splash = std::filesystem::path(SNOWHAUL_DATA_DIR).parent_path() / "tests" / "scenarios" /
                  "splash.scn";
    auto r = run_game(
        {"--headless", "--script", splash.string(), "--data-dir", data(), "--trace", trace()},
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(trace());
    std::vector<nlohmann::json> scenes;
    std::optional<nlohmann::json> request;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["ev"] == "scene") scenes.push_back(j);
        // The load of the splash is an event of the same kind, so the name picks out the request
        // for the menu.
        if (j["ev"] == "load" && j["name"] == "mainscen7") request = j;
    }
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0]["name"], "splash");
    EXPECT_EQ(scenes[1]["name"], "mainscen7");
    EXPECT_EQ(scenes[1]["index"], 1);
    ASSERT_TRUE(request);
    // The wait starts with the first frame (1/60 s) and the load lands one frame later.
    EXPECT_NEAR((*request)["t"].get<double>(), 4.0 + 1.0 / 60, 1e-6);
    // The request falls at 4 + 1/60, about 4.0167 s, and the scene is there one frame later, at
    // about 4.0333 s. The tolerance is far smaller than a frame, so a slip of one frame fails.
    EXPECT_NEAR(scenes[1]["u"].get<double>(), 4.0 + 2.0 / 60, 1e-6);
}

TEST_F(GameBinary, WaitUntilReturnsWithTheFrameTheConditionHolds) {
    auto r = run_game(
        {"--headless", "--script", script("wait-until 10 scene mainscen7\napp background\n"),
         "--data-dir", data(), "--trace", trace()},
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(trace());
    std::optional<double> scene, app;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["ev"] == "scene" && j["name"] == "mainscen7") scene = j["u"].get<double>();
        if (j["ev"] == "app") app = j["u"].get<double>();
    }
    ASSERT_TRUE(scene && app);
    EXPECT_NEAR(*scene, 4.0 + 2.0 / 60, 1e-6);
    // `app background` runs straight after the wait, with no frame between them, so both events
    // carry the same clock reading and can be compared exactly.
    EXPECT_EQ(*app, *scene);
}

TEST_F(GameBinary, WaitUntilFailsWithTheConditionAndWhatItFound) {
    struct Case {
        const char* text;
        const char* message;
    };
    // In the first case the time is up at 1 + 2 = 3 s, before the menu opens at about 4 s. In the
    // second the 10 s would be ample if frames ran. The message repeats the condition and the
    // limit and says what was there instead.
    for (const auto& c :
         {Case{"wait 1\nwait-until 2 scene GamePlaySnow\n",
               "s.scn:2: expected scene GamePlaySnow within 2 s, found \"splash\""},
          // In the background the clock runs on but no frame reaches the game.
          Case{"app background\nwait-until 10 scene mainscen7\n",
               "s.scn:2: expected scene mainscen7 within 10 s, found \"splash\""},
          // What is not there yet is only "not yet", until the time is up.
          Case{"wait-until 0.5 active truckplayer.btnpanl\n",
               "s.scn:1: expected active truckplayer.btnpanl within 0.5 s, found no live "
               "truckplayer"}}) {
        auto r =
            run_game({"--headless", "--script", script(c.text), "--data-dir", data()}, dir.path());
        EXPECT_EQ(r.code, 1) << c.text;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A TYPE.FIELD name is found once per command: the next command sees a field `set` pointed
// elsewhere, and a command that spans a scene load finds the new scene's object.
TEST_F(GameBinary, ATypeFieldNameFollowsSetAndASceneLoad) {
    auto r = run_game({"--headless", "--script",
                       // Level 2 opens on its objective panel.
                       script("level 1\nload GamePlaySnow\nframes 2\n"
                              "expect inactive truckplayer.btnpanl\n"
                              "set truckplayer.btnpanl \"objectpnl\"\n"
                              "expect active truckplayer.btnpanl\n"
                              "call gammanger7.restart\n"
                              "wait-until 1 inactive truckplayer.btnpanl\n"
                              "expect active objectpnl\n"
                              "set truckplayer.btnpanl null\n"
                              "expect active truckplayer.btnpanl\n"),
                       "--data-dir", data()},
                      dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("s.scn:11: truckplayer.btnpanl refers to nothing"), std::string::npos)
        << r.err;
}

TEST_F(GameBinary, NearMeasuresFromTheTruckAlongTheGround) {
    auto r = run_game({"--headless", "--script",
                       // The waypoints lie at height 0, the truck on the ground above.
                       script("level 0\nload GamePlaySnow\nframes 2\nexpect near route_0_wp0 0.5\n"
                              "expect near grenparking_0 50\n"),
                       "--data-dir", data()},
                      dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("s.scn:5: expected the truck within 50 m of Levels/level_0/grenparking_0, "
                         "found "),
              std::string::npos)
        << r.err;
}

TEST_F(GameBinary, TheAutopilotStartsTheLevelAndLetsGoWhenOff) {
    // Level 2 has no intro: the objective panel shows at once.
    auto r = run_game({"--headless", "--script",
                       script("level 1\nload GamePlaySnow\nautopilot on\n"
                              "wait-until 2 active gameplybtn\nwait-until 15 speed-above 25\n"
                              "autopilot off\ndrive 0 0 1\nwait 5\nexpect speed-below 1\n"),
                       "--data-dir", data(), "--trace", trace()},
                      dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream in(trace());
    std::vector<std::string> clicks;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["ev"] == "click") clicks.push_back(j["obj"]);
    }
    // The list must match whole and in order: the autopilot presses OK on the objective panel,
    // then the start button, and nothing else during the run.
    EXPECT_EQ(clicks, (std::vector<std::string>{"Canvas/objectpnl/ok_button", "Canvas/startbtn"}));
}

TEST_F(GameBinary, TheRunnerAsksTheAdNetwork) {
    auto r = run_game({"--headless", "--script",
                       script("ads fill interstitial 0\nads latency 0.2\nads autoclose 0\n"
                              "ads fail-next rewarded\nads close\nwait 1\n"
                              "expect ad-showing interstitial\n"),
                       "--data-dir", data(), "--device-ram", "1024"},
                      dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("s.scn:7: expected a full-screen interstitial ad on screen, found no "
                         "full-screen ad"),
              std::string::npos)
        << r.err;
}

// A session as the game binary makes it, with the game asking for an interstitial that it
// shows once loaded: the ad covers the game, which stands still until the runner closes it.
TEST(RunnerAds, AFullScreenAdSendsTheGameToTheBackgroundUntilItCloses) {
    test::TempDir dir;
    SessionOptions options;
    options.game_data = std::filesystem::path(SNOWHAUL_DATA_DIR);
    options.data_dir = dir.path() / "data";
    options.trace = (dir.path() / "trace.jsonl").string();
    options.log_to_stderr = false;
    std::string error;
    int code = 0;
    auto session = Session::open(options, &error, &code);
    ASSERT_TRUE(session) << error;
    std::unique_ptr<snow::ads::InterstitialAd> ad;
    std::vector<std::string> heard;  // what reached the game, with its frame number
    auto& engine = session->engine();
    // Each event is stored with the frame it came in, as in "loaded 12", so the checks below can
    // compare frames and not only the order.
    auto note = [&](const char* what) {
        heard.push_back(std::string(what) + " " + std::to_string(engine.time().frame_count));
    };
    session->consent().set_update_latency(0);
    session->consent().request_info_update({}, [](auto) {});  // outside the EEA: ads allowed
    // A failed load hands over an empty ad. The callback then returns with nothing noted, and the
    // count of three below fails. The ad is moved into the outer variable because it has to
    // outlive the callback.
    session->ads().load_interstitial("ca-app-pub-0000000000000000/0000000005", {},
                                     [&](auto loaded, const std::optional<snow::ads::Error>&) {
                                         ad = std::move(loaded);
                                         if (!ad) return;
                                         // Both handlers are set before show(), so neither event
                                         // can come before there is something to note it.
                                         ad->on_impression = [&] { note("impression"); };
                                         ad->on_closed = [&] { note("closed"); };
                                         note("loaded");
                                         ad->show();
                                     });
    // With autoclose at 0 the ad stays open until `ads close`: it is still showing after the 5 s
    // wait. The last `frames 1` gives the game the one frame in which it hears of the impression
    // and the close.
    auto script = parse_script(
        "ads autoclose 0\n"
        "wait-until 2 ad-showing interstitial\n"
        "wait 5\n"
        "expect ad-showing interstitial\n"
        "ads close\n"
        "frames 1\n",
        "s.scn", session->types(), session->engine().build());
    RunResult r = run_script(*session, script, 60);
    EXPECT_EQ(r.exit_code, 0) << r.failure;
    EXPECT_FALSE(engine.in_background());
    // The checks below index the three entries, so the test stops here if one is missing or an
    // extra one came.
    ASSERT_EQ(heard.size(), 3u);
    // Loaded at frame L; the impression waits for the game to come back, in the frame after
    // the close, together with the close.
    auto frame_of = [](const std::string& s) { return std::stoi(s.substr(s.find(' ') + 1)); };
    EXPECT_EQ(heard[1].substr(0, 10), "impression");
    EXPECT_EQ(frame_of(heard[1]), frame_of(heard[2]));
    // It opens six frame slots (0.1 s) after the show: five frames run first, none while it
    // covers the game, and the next sees the close.
    EXPECT_EQ(frame_of(heard[2]), frame_of(heard[0]) + 6);
    // The session is ended before its trace is read, so that nothing of the trace is still
    // unwritten. `heard` has been checked by now, and `engine`, a reference into the session, must
    // not be used after this.
    session.reset();
    std::ifstream in(options.trace);
    std::vector<std::pair<std::string, double>> app;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["ev"] == "app") app.emplace_back(j["value"], j["u"].get<double>());
    }
    ASSERT_EQ(app.size(), 2u);
    EXPECT_EQ(app[0].first, "background");
    EXPECT_EQ(app[1].first, "foreground");
    // Covered from the slot it opened in until `ads close`, after the `wait 5`.
    EXPECT_NEAR(app[1].second - app[0].second, 5.0, 1e-6);
}

// The script parses, since `screenshot menu` is a valid command, and the refusal comes when it is
// run: exit code 1 with the line number, not 2.
TEST_F(GameBinary, AHeadlessScreenshotFailsClearly) {
    auto r = run_game(
        {"--headless", "--script", script("wait 0.1\nscreenshot menu\n"), "--data-dir", data()},
        dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("s.scn:2: screenshot needs the window: run without --headless"),
              std::string::npos)
        << r.err;
}

// The trace has what the screen shows: the UI elements a player uses or reads, in reference
// pixels, less what an opaque panel covers, and the banners with their anchors.
TEST_F(GameBinary, TheTraceHasTheScreensRectanglesAndBanners) {
    // The wait for the banner and the further 0.1 s let the menu settle in the trace before the
    // press. The 0.5 s after it leave time for the loading panel to be recorded, while it is still
    // the last thing shown.
    auto r = run_game(
        {"--headless", "--script",
         script("wait-until 6 scene mainscen7\nwait-until 2 banner bannerViewTopRight on-screen\n"
                "wait 0.1\nclick play_button\nwait 0.5\n"),
         "--data-dir", data(), "--trace", trace()},
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<nlohmann::json> uis, screens;
    std::ifstream in(trace());
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["ev"] == "ui") uis.push_back(j);
        if (j["ev"] == "ad_screen") screens.push_back(j);
    }
    ASSERT_GE(uis.size(), 2u);
    // `items` is JSON text inside a JSON string, so it is parsed a second time. Each item is a
    // kind, a path and four numbers; kind and path joined by a space make the key, as in "button
    // Canvas/menupnl/play_button".
    auto items_of = [](const nlohmann::json& ui) {
        std::map<std::string, std::vector<double>> out;
        for (auto& it : nlohmann::json::parse(ui["items"].get<std::string>()))
            out[it[0].get<std::string>() + " " + it[1].get<std::string>()] = {it[2], it[3], it[4],
                                                                              it[5]};
        return out;
    };
    // The menu before the press: its buttons and the coin counter, where the scene puts them.
    const nlohmann::json* menu = nullptr;
    // The loop runs to the end, so the last record that has the play button is used, the one
    // closest to the press. The pointer stays good because `uis` does not change after this.
    for (auto& u : uis)
        if (u["scene"] == "mainscen7" && items_of(u).contains("button Canvas/menupnl/play_button"))
            menu = &u;
    ASSERT_TRUE(menu);
    auto items = items_of(*menu);
    EXPECT_EQ((*menu)["ref_w"], 1920);
    ASSERT_TRUE(items.contains("text Canvas/coins_panel/COINS"));
    // Left, bottom, right and top edges, worked out from the centre: 0.5 of 1920 is 960, less and
    // plus half of 460 gives 730 and 1190; 0.36 of 1080 is 388.8, less and plus half of 110 gives
    // 333.8 and 443.8.
    const std::vector<double> play{730, 333.8, 1190, 443.8};  // rect(0.5, 0.36, 460, 110)
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(items["button Canvas/menupnl/play_button"].at(i), play[i], 0.051);
    // After the press the loading panel covers the menu: only its own text is on screen.
    auto last = items_of(uis.back());
    EXPECT_EQ(last.size(), 1u);
    EXPECT_TRUE(last.contains("text Canvas/lodpanl1/lodpanl1_text"));
    // The menu's two banners, at their anchors.
    auto banners = nlohmann::json::parse(screens.back()["banners"].get<std::string>());
    // Position and size are joined and put in a set, so the order in which the trace lists the
    // banners does not matter.
    std::set<std::string> where;
    for (auto& b : banners)
        where.insert(b["pos"].get<std::string>() + " " + b["size"].get<std::string>());
    EXPECT_EQ(where, (std::set<std::string>{"top_left standard", "top_right standard"}));
}

// The consent form is modal: while it is open (the menu opens behind it at 4 s) the game takes
// no press; once answered, it does.
TEST_F(GameBinary, TheOpenConsentFormTakesEveryPress) {
    const std::string lead = "consent region eea\nwait-until 6 scene mainscen7\n";
    auto r = run_game(
        {"--headless", "--script", script(lead + "click play_button\n"), "--data-dir", data()},
        dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(
        r.err.find("s.scn:3: cannot click Canvas/menupnl/play_button: the consent form is open"),
        std::string::npos)
        << r.err;
    // The second run gets a data directory of its own, so nothing the first run saved can affect
    // whether the form opens. The only difference left is the answer given before the click.
    r = run_game(
        {"--headless", "--script", script(lead + "consent answer accept\nclick play_button\n"),
         "--data-dir", data() + "2"},
        dir.path());
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(GameBinary, ASecondGameOnTheSameDataDirectoryIsRefused) {
    std::string why;
    // The test process itself holds the lock and plays the part of the first game. `lock` must
    // live until the run below has ended, as letting it go earlier would let the game start. Code
    // 3 tells this case from a refused script, 2, and a failed one, 1.
    auto lock = snow::DataDirLock::acquire(data(), &why);
    ASSERT_TRUE(lock) << why;
    auto r =
        run_game({"--headless", "--script", script("wait 1\n"), "--data-dir", data()}, dir.path());
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("another Snowhaul is already running"), std::string::npos) << r.err;
}

TEST_F(GameBinary, ATraceWhoseReaderGoesAwayStopsAndTheGameSavesAndEnds) {
    // A Music value set in the menu, after far more trace than the reader takes.
    auto r = test::run_game_into_short_reader(
        {"--headless", "--script",
         script("wait-until 6 scene mainscen7\nclick settings_button\nslide music_slider 0.25\n"
                "frames 2\n"),
         "--data-dir", data(), "--trace", "-"},
        dir.path(), 100);
    ASSERT_EQ(r.code, 0) << r.err;
    // Counts how often the tag occurs in stderr. Exactly one is allowed: the first failed write
    // reports the error and ends tracing, where a message for each later record would flood the
    // log.
    std::size_t lines = 0;
    for (auto at = r.err.find("[trace] "); at != std::string::npos;
         at = r.err.find("[trace] ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << r.err;
    EXPECT_NE(r.err.find("[error] [trace] cannot write the trace to stdout (Broken pipe): tracing "
                         "stopped, the game plays on"),
              std::string::npos)
        << r.err;
    // A second run on the same data directory reads the setting back. It finds 0.25 only if the
    // first run, having lost its trace, still went on to the slider and saved on its way out.
    auto saved = run_game({"--headless", "--script",
                           script("wait-until 6 scene mainscen7\nexpect pref Music float 0.25\n"),
                           "--data-dir", data()},
                          dir.path());
    EXPECT_EQ(saved.code, 0) << saved.err;
}

// A script is parsed whole before it runs, so its size is bounded: one line past it, and
// nothing runs; one at the bound is parsed to its end.
TEST_F(GameBinary, AScriptPastTheSizeLimitIsRefusedUnread) {
    // Builds a script of exactly `bytes` bytes that ends in `last`. Lines of 7 bytes fill it as
    // far as they fit, and a comment line takes up the rest. That line needs at least its newline,
    // so `bytes` less the length of `last` must not be a multiple of 7.
    auto of_size = [](std::size_t bytes, const std::string& last) {
        std::string text;
        while (text.size() + 7 + last.size() <= bytes)
            text += "wait 0\n";
        text += std::string(bytes - text.size() - last.size() - 1, '#') + "\n" + last;
        return text;
    };
    // One byte over the limit: 149796 lines of 7 bytes make 1048572, and four # and a newline
    // bring it to 1048577. All its lines are valid, so only the size can be the reason for the
    // refusal.
    auto over = run_game(
        {"--headless", "--script", script(of_size(max_script_bytes + 1, "")), "--data-dir", data()},
        dir.path());
    EXPECT_EQ(over.code, 2);
    EXPECT_NE(over.err.find("the script " + (dir.path() / "s.scn").string() +
                            " is 1048577 bytes, over the 1048576 bytes (1 MiB) a script may have"),
              std::string::npos)
        << over.err;
    EXPECT_FALSE(std::filesystem::exists(data())) << "the game did not start";

    // Exactly at the limit, with the mistake on the very last line: an error that names that line
    // shows the script was read and parsed to its end.
    const std::string text = of_size(max_script_bytes, "fly away\n");
    ASSERT_EQ(text.size(), max_script_bytes);
    auto at = run_game({"--headless", "--script", script(text), "--data-dir", data()}, dir.path());
    EXPECT_EQ(at.code, 2);
    // The text ends in a newline, so the number of newlines is the number of the last line: 149795
    // waits, one filler line and the bad one make 149797.
    const auto last_line = std::count(text.begin(), text.end(), '\n');
    EXPECT_NE(at.err.find("s.scn:" + std::to_string(last_line) + ": unknown command \"fly\""),
              std::string::npos)
        << at.err;
}

// A script may come through a pipe, as `--script <(...)` hands it over: read whole, to the
// same bound as a file, before anything runs. A pipe that nothing is written to is refused at
// once, never waited on; what is neither a file nor a pipe is refused with the reason.
TEST_F(GameBinary, AScriptThroughAPipeIsReadWhole) {
    // The game run by a shell with its script through `<(COMMAND)`.
    auto through_pipe = [&](const std::string& command) {
        // Bash is needed for `<(...)`, which plain sh need not have. After -c the next two
        // arguments become $0 and $1, the game and its data directory, and `exec` puts the game in
        // the shell's place, so the exit code is the game's own. `command` is pasted in as shell
        // text, so paths in it need their own quotes.
        return test::run_binary(
            "/bin/bash",
            {"-c", "exec \"$0\" --headless --script <(" + command + ") --data-dir \"$1\"",
             SNOWHAUL_GAME_BINARY, data()},
            dir.path());
    };
    const std::string file = script("wait 1\nexpect scene splash\n");
    auto r = through_pipe("cat '" + file + "'");
    EXPECT_EQ(r.code, 0) << r.err;

    // Rewrites the file that `file` already names, so the returned path is not needed.
    script("wait 1\nfly away\n");
    r = through_pipe("cat '" + file + "'");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(":2: unknown command \"fly\""), std::string::npos) << r.err;
    // The error names the script by the path the shell handed over, a /dev/fd/ entry, and not by
    // the file that `cat` read.
    EXPECT_NE(r.err.find("/dev/fd/"), std::string::npos) << r.err;

    // One comment of 1048577 # characters, valid but for its length. The message says only that it
    // is over the limit, without the size that the message for a file gives.
    r = through_pipe("head -c 1048577 /dev/zero | tr '\\0' '#'");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(" is over the 1048576 bytes (1 MiB) a script may have"), std::string::npos)
        << r.err;

    // `true` ends without writing, so the pipe is closed and empty. That is refused rather than
    // taken as a script with no commands.
    r = through_pipe("true");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(": nothing came through the pipe"), std::string::npos) << r.err;

    const auto fifo = dir.path() / "f.scn";
    // Nobody opens the other end of this FIFO, so an ordinary blocking open for reading would
    // hang. The game must give the same answer as for the empty pipe above.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string script;
        std::string says;
    };
    // The directory and /dev/zero are turned down for what they are. /dev/zero never ends, so
    // trying to read it whole would not finish.
    for (const auto& c : {Case{fifo.string(), "nothing came through the pipe"},
                          Case{dir.path().string(), "neither a regular file nor a pipe"},
                          Case{"/dev/zero", "neither a regular file nor a pipe"}}) {
        SCOPED_TRACE(c.script);
        auto refused = run_game({"--headless", "--script", c.script, "--data-dir", data()},
                                dir.path(), SNOWHAUL_GAME_BINARY, 20);
        EXPECT_EQ(refused.code, 2) << refused.err;
        EXPECT_NE(refused.err.find("cannot read the script " + c.script + ": " + c.says),
                  std::string::npos)
            << refused.err;
    }
}

// A trace may go into a pipe, but the game does not wait for a reader to come.
TEST_F(GameBinary, ATraceIntoAPipeWithoutAReaderIsRefused) {
    const auto fifo = dir.path() / "trace.fifo";
    // An ordinary open for writing waits until a reader comes, so the game has to notice that
    // there is none and give up with exit code 2.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto r = run_game({"--headless", "--script", script("wait 1\n"), "--data-dir", data(),
                       "--trace", fifo.string()},
                      dir.path(), SNOWHAUL_GAME_BINARY, 20);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(
        r.err.find("cannot write the trace file " + fifo.string() + ": a pipe with no reader"),
        std::string::npos)
        << r.err;

    // Into a pipe with a reader the whole trace arrives.
    auto piped = test::run_binary(
        "/bin/bash",
        {"-c",
         std::string("\"$0\" --headless --script \"$1\" --data-dir \"$2\" --trace /dev/stdout "
                     "| grep -c '\"ev\":\"scene\"'"),
         SNOWHAUL_GAME_BINARY, script("wait 1\nexpect scene splash\n"), data()},
        dir.path());
    // A pipeline's exit code is that of its last command, so this 0 is grep's, for at least one
    // match, and not the game's. The count of 1 is the splash, the only scene opened within a
    // second.
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, "1\n") << piped.err;
    EXPECT_EQ(piped.err.find("[trace]"), std::string::npos) << piped.err;
}

TEST_F(GameBinary, BadFlagsAreNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The arguments go to the game just as listed. Some rows have neither --headless nor --script,
    // so they count on the refusal coming before the game starts.
    for (const auto& c :
         {Case{{"--fast"}, "unknown option \"--fast\""},
          Case{{"--fps", "0"}, "--fps takes a number from 1 to 1000"},
          Case{{"--script"}, "--script needs a value"},
          Case{{"--device-ram"}, "--device-ram needs a value"},
          Case{{"--screenshot-dir"}, "--screenshot-dir needs a value"},
          Case{{"--device-ram", "0"},
               "--device-ram takes a whole number of megabytes above 0, not \"0\""},
          Case{{"--device-ram", "1.5"},
               "--device-ram takes a whole number of megabytes above 0, not \"1.5\""},
          Case{{"--device-ram", "99999999999"},
               "--device-ram takes a whole number of megabytes above 0"},
          Case{{"--headless", "--script", "/nonexistent/s.scn"},
               "cannot read the script /nonexistent/s.scn"},
          Case{{"--headless", "--data-dir", data(), "--trace", "/nonexistent/x"},
               "cannot write the trace file /nonexistent/x: No such file or "
               "directory"},
          Case{{"--headless", "--data-dir", data(), "--trace", "/"},
               "cannot write the trace file /: Is a directory"}}) {
        auto r = run_game(c.args, dir.path());
        EXPECT_EQ(r.code, 2) << c.message;
        // A search and not an equality, so a row may give only the start of a message, as the one
        // for 99999999999 does. The last two rows include the system's own reason, which differs
        // between a missing folder and a path that is a directory.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
