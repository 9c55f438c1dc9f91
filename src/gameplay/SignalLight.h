// A police post's traffic light: red (`stop`) until the post's barrier opens, then green
// (`go`). It reads the barrier only: open once the Animation on `barrier` has been enabled (the
// mission's barrier sequence does that as it lets the truck go).
//
// Scene form: {"type": "SignalLight", "barrier": "park", "stop": "park_light_red",
//   "go": "park_light_green"}
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/animation.h"

class SignalLight : public snow::Component {
  public:
    static constexpr const char* type_name = "SignalLight";
    static void describe(snow::Schema<SignalLight>& s);

    snow::ObjectRef barrier;
    snow::ObjectRef stop;
    snow::ObjectRef go;

    // After the mission's sequences, so it turns in the frame the barrier opens.
    void late_update() override;

  private:
    snow::ObjectRef anim_of_;
    snow::Ref<snow::Animation> anim_;
};
