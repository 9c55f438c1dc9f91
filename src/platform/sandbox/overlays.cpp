#include "platform/sandbox/overlays.h"

#include <algorithm>
#include <string>

#include "platform/sandbox/ad_network.h"
#include "platform/sandbox/consent_service.h"

namespace snow::sandbox {

using overlay::Align;
using overlay::Box;
using overlay::Line;
using overlay::Overlay;
using overlay::Rect;
using overlay::RectKind;
using overlay::Rgba;
using overlay::Text;

namespace {

// A test banner: a light card with a blue edge, its title and, small, its ad unit.
void add_banner(Overlay& o, const BannerOnScreen& b) {
    const Box box{static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                  static_cast<float>(b.height)};
    o.items.emplace_back(
        Rect{RectKind::panel, box, {250, 250, 245, 255}, {60, 120, 200, 255}, 1.5f});
    const float size = std::min(22.0f, box.height * 0.45f);
    o.items.emplace_back(
        Text{b.title, {box.x + 6, box.y + 4, box.width - 12, size}, size, {30, 30, 30, 255}});
    o.items.emplace_back(Text{b.unit_id,
                              {box.x + 6, box.bottom() - size * 0.8f, box.width - 12, size * 0.6f},
                              size * 0.6f,
                              {90, 90, 90, 255}});
}

// The close button in the top right corner: a light square with a dark cross.
void add_close_button(Overlay& o, float screen_width) {
    const Box box{screen_width - 56, 12, 44, 44};
    overlay::Button close;
    close.box = box;
    close.action = "close";
    close.key = "Escape";
    close.fill = {240, 240, 240, 255};
    close.rounding = 6;
    o.items.emplace_back(std::move(close));
    const float pad = 12;
    const Rgba dark{30, 30, 30, 255};
    o.items.emplace_back(
        Line{box.x + pad, box.y + pad, box.right() - pad, box.bottom() - pad, dark, 4});
    o.items.emplace_back(
        Line{box.right() - pad, box.y + pad, box.x + pad, box.bottom() - pad, dark, 4});
}

}  // namespace

Overlay AdNetworkOverlay::publish(const overlay::View& view) {
    ads_.set_screen_dp(static_cast<int>(view.width), static_cast<int>(view.height));
    const Screen screen = ads_.screen();
    Overlay o;
    o.z = banner_z;
    for (const BannerOnScreen& b : screen.banners)
        add_banner(o, b);
    if (!screen.full_screen) return o;

    const FullScreenOnScreen& ad = *screen.full_screen;
    o.z = full_screen_z;
    o.modal = true;
    o.items.emplace_back(
        Rect{RectKind::backdrop, {0, 0, view.width, view.height}, {24, 36, 56, 255}});
    const float title = overlay::text_size::title;
    const float top = view.height * 0.4f;
    o.items.emplace_back(
        Text{ad.title, {0, top, view.width, title}, title, {240, 240, 240, 255}, Align::centre});
    o.items.emplace_back(Text{ad.unit_id,
                              {0, top + title * 1.4f, view.width, title * 0.4f},
                              title * 0.4f,
                              {170, 180, 200, 255},
                              Align::centre});
    const double up = view.wall - ad.opened_at;
    if (up >= close_button_after_) {
        add_close_button(o, view.width);
    } else {
        const int left = std::max(1, static_cast<int>(close_button_after_ - up) + 1);
        o.items.emplace_back(Text{std::to_string(left),
                                  {view.width - 44, 18, 32, 28},
                                  overlay::text_size::headline,
                                  {200, 200, 200, 255}});
    }
    return o;
}

void AdNetworkOverlay::act(std::string_view action) {
    if (action == "close") ads_.close();
}

Overlay ConsentFormOverlay::publish(const overlay::View& view) {
    Overlay o;
    if (!consent_.form_open()) return o;
    o.z = z;
    o.modal = true;
    // A dark dialog in the middle of the screen: a title bar, the question, two buttons.
    constexpr float width = 420, bar = 23.25f, pad = 6, button_w = 190, button_h = 40;
    constexpr float text = overlay::text_size::body;
    constexpr float height = bar + pad + 3 * text + pad + button_h + pad;
    const Box box{(view.width - width) * 0.5f, (view.height - height) * 0.5f, width, height};
    o.items.emplace_back(Rect{RectKind::panel, box, {15, 15, 15, 240}});
    o.items.emplace_back(Rect{RectKind::panel, {box.x, box.y, width, bar}, {41, 74, 122, 255}});
    o.items.emplace_back(Rect{RectKind::panel, box, {0, 0, 0, 0}, {110, 110, 128, 128}, 0.75f});
    o.items.emplace_back(Text{"Your privacy",
                              {box.x + 4, box.y, width - 8, bar},
                              text,
                              {255, 255, 255, 255},
                              Align::start,
                              Align::centre});
    o.items.emplace_back(
        Text{"Snowhaul shows ads to stay free. May our ad partners use your data "
             "to show you ads that suit you? You can play either way.",
             {box.x + pad, box.y + bar + pad, width - 2 * pad, 3 * text},
             text,
             {255, 255, 255, 255},
             Align::start,
             Align::start,
             true});
    const float y = box.bottom() - pad - button_h;
    const struct {
        const char* label;
        const char* action;
    } answers[] = {{"Consent", "consent"}, {"Do not consent", "refuse"}};
    float x = box.x + pad;
    for (const auto& a : answers) {
        overlay::Button b;
        b.box = {x, y, button_w, button_h};
        b.action = a.action;
        b.fill = {66, 150, 250, 102};
        b.hover = {66, 150, 250, 255};
        b.down = {15, 135, 250, 255};
        b.label = a.label;
        b.label_size = text;
        o.items.emplace_back(std::move(b));
        x += button_w + pad;
    }
    return o;
}

void ConsentFormOverlay::act(std::string_view action) {
    if (action == "consent")
        consent_.answer(true);
    else if (action == "refuse")
        consent_.answer(false);
}

}  // namespace snow::sandbox
