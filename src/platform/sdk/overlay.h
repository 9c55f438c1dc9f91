// What a service (an ads SDK, a consent form) shows on the device's screen over the game, as a
// plain description a backend can draw without knowing the service: rectangles, lines, texts
// and buttons in paint order, in dp from the screen's top left corner.
//
// A service publishes through a Source: asked before each drawing (and before input is
// routed) for its overlay at that moment, it answers with a fresh Overlay; a press on one of
// its buttons (a click, or the button's key) comes back as the button's action id, which the
// service handles. Overlays stack by z (higher on top); a modal overlay takes every press
// and key: the game and the overlays below it get none.
//
// Keys are named as SDL names them ("Escape", "Return", "Space", "F1", "A").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace snow::overlay {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Box {
    float x = 0, y = 0, width = 0, height = 0;
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    // Left and top edges inside, right and bottom outside.
    bool contains(float px, float py) const {
        return px >= x && px < right() && py >= y && py < bottom();
    }
    friend bool operator==(const Box&, const Box&) = default;
};

// What a rectangle stands for. A backend may draw them alike (a filled rectangle, outlined
// when it has an outline); the kind lets it draw an image area as a picture, and lets a test
// find the parts of what a service shows.
enum class RectKind {
    backdrop,  // covers the screen behind the rest
    panel,     // a card, a dialog, a banner's body
    image,     // where a picture goes (a creative's image area)
    badge,     // a small marker ("Test Ad")
};

struct Rect {
    RectKind kind = RectKind::panel;
    Box box;
    Rgba fill;
    Rgba outline{0, 0, 0, 0};  // drawn inside the box, when not transparent
    float outline_width = 0;   // dp
    float rounding = 0;        // corner radius, dp
};

struct Line {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Rgba color;
    float width = 1;  // dp
};

enum class Align { start, centre, end };

// Text sizes a service may use by name (dp, the height of a line); any other size is fine.
namespace text_size {
inline constexpr float caption = 12;
inline constexpr float body = 19.2f;
inline constexpr float headline = 28;
inline constexpr float title = 40;
}  // namespace text_size

// A text in its box: aligned across the box (start: from its left edge) and down it (start:
// from its top edge). With `wrap`, broken into lines no wider than the box.
struct Text {
    std::string text;
    Box box;
    float size = text_size::body;
    Rgba color{255, 255, 255, 255};
    Align align = Align::start;
    Align valign = Align::start;
    bool wrap = false;
};

// A rectangle that takes presses: its face (none when transparent; `hover` and `down` tint it
// while the pointer is over it or holds it) and its label centred on it. A press fires
// `action`, as does `key` when one is given.
struct Button {
    Box box;
    std::string action;
    std::string key;
    Rgba fill{0, 0, 0, 0};
    Rgba hover{0, 0, 0, 0};  // transparent: as `fill`
    Rgba down{0, 0, 0, 0};   // transparent: as `hover`
    float rounding = 0;
    std::string label;
    float label_size = text_size::body;
    Rgba label_color{255, 255, 255, 255};
};

using Item = std::variant<Rect, Line, Text, Button>;

struct Overlay {
    int z = 0;
    bool modal = false;
    std::vector<Item> items;  // paint order: later on top
    bool empty() const { return items.empty() && !modal; }
    // The last-painted button under (x, y), or null.
    const Button* button_at(float x, float y) const;
    // The first button with that key, or null.
    const Button* button_for_key(std::string_view key) const;
};

// What a Source is asked about: the screen's size in dp and the device's clock.
struct View {
    float width = 0, height = 0;  // dp
    double wall = 0;              // device seconds
};

class Source {
  public:
    virtual ~Source() = default;
    // Main thread: what the service shows now; an empty overlay when nothing.
    virtual Overlay publish(const View& view) = 0;
    // Main thread: a button of the last published overlay was pressed.
    virtual void act(std::string_view action) = 0;
};

// Where a press or a key lands among stacked overlays.
struct Hit {
    Source* source = nullptr;  // the button's service; null when no button took it
    std::string action;
    // The overlays took it: a button, or a modal overlay above everything it could reach.
    bool taken = false;
    friend bool operator==(const Hit&, const Hit&) = default;
};

// The overlays of some sources at one moment, in paint order (by z, then in the sources'
// order). Sources may be null (nothing attached).
class Stack {
  public:
    struct Layer {
        Source* source = nullptr;
        Overlay overlay;
    };
    Stack() = default;
    Stack(std::span<Source* const> sources, const View& view);

    const std::vector<Layer>& layers() const { return layers_; }
    // Some overlay takes every input.
    bool modal() const;
    // A press at (x, y) dp, and a key by name.
    Hit hit(float x, float y) const;
    Hit key(std::string_view name) const;
    // The button drawn under (x, y) that would take a press there (for a hover tint).
    const Button* button_at(float x, float y) const;
    // Fires a hit's action; false when it has none.
    static bool fire(const Hit& hit);

  private:
    std::vector<Layer> layers_;
};

}  // namespace snow::overlay
