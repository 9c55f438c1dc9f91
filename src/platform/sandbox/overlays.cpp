#include "platform/sandbox/overlays.h"

#include <algorithm>
#include <string>

#include "platform/sandbox/ad_network.h"
#include "platform/sandbox/consent_service.h"
#include "platform/sandbox/test_creatives.h"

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

Rgba rgb(std::uint32_t hex, std::uint8_t a = 255) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
            static_cast<std::uint8_t>(hex), a};
}

const Rgba ink{33, 37, 41, 255};
const Rgba grey_ink{108, 117, 125, 255};
const Rgba card{252, 252, 250, 255};

// The creative's picture: a small scene (sky, ground, a shape on the horizon) in `box`.
void add_picture(Overlay& o, const TestCreative& c, const Box& box) {
    o.items.emplace_back(Rect{RectKind::image, box, rgb(c.sky)});
    const float ground = box.height * 0.38f;
    o.items.emplace_back(
        Rect{RectKind::image, {box.x, box.bottom() - ground, box.width, ground}, rgb(c.ground)});
    const float side = std::min(box.width, box.height) * 0.42f;
    o.items.emplace_back(
        Rect{RectKind::image,
             {box.x + (box.width - side) * 0.5f, box.bottom() - ground - side * 0.7f, side, side},
             rgb(c.shape),
             {0, 0, 0, 0},
             0,
             side * 0.18f});
}

// The "Test Ad" marker, its top left corner at (x, y).
void add_badge(Overlay& o, float x, float y, float size) {
    const Box box{x, y, size * 4.3f, size * 1.35f};
    o.items.emplace_back(Rect{RectKind::badge, box, {255, 209, 102, 255}, {0, 0, 0, 0}, 0, 2});
    o.items.emplace_back(Text{test_ad_label, box, size, ink, Align::centre, Align::centre});
}

// The call to action: a button of the advertiser's colour. A test ad opens nothing.
void add_call_to_action(Overlay& o, const TestCreative& c, const Box& box, float size) {
    overlay::Button b;
    b.box = box;
    b.action = "call_to_action";
    b.fill = rgb(c.accent);
    b.hover = rgb(c.accent, 220);
    b.rounding = std::min(6.0f, box.height * 0.25f);
    b.label = c.call_to_action;
    b.label_size = size;
    o.items.emplace_back(std::move(b));
}

