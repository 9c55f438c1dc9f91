// The settings' KEYS page: one row per action the player may give a key (steering, gas,
// brake, seat belt, camera, horn, pause), each showing its key. Pressing a row waits for the
// next key, which becomes the action's unless another action has it or the window keeps it
// (then the message says so and nothing changes); Escape while waiting keeps the key. RESET
// gives every action its default key back. The keys are options of the preference store
// (platform/scene/options.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/input.h"
#include "platform/scene/ui.h"

class KeyBindings : public snow::Component, public snow::KeyListener {
  public:
    static constexpr const char* type_name = "KeyBindings";
    static void describe(snow::Schema<KeyBindings>& s);

    // Row i shows the i-th action that has a key of the player's (snow::actions() order).
    snow::ComponentList<snow::Text> rows;
    snow::Ref<snow::Text> message;  // optional

    void start() override;
    // Nothing is waited for once the page is left.
    void on_disable() override;

    // Bound to the rows' buttons.
    void Pick(std::int32_t row);
    // Bound to RESET.
    void Reset();

    bool wants_key() const override { return waiting_ >= 0; }
    bool key_pressed(std::string_view name) override;

  private:
    void show();
    void say(std::string_view words);
    std::int32_t waiting_ = -1;  // the row waiting for a key
};
