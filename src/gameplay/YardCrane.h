// The loading yard's crane at work: while the mission's loading runs on the truck (its
// sequence `load`), the jib swings round to the truck, the trolley runs out to it and the hook
// lowers a load onto its bed; when the loading ends (the cargo now on the truck) the load on the
// hook goes and the hook rises again. The crane shows only what the mission does: it neither
// holds nor lets go of the truck.
//
// Scene form: {"type": "YardCrane", "truck": "Truck", "jib": "yard_crane_jib",
//   "hook": "yard_crane_hook", "cable": "yard_crane_cable", "load": "yard_crane_load"}
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

class YardCrane : public snow::Component {
  public:
    static constexpr const char* type_name = "YardCrane";
    static void describe(snow::Schema<YardCrane>& s);

    snow::ObjectRef truck;
    snow::ObjectRef jib;         // turns about its object's up axis; a child of the crane
    snow::ObjectRef hook;        // a child of the jib: out along its +Z, down along -Y
    snow::ObjectRef cable;       // a child of the jib, scaled along Y to reach the hook
    snow::ObjectRef load;        // on the hook while the cargo goes on
    float swing_seconds = 1.2f;  // to turn the jib and run the trolley out
    float lower_seconds = 3.3f;  // from the start of the loading to the load on the bed
    float rise_seconds = 2.5f;
    float rest_reach = 10;  // the hook's place on the jib at rest (the jib's units)
    float rest_drop = -4;
    float min_reach = 3, max_reach = 10.4f;
    float bed_height = 2.4f;  // m above the truck's origin where the hook stops

    // Every frame, after the mission's sequences: follows the loading in the frame it starts
    // or ends.
    void late_update() override;

  private:
    void pose(float yaw, float reach, float drop);

    bool loading_ = false;
    double since_ = 0;  // when the loading began, or the rise
    float yaw_ = 0, reach_ = 10, drop_ = -4;
    float from_yaw_ = 0, from_reach_ = 10, from_drop_ = -4;
    bool posed_ = false;
};
