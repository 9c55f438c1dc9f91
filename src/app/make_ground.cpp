// make_ground GAME_DATA OUT: makes the ground of every terrain in the build's scenes, as the
// game makes it at a level's first load, into OUT/cache/ (a data directory's cache), for the
// game data to ship as its ground/ (Terrain::ship_heights_from). A fresh install then reads
// its first level's heights instead of making them. Run by the build (src/CMakeLists.txt).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "app/game_types.h"
#include "platform/core/engine.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_ground GAME_DATA OUT\n");
        return 2;
    }
    const std::filesystem::path game_data = argv[1], out = argv[2];
    try {
        snow::ComponentTypes types;
        register_all_types(types);
        const snow::BuildSettings build = snow::BuildSettings::load(game_data / "build.json");
        for (const std::string& scene : build.scenes)
            snow::prepare_components(
                *snow::load_scene_file(build.scene_dir / (scene + ".json"), types), out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_ground: %s\n", e.what());
        return 1;
    }
    return 0;
}
