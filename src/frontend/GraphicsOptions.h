// The settings' GRAPHICS page: each button steps one option of the preference store
// (platform/scene/options.h: the window, the 3D view's scale, shadows, falling snow,
// anti-aliasing, vsync, and whether the on-screen controls always show), and its label says
// the option's value. The desktop applies a change at its next frame; a headless game keeps
// them for the next run in a window. F11 changes the window's option too, so the labels follow
// the store every frame.
#pragma once

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/ui.h"

class GraphicsOptions : public snow::Component {
  public:
    static constexpr const char* type_name = "GraphicsOptions";
    static void describe(snow::Schema<GraphicsOptions>& s);

    // Each optional.
    snow::Ref<snow::Text> window_label;
    snow::Ref<snow::Text> scale_label;
    snow::Ref<snow::Text> shadows_label;
    snow::Ref<snow::Text> snow_label;
    snow::Ref<snow::Text> antialiasing_label;
    snow::Ref<snow::Text> vsync_label;
    snow::Ref<snow::Text> touch_label;

    void start() override;
    void update() override;

    // Bound to the page's buttons.
    void Window();
    void Scale();  // automatic, then 100%, 90%, 80%, 70%, then automatic again
    void Shadows();
    void Snow();
    void Antialiasing();
    void Vsync();
    void TouchControls();

  private:
    void show();
};
