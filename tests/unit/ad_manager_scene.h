// What the ad manager's tests share: a scene that carries it, calling its operations by name,
// and reading its `ads` trace events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "support.h"

namespace test {

// A scene with the ad manager on object "Ads" and the given settings (members of its
// component's JSON).
inline std::string manager_scene(const std::string& name, const std::string& settings = "") {
    return scene_json(name, R"([{"name": "Ads", "components": [{"type": "AdsManager")" +
                                (settings.empty() ? "" : ", " + settings) + "}]}]");
}

// Runs a bound operation by its name, as a delayed call or a button would.
inline void call(AdsManager& ads, const std::string& op) {
    const snow::OpInfo* info = ads.type().op(op);
    ASSERT_NE(info, nullptr) << op;
    info->call(ads, 0);
}

// The `ads` trace events of one op, oldest first.
inline std::vector<nlohmann::json> ad_events(TestGame& game, const std::string& op) {
    std::vector<nlohmann::json> out;
    for (auto& e : game.events("ads"))
        if (e["op"] == op) out.push_back(e);
    return out;
}

}  // namespace test
