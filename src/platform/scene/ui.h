// The UI model: texts, images and buttons laid out on the reference screen (see UiRect on the
// object). Backends draw it; presses go through hit_test so that whatever is drawn on top
// (a lock image over a level button) takes the press.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/binding.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace snow {

template <class T>
class Schema;

class Text : public Component {
  public:
    static constexpr const char* type_name = "Text";
    static void describe(Schema<Text>& s);

    const std::string& text() const { return text_; }
    // Traced ("text"); an absent string is passed as empty.
    void set_text(std::string_view value);

    Color color{};
    float font_size = 36;
    bool raycast_target = false;

  private:
    std::string text_;
};

class Image : public Component {
  public:
    static constexpr const char* type_name = "Image";
    static void describe(Schema<Image>& s);

    Color color{};
    bool raycast_target = true;
    // A picture in the game data's ui/ folder (a PNG), tinted by `color`; empty: a plain
    // rectangle of the colour.
    std::string sprite;
};

// A symbol of the UI's icon set (platform/scene/icons.h) by name, as tall as its rectangle
// and centred in it, in `color`. It takes no presses.
class Icon : public Component {
  public:
    static constexpr const char* type_name = "Icon";
    static void describe(Schema<Icon>& s);

    std::string icon;
    Color color{1, 1, 1, 1};
};

class Button : public Component {
  public:
    static constexpr const char* type_name = "Button";
    static void describe(Schema<Button>& s);

    // Runs the bindings; each is guarded on its own, so a broken one does not stop the rest.
    void press();

    bool interactable = true;
    std::vector<ButtonBinding> on_click;
    // The keyboard shortcut that presses it, as SDL names keys ("Escape", "Return", "P");
    // empty for none. See button_for_key.
    std::string key;
    // The player's actions that press it, by name, separated by blanks ("confirm back"): their
    // keys and controller buttons (platform/scene/actions.h); empty for none.
    std::string action;
    bool answers(std::string_view action_name) const;
};

// Marks UI meant for fingers: the object and everything below it show (and take presses) only
// while the engine's touch controls do (Engine::input). What is active stays as it is.
class TouchOnly : public Component {
  public:
    static constexpr const char* type_name = "TouchOnly";
    static void describe(Schema<TouchOnly>& s);
};

// Whether the object is on the screen: active, and not under a TouchOnly while the touch
// controls are hidden.
bool shown(const Engine& engine, const GameObject& object);

// A horizontal slider from min_value (left) to max_value (right).
class Slider : public Component {
  public:
    static constexpr const char* type_name = "Slider";
    static void describe(Schema<Slider>& s);

    float value() const { return value_; }
    // Clamped to the range (and rounded with whole_numbers); traced ("slider") whoever sets it.
    void set_value(float value);
    // Where the handle sits for a value, and the value for a point on the track (drags).
    float value_at(float x) const;

    float min_value = 0;
    float max_value = 1;
    bool whole_numbers = false;
    bool interactable = true;

  private:
    float value_ = 0;
};

// The topmost object under (x, y) that takes presses, in draw order (later draws on top),
// over every loaded scene; null when nothing is there.
GameObject* hit_test(Engine& engine, float x, float y);
// The button a press at (x, y) reaches: the first enabled, interactable Button on the hit
// object or one of its parents.
Button* button_at(Engine& engine, float x, float y);
// The button a key presses: of the enabled, interactable buttons with that `key` that a press
// at their centre would reach, the one drawn last (in front); null when none.
Button* button_for_key(Engine& engine, std::string_view key);
// The same for a button that answers the action (by name).
Button* button_for_action(Engine& engine, std::string_view action);
// Presses the button on `object` as a player would, at the centre of its rectangle. Returns
// an empty string on success, else why not ("inactive", "not a button", "covered by ...").
std::string click(Engine& engine, GameObject& object);
// Drags the slider on `object` to `value` as a player would: the press lands on the slider
// (its bindings run, if it has a Button) and the value follows. Errors as click().
std::string slide(Engine& engine, GameObject& object, float value);

}  // namespace snow
