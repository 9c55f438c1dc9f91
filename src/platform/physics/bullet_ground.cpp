// The terrains' heightfields: Bullet's heightfield shape reading a terrain's shared heights in
// place.
#include "platform/physics/bullet_world.h"

namespace snow::bullet {

std::shared_ptr<Ground> Grounds::for_terrain(Terrain& t) {
    const std::shared_ptr<const TerrainHeights>& heights = t.shared_heights();
    for (auto& g : grounds_)
        if (g->heights == heights) return g;
    while (grounds_.size() >= kept) {
        auto unused = std::find_if(grounds_.begin(), grounds_.end(),
                                   [](const auto& g) { return g.use_count() == 1; });
        if (unused == grounds_.end()) break;
        grounds_.erase(unused);
    }
    const int n = heights->resolution;
    float lo = heights->min;
    float hi = std::max(heights->max, lo + 0.01f);
    auto g = std::make_shared<Ground>();
    g->heights = heights;
    g->shape = std::make_unique<btHeightfieldTerrainShape>(n, n, heights->samples.data(), lo, hi, 1,
                                                           false);
    float cell = t.cell_size();
    g->shape->setLocalScaling(btVector3(cell, 1, cell));
    g->shape->buildAccelerator();
    grounds_.push_back(g);
    return g;
}

}  // namespace snow::bullet
