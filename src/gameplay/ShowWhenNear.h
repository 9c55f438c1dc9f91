// Shows an object while the truck is near its own (the parking bay's markings lit as the truck
// comes to them): `show` is active while `truck` is within `reach` metres of this object,
// along the ground, and inactive otherwise.
//
// Scene form: {"type": "ShowWhenNear", "truck": "Truck", "show": "grenparking_0_lit", "reach": 40}
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"

class ShowWhenNear : public snow::Component {
  public:
    static constexpr const char* type_name = "ShowWhenNear";
    static void describe(snow::Schema<ShowWhenNear>& s);

    snow::ObjectRef truck;
    snow::ObjectRef show;
    float reach = 40;  // m

    void update() override;
};