// A banner: a strip (320x50, smart, adaptive) with the picture at its left, the headline and
// the marker beside it and the call to action at its right; the medium rectangle with the
// picture above the headline, the copy and the call to action.
void add_banner(Overlay& o, const BannerOnScreen& b) {
    // Views take turns through the set, and each refresh moves a view on to the next.
    const TestCreative& c = test_creative(b.id + static_cast<std::uint64_t>(b.creative) - 1);
    const Box box{static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                  static_cast<float>(b.height)};
    o.items.emplace_back(Rect{RectKind::panel, box, card, {173, 181, 189, 255}, 1});
    if (box.height >= 200 && box.width >= 200) {
        const float pad = 8;
        const Box picture{box.x, box.y, box.width, box.height * 0.56f};
        add_picture(o, c, picture);
        add_badge(o, box.x + pad, box.y + pad, 11);
        float y = picture.bottom() + 6;
        o.items.emplace_back(Text{c.headline, {box.x + pad, y, box.width - 2 * pad, 22}, 18, ink});
        y += 23;
        o.items.emplace_back(Text{c.body, {box.x + pad, y, box.width - 2 * pad, 18}, 13, grey_ink});
        const Box cta{box.right() - pad - 104, box.bottom() - pad - 30, 104, 30};
        o.items.emplace_back(Text{c.advertiser,
                                  {box.x + pad, cta.y, cta.x - box.x - 2 * pad, 30},
                                  12,
                                  grey_ink,
                                  Align::start,
                                  Align::centre});
        add_call_to_action(o, c, cta, 13);
        return;
    }
    const float pad = std::max(2.0f, box.height * 0.08f);
    const float side = box.height - 2 * pad;
    add_picture(o, c, {box.x + pad, box.y + pad, side, side});
    const float cta_w = std::min(std::max(box.width * 0.26f, 60.0f), 120.0f);
    const Box cta{box.right() - pad - cta_w, box.y + box.height * 0.2f, cta_w, box.height * 0.6f};
    const float text_x = box.x + 2 * pad + side;
    const float text_w = std::max(0.0f, cta.x - text_x - pad);
    const float badge = std::clamp(box.height * 0.2f, 7.0f, 11.0f);
    add_badge(o, text_x, box.y + pad, badge);
    // Small enough for the headline to end before the call to action (a character is about
    // 0.6 of the size wide in the UI's font).
    const float fits =
        text_w / (0.62f * static_cast<float>(std::max<std::size_t>(1, c.headline.size())));
    const float headline = std::clamp(std::min(box.height * 0.3f, fits), 7.0f, 18.0f);
    const float line_y = box.y + pad + badge * 1.35f + 1;
    o.items.emplace_back(
        Text{c.headline, {text_x, line_y, text_w, headline * 1.2f}, headline, ink});
    if (box.height >= 70)
        o.items.emplace_back(Text{c.body,
                                  {text_x, line_y + headline * 1.25f, text_w, headline},
                                  headline * 0.75f,
                                  grey_ink});
    add_call_to_action(o, c, cta, std::clamp(box.height * 0.24f, 8.0f, 14.0f));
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

// A full-screen ad: the advertiser's picture over most of the screen, the headline, the copy
// and the call to action under it, the marker and the format in the top left corner.
void add_full_screen(Overlay& o, const FullScreenOnScreen& ad, const overlay::View& view) {
    const TestCreative& c = test_creative(static_cast<std::uint64_t>(ad.creative));
    o.items.emplace_back(
        Rect{RectKind::backdrop, {0, 0, view.width, view.height}, {24, 36, 56, 255}});
    const float w = std::min(view.width * 0.7f, view.height * 1.3f);
    const Box picture{(view.width - w) * 0.5f, view.height * 0.1f, w, view.height * 0.5f};
    add_picture(o, c, picture);
    add_badge(o, 16, 16, 14);
    o.items.emplace_back(Text{ad.title + " (" + ad.unit_id + ")",
                              {16 + 14 * 4.3f + 8, 16, view.width * 0.6f, 14 * 1.35f},
                              12,
                              {170, 180, 200, 255},
                              Align::start,
                              Align::centre});
    float y = picture.bottom() + 10;
    o.items.emplace_back(
        Text{c.advertiser, {0, y, view.width, 18}, 15, {170, 180, 200, 255}, Align::centre});
    y += 20;
    o.items.emplace_back(Text{c.headline,
                              {0, y, view.width, 40},
                              overlay::text_size::title,
                              {240, 240, 240, 255},
                              Align::centre});
    y += 44;
    o.items.emplace_back(
        Text{c.body, {0, y, view.width, 22}, 18, {210, 215, 225, 255}, Align::centre});
    y += 30;
    add_call_to_action(o, c, {(view.width - 180) * 0.5f, y, 180, 44}, 18);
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
    o.items.clear();  // the banners are under the ad
    add_full_screen(o, ad, view);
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
    // "call_to_action": a test ad goes nowhere.
}

// The form's two answers side by side in `row`, `gap` apart: refuse, then consent.
void add_answers(Overlay& o, const ConsentFormContent& c, const Box& row, float gap) {
    const float button_w = (row.width - gap) * 0.5f;
    // Each answer has a key, as a desktop dialog's buttons do: Escape refuses, Enter consents.
    const struct {
        const std::string& label;
        const char* action;
        const char* key;
        Rgba fill, hover, text;
    } answers[] = {
        {c.refuse_label, "refuse", "Escape", {233, 236, 239, 255}, {222, 226, 230, 255}, ink},
        {c.accept_label,
         "consent",
         "Return",
         {13, 110, 253, 255},
         {11, 94, 215, 255},
         {255, 255, 255, 255}}};
    float x = row.x;
    for (const auto& a : answers) {
        overlay::Button b;
        b.box = {x, row.y, button_w, row.height};
        b.action = a.action;
        b.key = a.key;
        b.fill = a.fill;
        b.hover = a.hover;
        b.rounding = 6;
        b.label = a.label;
        b.label_size = 17;
        b.label_color = a.text;
        o.items.emplace_back(std::move(b));
        x += button_w + gap;
    }
}

Overlay ConsentFormOverlay::publish(const overlay::View& view) {
    Overlay o;
    if (!consent_.form_open()) return o;
    o.z = z;
    o.modal = true;
    const ConsentFormContent c = consent_.form_content();
    // The game behind is dimmed; the form is a card in the middle: the title, why it asks, the
    // purposes, the link to the privacy policy and the two answers side by side.
    o.items.emplace_back(Rect{RectKind::backdrop, {0, 0, view.width, view.height}, {0, 0, 0, 160}});
    constexpr float pad = 18, title = overlay::text_size::headline, body = 16, line = 22;
    constexpr float button_h = 44;
    const float width = std::min(560.0f, view.width - 24);
    const float intro_h = 2 * line;
    const float height = pad + title + 10 + intro_h + 6 +
                         static_cast<float>(c.purposes.size()) * line + 8 + line + 14 + button_h +
                         pad;
    const Box box{(view.width - width) * 0.5f, std::max(8.0f, (view.height - height) * 0.5f), width,
                  height};
    o.items.emplace_back(Rect{RectKind::panel, box, card, {0, 0, 0, 0}, 0, 10});
    float y = box.y + pad;
    o.items.emplace_back(Text{c.title, {box.x + pad, y, width - 2 * pad, title}, title, ink});
    y += title + 10;
    o.items.emplace_back(Text{c.intro,
                              {box.x + pad, y, width - 2 * pad, intro_h},
                              body,
                              ink,
                              Align::start,
                              Align::start,
                              true});
    y += intro_h + 6;
    for (const std::string& purpose : c.purposes) {
        o.items.emplace_back(Rect{RectKind::badge,
                                  {box.x + pad + 4, y + 8, 6, 6},
                                  {42, 157, 143, 255},
                                  {0, 0, 0, 0},
                                  0,
                                  3});
        o.items.emplace_back(
            Text{purpose, {box.x + pad + 18, y, width - 2 * pad - 18, line}, body, ink});
        y += line;
    }
    y += 8;
    if (!c.policy_url.empty()) {
        overlay::Button link;
        link.box = {box.x + pad, y, 140, line};
        link.action = "policy";
        link.hover = {13, 110, 253, 30};
        link.label = c.policy_label;
        link.label_size = body;
        link.label_color = {13, 110, 253, 255};
        o.items.emplace_back(std::move(link));
        o.items.emplace_back(Line{box.x + pad + 14,
                                  y + line - 2,
                                  box.x + pad + 126,
                                  y + line - 2,
                                  {13, 110, 253, 255},
                                  1});
    }
    y += line + 14;
    add_answers(o, c, {box.x + pad, y, width - 2 * pad, button_h}, pad);
    return o;
}

void ConsentFormOverlay::act(std::string_view action) {
    if (action == "consent")
        consent_.answer(true);
    else if (action == "refuse")
        consent_.answer(false);
    else if (action == "policy")
        consent_.open_privacy_policy();
}

}  // namespace snow::sandbox
