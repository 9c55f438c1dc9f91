// The level tiles' records: under each level's number, its medal and best time, read from the
// records (flow/records.h) each time the level panel shows. Only records of this game and
// scene data count, and only when their replay reads back as the record.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/ui.h"

class LevelTiles : public snow::Component {
  public:
    static constexpr const char* type_name = "LevelTiles";
    static void describe(snow::Schema<LevelTiles>& s);

    snow::ComponentList<snow::Text> tiles;  // one per level
    snow::ObjectList badges;                // optional: behind each, shown with a record
    // The gameplay scene whose records these are: its file's checksum is theirs.
    std::string scene = "GamePlaySnow";
    snow::Color gold_color{1.0f, 0.82f, 0.4f, 1}, silver_color{0.85f, 0.88f, 0.92f, 1},
        bronze_color{0.86f, 0.55f, 0.33f, 1}, plain_color{1, 1, 1, 1};

    // The panel shows: the tiles read the records again.
    void on_enable() override;
};
