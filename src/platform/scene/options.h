// The engine's own preferences, declared once each: the keys of the player's actions, the
// on-screen controls and the graphics options. They live in the preference store beside the
// game's own (flow/saved_state.h), under keys of their own. A key is held as its code
// (platform/scene/keys.h); the graphics options are 0 or 1 unless said otherwise.
#pragma once

#include "platform/core/setting.h"

namespace snow::options {

inline constexpr IntSetting key_steer_left{"KeySteerLeft", 0x40000050, "steer left: Left"};
inline constexpr IntSetting key_steer_right{"KeySteerRight", 0x4000004F, "steer right: Right"};
inline constexpr IntSetting key_gas{"KeyGas", 0x40000052, "gas: Up"};
inline constexpr IntSetting key_brake{"KeyBrake", 0x40000051, "brake: Down"};
inline constexpr IntSetting key_belt{"KeyBelt", 'b', "fasten or open the seat belt: B"};
inline constexpr IntSetting key_camera{"KeyCamera", 'c', "the next camera view: C"};
inline constexpr IntSetting key_horn{"KeyHorn", 'h', "the horn: H"};
inline constexpr IntSetting key_pause{"KeyPause", 0x1b, "pause and resume a level: Escape"};

inline constexpr IntSetting touch_controls{
    "TouchControls", 0, "1: the on-screen wheel and buttons always show; 0: once a finger touches"};

inline constexpr IntSetting fullscreen{"Fullscreen", 0, "1: the window fills the screen"};
inline constexpr IntSetting render_scale{
    "RenderScale", 0, "the 3D view's share of the window in tenths (7 to 10); 0: automatic"};
inline constexpr IntSetting shadows{"Shadows", 1, "1: the sun casts shadows"};
inline constexpr IntSetting falling_snow{"FallingSnow", 1, "1: snow falls in front of the view"};
inline constexpr IntSetting antialiasing{"Antialiasing", 1, "1: edges are smoothed (FXAA)"};
inline constexpr IntSetting vsync{"Vsync", 1, "1: frames wait for the display's refresh"};

}  // namespace snow::options
