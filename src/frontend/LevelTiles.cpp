/*
 * When the panel is enabled, the records book and the scene's checksum are loaded once, and then
 * each tile is filled from its level's best record. The tile's index is the level number and also
 * picks its badge. A record must match the game version and checksum, and its replay must decode
 * and agree with it, before anything is shown.
 */
#include "frontend/LevelTiles.h"

#include "flow/records.h"
#include "flow/replay_file.h"
#include "platform/core/checksum.h"
#include "platform/core/engine.h"
#include "platform/core/files.h"
#include "platform/core/prefs.h"
#include "platform/core/scene_data.h"
#include "platform/core/schema.h"

void LevelTiles::describe(snow::Schema<LevelTiles>& s) {
    s.field("tiles", &LevelTiles::tiles);
    s.field("badges", &LevelTiles::badges);
    s.field("scene", &LevelTiles::scene);
    s.field("gold_color", &LevelTiles::gold_color);
    s.field("silver_color", &LevelTiles::silver_color);
    s.field("bronze_color", &LevelTiles::bronze_color);
    s.field("plain_color", &LevelTiles::plain_color);
}

namespace {

// The checksum of the gameplay scene's file as the engine will load it.
std::uint64_t scene_checksum(const snow::Engine& engine, const std::string& scene) {
    const auto file = engine.build().scene_dir / (scene + ".json");
    const snow::FileText text = snow::read_regular_file(file, std::size_t{64} << 20);
    // A scene file that could not be read gives 0 in place of a checksum, and the record lookup
    // goes ahead with that.
    return text.state == snow::FileText::State::read ? snow::checksum64(text.text) : 0;
}

}  // namespace

void LevelTiles::on_enable() {
    const auto dir = engine().prefs().file().parent_path();
    const records::RecordsBook book = records::RecordsBook::load(dir, engine().log());
    const std::uint64_t checksum = scene_checksum(engine(), scene);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        snow::Text* t = tiles.items[i].get();
        if (!t) continue;
        const auto level = static_cast<int>(i);
        const records::LevelRecord* r = book.best(level, engine().game_version(), checksum);
        // A record counts while its replay is there and tells the same run.
        if (r) {
            std::string why;
            // A replay that fails to load or disagrees on level or steps drops the record; the
            // tile then stays blank rather than trying another one.
            const auto run = replay::load(dir / records::replay_dir / r->replay, &why);
            if (!run || run->level != level || run->result.steps != r->steps) r = nullptr;
        }
        // There may be fewer badges than tiles. The badge is set in both cases, so one left on
        // from an earlier showing is turned off.
        if (i < badges.size())
            if (snow::GameObject* b = badges.items[i].get()) b->set_active(r != nullptr);
        if (!r) {
            t->set_text("");
            continue;
        }
        const char* medal = records::medal_label(r->medal);
        t->color = r->medal == records::Medal::gold     ? gold_color
                   : r->medal == records::Medal::silver ? silver_color
                   : r->medal == records::Medal::bronze ? bronze_color
                                                        : plain_color;
        // An empty medal label adds no gap, so the time then stands alone.
        t->set_text(std::string(medal) + (*medal ? "  " : "") + records::clock_text(r->seconds));
    }
}
