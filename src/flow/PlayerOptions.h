// The player's choices that last from one run to the next: the control scheme (wheel or arrow
// buttons), the truck camera's view and the minimap's orientation. When the scene starts it
// puts the saved choices back; every frame it saves a choice that changed (whichever button
// made it) and shows the selected control scheme's button as selected.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/scene/camera.h"
#include "platform/scene/minimap.h"
#include "platform/scene/ui.h"

class PlayerOptions : public snow::Component {
  public:
    static constexpr const char* type_name = "PlayerOptions";
    static void describe(snow::Schema<PlayerOptions>& s);

    // All optional.
    snow::Ref<snow::TruckCamera> camera;
    snow::Ref<snow::Minimap> minimap;
    snow::Ref<snow::Image> wheel_button;
    snow::Ref<snow::Image> buttons_button;
    snow::Ref<snow::Text> map_label;  // says what the map toggle does now
    // The palette's go-on and back colours (tools/scenegen.py, PALETTE).
    snow::Color selected_color{0.72f, 0.29f, 0.2f, 1};
    snow::Color normal_color{0.35f, 0.29f, 0.42f, 1};

    void start() override;
    void update() override;

    // Bound to the map button: north up, or turning with the truck.
    void ToggleMap();

  private:
    void show();
    std::int32_t scheme_seen_ = 0;
};
