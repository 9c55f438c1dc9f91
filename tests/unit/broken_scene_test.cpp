// A scene file that cannot be loaded ends the game: the game binary, next to a copy of the
// game's data with one scene broken, reports the file and the place in one line and exits with
// an error, in real-time play and in a scenario, for loads by name and in the background.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game_binary.h"
#include "temp_dir.h"

namespace {

// The game binary beside a copy of data/ (it reads its data next to itself).
class BrokenGame {
  public:
    BrokenGame() {
        std::filesystem::create_directories(game());
        std::filesystem::copy(SNOWHAUL_DATA_DIR, game() / "data",
                              std::filesystem::copy_options::recursive);
        std::error_code ec;
        std::filesystem::create_hard_link(SNOWHAUL_GAME_BINARY, binary(), ec);
        if (ec) std::filesystem::copy_file(SNOWHAUL_GAME_BINARY, binary());
    }
    // Names a component type the game does not have in the scene's file. False when the file
    // does not name `type`.
    bool break_scene(const std::string& scene, const std::string& type) {
        auto file = game() / "data" / "scenes" / (scene + ".json");
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        std::string s = text.str();
        const std::string from = "\"type\": \"" + type + "\"";
        auto at = s.find(from);
        if (at == std::string::npos) return false;
        s.replace(at, from.size(), "\"type\": \"" + type + "_gone\"");
        std::ofstream(file, std::ios::trunc) << s;
        return true;
    }
    // Real-time play without a script; a run still going after 20 s has not ended.
    test::Run run(std::vector<std::string> args, const std::string& script) {
        args.insert(args.begin(), {"--headless", "--data-dir", (dir.path() / "user").string()});
        if (!script.empty()) {
            std::ofstream(this->script()) << script;
            args.insert(args.end(), {"--script", this->script().string()});
        }
        return test::run_game(args, dir.path(), binary().string(), 20);
    }
    std::filesystem::path script() const { return dir.path() / "s.scn"; }

  private:
    std::filesystem::path game() const { return dir.path() / "game"; }
    std::filesystem::path binary() const { return game() / "snowhaul"; }
    test::TempDir dir;
};

struct BrokenCase {
    const char* what;
    const char* scene;  // the scene whose file is broken
    const char* type;   // the component type that its file names wrongly
    std::vector<std::string> args;
    const char* script;  // none: real-time play
    int code;
    const char* failure;  // the scenario's failure line, after "s.scn"
};

TEST(BrokenSceneFile, EndsTheGameWithOneLineNamingTheFileAndThePlace) {
    const std::string menu_to_level_1 =
        "wait-until 6 scene mainscen7\nclick play_button\nwait-until 8 active modepnl\n"
        "click career_button\nwait-until 8 active levlpnl\nclick level_button_1\n"
        "wait-until 8 scene GamePlaySnow\n";
    for (const BrokenCase& c : {
             BrokenCase{"the splash, played", "splash", "startscen", {}, nullptr, 5, nullptr},
             // The low-memory gate takes the consent fallback: the menu loads in the background.
             BrokenCase{"the menu in the background, played",
                        "mainscen7",
                        "mainscen7",
                        {"--device-ram", "1024"},
                        nullptr,
                        5,
                        nullptr},
             BrokenCase{"the splash, scripted", "splash", "startscen", {}, "wait 1\n", 1, ": "},
             BrokenCase{"the menu after the splash, scripted",
                        "mainscen7",
                        "mainscen7",
                        {},
                        "wait 5\nexpect scene mainscen7\n",
                        1,
                        ":1: "},
             BrokenCase{"the menu in the background, scripted",
                        "mainscen7",
                        "mainscen7",
                        {"--device-ram", "1024"},
                        "wait 1\n",
                        1,
                        ":1: "},
             BrokenCase{"the level from the menu's loading panel, scripted",
                        "GamePlaySnow",
                        "gammanger7",
                        {},
                        menu_to_level_1.c_str(),
                        1,
                        ":7: "},
         }) {
        SCOPED_TRACE(c.what);
        BrokenGame g;
        ASSERT_TRUE(g.break_scene(c.scene, c.type));
        auto r = g.run(c.args, c.script ? c.script : "");
        EXPECT_EQ(r.code, c.code) << r.err;
        const std::string place = std::string(c.scene) + ".json: /objects/";
        const std::string why = "unknown component type \"" + std::string(c.type) + "_gone\"";
        std::size_t lines = 0;
        std::istringstream err(r.err);
        for (std::string line; std::getline(err, line);) {
            if (!line.starts_with("[error] [scene] ")) continue;
            ++lines;
            EXPECT_NE(line.find(place), std::string::npos) << line;
            EXPECT_NE(line.find(why), std::string::npos) << line;
        }
        EXPECT_EQ(lines, 1u) << r.err;
        if (c.failure) {
            const std::string failure = g.script().string() + c.failure +
                                        "a scene failed to load: " + c.scene + ".json: /objects/";
            EXPECT_NE(r.err.find(failure), std::string::npos) << r.err;
        }
    }
}

}  // namespace
