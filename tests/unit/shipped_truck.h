// The gameplay scene's truck and its camera, as the generator made them (the mission and run
// components and the models left out), standing on the ground the test gives, facing +Z: for
// tests of the shipped tunables without the whole level.
#pragma once

#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace test {

// `ground`: the test's own objects (a JSON array as text), the ground among them; the truck
// stands at `start`.
inline std::string shipped_truck_scene(const std::string& ground, const nlohmann::json& start) {
    using nlohmann::json;
    std::ifstream in(std::string(SNOWHAUL_DATA_DIR) + "/scenes/GamePlaySnow.json");
    json scene = json::parse(in);
    json objects = json::parse(ground);
    objects.push_back(json::parse(R"({"name": "gameplybtn"})"));
    objects.push_back(json::parse(R"({"name": "pasuepnl", "active": false})"));
    std::set<std::string> truck{"Truck"};
    for (json& o : scene["objects"]) {
        const std::string id = o.value("id", o["name"].get<std::string>());
        if (!truck.count(id) && !truck.count(o.value("parent", "")) && id != "truck_camera")
            continue;
        truck.insert(id);
        json kept = json::array();
        for (json& c : o.value("components", json::array()))
            if (c["type"] != "truckplayer" && c["type"] != "Model" && c["type"] != "RunStats")
                kept.push_back(c);
        o["components"] = kept;
        if (id == "Truck") {
            o["position"] = start;
            o["rotation"] = {0, 0, 0};
        }
        objects.push_back(o);
    }
    return json{{"scene", "plain"}, {"objects", objects}}.dump();
}

}  // namespace test
