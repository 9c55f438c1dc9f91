#include "platform/desktop/ui_layer.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/core/prefs.h"
#include "platform/desktop/hud_compass.h"
#include "platform/desktop/viewport.h"
#include "platform/scene/actions.h"
#include "platform/scene/compass.h"
#include "platform/scene/icons.h"
#include "platform/scene/input.h"
#include "platform/scene/minimap.h"

namespace snow::desktop {

namespace {

// The UI objects in the order they are drawn and hit-tested (see hit_test).
template <class F>
void for_each_drawn(Engine& engine, F&& f) {
    for (Scene* scene : engine.loaded_scenes()) {
        for (GameObject* o : scene->objects_in_order()) {
            if (!o->rect || !shown(engine, *o)) continue;
            f(*o);
        }
    }
}

ImU32 to_u32(const Color& c) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
               std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)));
}

Color mix(const Color& c, const Color& with, float t) {
    return {c.r + (with.r - c.r) * t, c.g + (with.g - c.g) * t, c.b + (with.b - c.b) * t, c.a};
}

Color scaled(const Color& c, float rgb, float alpha = 1) {
    return {c.r * rgb, c.g * rgb, c.b * rgb, c.a * alpha};
}

struct WindowRect {
    float x0, y0, x1, y1;
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
    float cx() const { return (x0 + x1) * 0.5f; }
    float cy() const { return (y0 + y1) * 0.5f; }
};

WindowRect to_window(const ScreenRect& r, const Viewport& vp) {
    return {vp.to_window_x(r.x0), vp.to_window_y(r.y0), vp.to_window_x(r.x1), vp.to_window_y(r.y1)};
}

// An image's own scale and turn about the screen's normal (animations pulse and spin them);
// the rectangle the model presses stays as laid out. Unturned, it has rounded corners
// (`rounding` pixels); a sprite is its picture tinted by the colour.
void draw_image(ImDrawList& list, const GameObject& o, const WindowRect& r, ImU32 color,
                float rounding, ImTextureID sprite) {
    Vec3 s = o.local_scale();
    Vec3 right = o.local_rotation().rotate({1, 0, 0});
    float turn = -std::atan2(right.y, right.x);  // the screen's y points down
    float hw = r.w() * 0.5f * s.x;
    float hh = r.h() * 0.5f * s.y;
    if (std::fabs(turn) < 1e-4f) {
        const ImVec2 a(r.cx() - hw, r.cy() - hh), b(r.cx() + hw, r.cy() + hh);
        if (sprite)
            list.AddImageRounded(sprite, a, b, ImVec2(0, 0), ImVec2(1, 1), color, rounding);
        else
            list.AddRectFilled(a, b, color, rounding);
        return;
    }
    float c = std::cos(turn), sn = std::sin(turn);
    auto corner = [&](float dx, float dy) {
        return ImVec2(r.cx() + dx * c - dy * sn, r.cy() + dx * sn + dy * c);
    };
    if (sprite)
        list.AddImageQuad(sprite, corner(-hw, -hh), corner(hw, -hh), corner(hw, hh),
                          corner(-hw, hh), ImVec2(0, 0), ImVec2(1, 0), ImVec2(1, 1), ImVec2(0, 1),
                          color);
    else
        list.AddQuadFilled(corner(-hw, -hh), corner(hw, -hh), corner(hw, hh), corner(-hw, hh),
                           color);
}

// A button: its colour with a darker lip along the bottom, lighter under the pointer, pressed
// down a little while held.
void draw_button_face(ImDrawList& list, const WindowRect& r, Color c, float rounding, bool hover,
                      bool pressed, float scale) {
    const float lip = std::max(2.0f, 5 * scale);
    const float down = pressed ? lip * 0.6f : 0;
    if (hover && !pressed) c = mix(c, Color{1, 1, 1, 1}, 0.16f);
    if (pressed) c = scaled(c, 0.82f);
    list.AddRectFilled(ImVec2(r.x0, r.y0 + lip), ImVec2(r.x1, r.y1), to_u32(scaled(c, 0.62f)),
                       rounding);
    list.AddRectFilled(ImVec2(r.x0, r.y0 + down), ImVec2(r.x1, r.y1 - lip + down), to_u32(c),
                       rounding);
    if (hover)
        list.AddRect(ImVec2(r.x0, r.y0 + down), ImVec2(r.x1, r.y1 - lip + down),
                     IM_COL32(255, 255, 255, 150), rounding, 0, std::max(1.0f, 2 * scale));
}

void draw_icon(ImDrawList& list, ImFont& font, const Icon& icon, const WindowRect& r,
               const GameObject& o) {
    const std::uint32_t code = icon_code(icon.icon);
    if (!code) return;
    // The icons lie below U+FFFF: three bytes of UTF-8.
    const char utf8[4] = {static_cast<char>(0xE0 | (code >> 12)),
                          static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code & 0x3F)), 0};
    const Vec3 s = o.local_scale();
    const float size = std::min(r.w(), r.h()) * std::max(s.x, s.y);
    const ImVec2 dim = font.CalcTextSizeA(size, FLT_MAX, 0, utf8);
    list.AddText(&font, size, ImVec2(r.cx() - dim.x * 0.5f, r.cy() - dim.y * 0.5f),
                 to_u32(icon.color), utf8);
}

float luminance(const Color& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// What a hint calls a key or a controller's button.
std::string hint_for_key(std::string_view key) {
    if (key == "Escape") return "Esc";
    if (key == "Return" || key == "Keypad Enter") return "Enter";
    return std::string(key);
}

std::string hint_for_pad(PadButton b) {
    switch (b) {
        case PadButton::left_shoulder:
            return "LB";
        case PadButton::right_shoulder:
            return "RB";
        case PadButton::start:
            return "Start";
        case PadButton::back:
            return "Back";
        default: {
            std::string name(pad_button_name(b));
            for (char& ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return name;
        }
    }
}

// The hint a button shows: the key (or, after a controller's input, the controller button)
// of the first of its actions that would press it now (it is the front one: a covered level
// button or a HUD button under the pause panel shows none), else its own key; empty for
// none. `front` gives the button an action would press, worked out once a frame.
template <class Front>
std::string hint_of(Engine& engine, Button& b, Front&& front) {
    const bool pad = engine.input().last == InputKind::pad;
    std::string_view rest = b.action;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const ActionInfo* a = action_named(rest.substr(0, blank));
        if (a && front(a->action) == &b) {
            if (pad && a->pad) return hint_for_pad(*a->pad);
            if (!pad) return hint_for_key(key_for(engine.prefs(), a->action));
        }
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    if (pad || b.key.empty() || button_for_key(engine, b.key) != &b) return {};
    return hint_for_key(b.key);
}

// A key cap with the hint, inside the button: at its right end on a wide button, in its
// bottom right corner on a small one.
void draw_hint(ImDrawList& list, ImFont& font, const std::string& hint, const WindowRect& r,
               float scale) {
    const bool wide = r.w() >= r.h() * 2;
    const float size = std::min(26 * scale, r.h() * (wide ? 0.36f : 0.3f));
    const ImVec2 dim = font.CalcTextSizeA(size, FLT_MAX, 0, hint.c_str());
    const float pad_x = size * 0.35f, pad_y = size * 0.12f;
    const float w = std::max(dim.x + 2 * pad_x, size * 1.3f), h = size + 2 * pad_y;
    const float margin = std::max(2.0f, 8 * scale);
    const float x1 = r.x1 - margin;
    const float y0 = wide ? r.cy() - h * 0.5f - 2 * scale : r.y1 - h - margin;
    const ImVec2 a(x1 - w, y0), b(x1, y0 + h);
    list.AddRectFilled(a, b, IM_COL32(11, 29, 51, 230), h * 0.25f);
    list.AddRect(a, b, IM_COL32(241, 250, 238, 200), h * 0.25f, 0, std::max(1.0f, 1.5f * scale));
    list.AddText(&font, size, ImVec2((a.x + b.x - dim.x) * 0.5f, a.y + pad_y),
                 IM_COL32(241, 250, 238, 255), hint.c_str());
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The text broken into lines no wider than the rectangle, each centred, the block centred
// vertically. A word wider than the rectangle makes the text smaller (down to half size) and
// then stands whole on its own line.
void draw_text(ImDrawList& list, ImFont& font, const Text& text, const WindowRect& r, float size) {
    const std::string& str = text.text();
    if (str.empty() || size <= 0) return;
    const float wrap = r.w() > 0 ? r.w() : 0;
    if (wrap > 0) {
        float widest = 0;
        for (std::size_t i = 0; i < str.size();) {
            std::size_t j = i;
            while (j < str.size() && !is_blank(str[j]) && str[j] != '\n')
                ++j;
            if (j > i)
                widest = std::max(
                    widest, font.CalcTextSizeA(size, FLT_MAX, 0, str.data() + i, str.data() + j).x);
            i = j + 1;
        }
        if (widest > wrap) size *= std::max(wrap / widest, 0.5f);
    }
    const float scale = size / font.FontSize;
    struct Line {
        const char* begin;
        const char* end;
    };
    std::vector<Line> lines;
    const char* p = str.data();
    const char* const end = p + str.size();
    for (;;) {
        const char* para_end = std::find(p, end, '\n');
        const char* s = p;
        do {
            const char* eol =
                wrap > 0 ? font.CalcWordWrapPositionA(scale, s, para_end, wrap) : para_end;
            // A word wider than the rectangle is broken by the font's wrapping; keep it whole.
            if (eol == s || (eol < para_end && !is_blank(eol[-1]) && !is_blank(*eol)))
                while (eol < para_end && !is_blank(*eol))
                    ++eol;
            const char* line_end = eol;
            while (line_end > s && is_blank(line_end[-1]))
                --line_end;
            lines.push_back({s, line_end});
            s = eol;
            while (s < para_end && is_blank(*s))
                ++s;
        } while (s < para_end);
        if (para_end == end) break;
        p = para_end + 1;
    }
    const ImU32 color = to_u32(text.color);
    // Light letters get a dark shadow, which keeps their edges where a backing is thin.
    const bool shadow = luminance(text.color) > 0.5f && text.color.a > 0.5f;
    const float off = std::max(1.0f, size * 0.05f);
    float y = r.cy() - size * static_cast<float>(lines.size()) * 0.5f;
    for (const Line& line : lines) {
        if (line.end > line.begin) {
            ImVec2 dim = font.CalcTextSizeA(size, FLT_MAX, 0, line.begin, line.end);
            const ImVec2 at(r.cx() - dim.x * 0.5f, y);
            if (shadow)
                list.AddText(&font, size, ImVec2(at.x + off, at.y + off), IM_COL32(8, 20, 36, 150),
                             line.begin, line.end);
            list.AddText(&font, size, at, color, line.begin, line.end);
        }
        y += size;
    }
}

void draw_slider(ImDrawList& list, const Slider& slider, bool has_image, bool held,
                 const WindowRect& r, float scale) {
    float range = slider.max_value - slider.min_value;
    float f =
        range != 0 ? std::clamp((slider.value() - slider.min_value) / range, 0.0f, 1.0f) : 0.0f;
    float hx = r.x0 + f * r.w();
    if (!has_image) {
        list.AddRectFilled(ImVec2(r.x0, r.cy() - r.h() * 0.2f), ImVec2(r.x1, r.cy() + r.h() * 0.2f),
                           IM_COL32(168, 218, 220, 255), r.h() * 0.2f);
    }
    const float inset = r.h() * 0.2f;
    const ImU32 dim =
        slider.interactable ? IM_COL32(42, 157, 143, 230) : IM_COL32(120, 120, 120, 200);
    list.AddRectFilled(ImVec2(r.x0 + inset * 0.5f, r.y0 + inset), ImVec2(hx, r.y1 - inset), dim);
    float hw = std::max(r.h() * 0.3f, 8 * scale);
    float hh = r.h() * 0.65f * (held ? 1.1f : 1.0f);
    ImVec2 a(hx - hw, r.cy() - hh), b(hx + hw, r.cy() + hh);
    list.AddRectFilled(a, b, held ? IM_COL32(255, 255, 255, 255) : IM_COL32(241, 250, 238, 255),
                       hw * 0.5f);
    list.AddRect(a, b, IM_COL32(29, 53, 87, 255), hw * 0.5f, 0, std::max(1.0f, 3 * scale));
}

// The enabled Slider or Button a press on `hit` reaches: the first on it or a parent, as
// button_at walks; a slider on the same object comes before its button.
struct Reach {
    Slider* slider = nullptr;
    Button* button = nullptr;
};
Reach reach(GameObject* hit) {
    for (GameObject* o = hit; o; o = o->parent()) {
        if (auto* s = o->find<Slider>(); s && s->enabled())
            return {s->interactable ? s : nullptr, nullptr};
        if (auto* b = o->find<Button>(); b && b->enabled())
            return {nullptr, b->interactable ? b : nullptr};
    }
    return {};
}

void trace_click(Engine& engine, const GameObject& o) {
    if (auto* trace = engine.trace()) trace->event("click", {{"obj", o.path()}});
}

// The minimap in its rectangle: the roads, the route over them, the forks, the next zone (held
// at the edge when it lies beyond), the truck in the middle and the compass letters round it.
void draw_minimap(ImDrawList& list, const Minimap& map, const WindowRect& r, ImFont& font,
                  float scale) {
    const float side = std::min(r.w(), r.h());
    const ImVec2 c(r.cx(), r.cy());
    const float half = side * 0.5f;
    list.AddRectFilled(ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half),
                       to_u32(map.background), 10 * scale);
    list.PushClipRect(ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half), true);
    auto at = [&](Vec2 ground) {
        Vec2 m = map.to_map(ground);
        return ImVec2(c.x + m.x * side, c.y + m.y * side);
    };
    const float per_metre = side / (2 * std::max(map.range, 1.0f));
    std::vector<ImVec2> points;
    auto line = [&](const std::vector<Vec2>& pts, ImU32 color, float width) {
        points.clear();
        for (Vec2 p : pts)
            points.push_back(at(p));
        if (points.size() >= 2)
            list.AddPolyline(points.data(), static_cast<int>(points.size()), color, 0, width);
    };
    const float road_width = std::max(2.0f * scale, 10 * per_metre);
    for (const auto& road : map.roads)
        line(road, to_u32(map.road_color), road_width);
    line(map.route, to_u32(map.route_color), std::max(2.5f * scale, road_width * 0.55f));
    for (Vec2 f : map.forks)
        list.AddCircleFilled(at(f), 3.5f * scale, to_u32(map.road_color));
    if (map.has_zone) {
        ImVec2 z = at(map.zone);
        const float edge = half - 8 * scale;
        float dx = z.x - c.x, dy = z.y - c.y;
        float far = std::max(std::fabs(dx), std::fabs(dy));
        if (far > edge) {  // beyond the map: at its edge, in its direction
            dx *= edge / far;
            dy *= edge / far;
            z = ImVec2(c.x + dx, c.y + dy);
        }
        list.AddCircleFilled(z, 7 * scale, to_u32(map.zone_color));
        list.AddCircle(z, 7 * scale, IM_COL32(29, 53, 87, 255), 0, 2 * scale);
    }
    // The truck: a triangle pointing along its heading.
    const float turn = (map.heading - map.map_turn()) * 3.14159265f / 180;
    const ImVec2 fwd(std::sin(turn), -std::cos(turn)), right(-fwd.y, fwd.x);
    const float t = 9 * scale;
    ImVec2 tip(c.x + fwd.x * t * 1.3f, c.y + fwd.y * t * 1.3f);
    ImVec2 l(c.x - fwd.x * t + right.x * -t * 0.8f, c.y - fwd.y * t + right.y * -t * 0.8f);
    ImVec2 rr(c.x - fwd.x * t + right.x * t * 0.8f, c.y - fwd.y * t + right.y * t * 0.8f);
    list.AddTriangleFilled(tip, rr, l, to_u32(map.truck_color));
    list.AddTriangle(tip, rr, l, IM_COL32(255, 255, 255, 255), 1.5f * scale);
    list.PopClipRect();
    // North, east, south and west round the edge, where they lie in the map.
    const float size = 22 * scale;
    const float ring = half - size * 0.6f;
    const char* letters[] = {"N", "E", "S", "W"};
    for (int k = 0; k < 4; ++k) {
        const float a = (static_cast<float>(k) * 90 - map.map_turn()) * 3.14159265f / 180;
        ImVec2 p(c.x + std::sin(a) * ring, c.y - std::cos(a) * ring);
        ImVec2 ts = font.CalcTextSizeA(size, FLT_MAX, 0, letters[k]);
        ImVec2 o(p.x - ts.x * 0.5f, p.y - ts.y * 0.5f);
        list.AddText(&font, size, ImVec2(o.x + scale, o.y + scale), IM_COL32(0, 0, 0, 200),
                     letters[k]);
        list.AddText(&font, size, o,
                     k == 0 ? IM_COL32(255, 90, 80, 255) : IM_COL32(255, 255, 255, 255),
                     letters[k]);
    }
}

}  // namespace

void UiLayer::draw(Engine& engine, ImDrawList& list, const Viewport& vp, ImFont* font) {
    if (!font) font = ImGui::GetFont();
    Button* hover = pointer_known_ ? button_at(engine, pointer_x_, pointer_y_) : nullptr;
    Button* pressed = pressed_.get();
    Slider* dragging = dragging_.get();
    const Vec2 screen = engine.build().ui_reference;
    const bool hints = engine.input().last != InputKind::touch;
    const std::filesystem::path sprites = engine.build().scene_dir.parent_path() / "ui";
    std::array<std::optional<Button*>, action_count> fronts{};
    auto front = [&](Action a) {
        auto& f = fronts[static_cast<std::size_t>(a)];
        if (!f) f = button_for(engine, a);
        return *f;
    };
    for_each_drawn(engine, [&](GameObject& o) {
        const ScreenRect sr = o.screen_rect();
        const WindowRect r = to_window(sr, vp);
        auto* image = o.find<Image>();
        auto* button = o.find<Button>();
        if (button && !button->enabled()) button = nullptr;
        // Panels and buttons have rounded corners; what fills the screen has none.
        const bool whole = sr.x1 - sr.x0 >= screen.x && sr.y1 - sr.y0 >= screen.y;
        const float rounding =
            whole ? 0
                  : std::min(std::min(r.w(), r.h()) * 0.3f, (button ? 14.0f : 18.0f) * vp.scale);
        if (image && image->enabled()) {
            if (button && !o.find<Slider>() && image->sprite.empty()) {
                Color c = image->color;
                if (!button->interactable) c = scaled(c, 0.78f, 0.5f);
                draw_button_face(
                    list, r, c, rounding,
                    button->interactable && button == hover && (!pressed || pressed == button),
                    button == pressed && button == hover, vp.scale);
            } else {
                ImTextureID tex = nullptr;
                if (!image->sprite.empty())
                    tex = sprites_.texture(sprites, image->sprite, engine.log());
                draw_image(list, o, r, to_u32(image->color), rounding, tex);
            }
        }
        if (auto* s = o.find<Slider>(); s && s->enabled())
            draw_slider(list, *s, image && image->enabled(), s == dragging, r, vp.scale);
        if (auto* i = o.find<Icon>(); i && i->enabled() && font) draw_icon(list, *font, *i, r, o);
        if (auto* t = o.find<Text>(); t && t->enabled() && font)
            draw_text(list, *font, *t, r, t->font_size * vp.scale);
        if (auto* m = o.find<Minimap>(); m && m->enabled() && font)
            draw_minimap(list, *m, r, *font, vp.scale);
        if (button && hints && font) {
            if (const std::string hint = hint_of(engine, *button, front); !hint.empty())
                hints_.push_back({hint, Box{r.x0, r.y0, r.x1, r.y1}});
        }
        if (auto* c = o.find<Compass>(); c && c->enabled())
            draw_compass(list, *c, r.x0, r.y0, r.x1, r.y1, vp.scale);
    });
    // The hints go over the buttons' labels and icons, drawn after their children.
    for (const auto& [hint, b] : hints_)
        draw_hint(list, *font, hint, WindowRect{b.x0, b.y0, b.x1, b.y1}, vp.scale);
    hints_.clear();
}

bool UiLayer::pointer_down(Engine& engine, const Viewport& vp, float x, float y) {
    pointer_known_ = true;
    pointer_x_ = vp.to_ref_x(x);
    pointer_y_ = vp.to_ref_y(y);
    pressed_ = {};
    dragging_ = {};
    GameObject* hit = hit_test(engine, pointer_x_, pointer_y_);
    if (!hit) return false;
    Reach r = reach(hit);
    if (r.button) {
        pressed_ = Ref<Button>(r.button);
    } else if (Slider* s = r.slider) {
        dragging_ = Ref<Slider>(s);
        GameObject& o = s->game_object();
        trace_click(engine, o);
        if (auto* b = o.find<Button>(); b && b->enabled() && b->interactable) b->press();
        // The press may have switched the slider off.
        if (Slider* still = dragging_.get(); still && still->is_active_and_enabled())
            still->set_value(still->value_at(pointer_x_));
        else
            dragging_ = {};
    }
    return true;
}

void UiLayer::pointer_move(Engine&, const Viewport& vp, float x, float y) {
    pointer_known_ = true;
    pointer_x_ = vp.to_ref_x(x);
    pointer_y_ = vp.to_ref_y(y);
    Slider* s = dragging_.get();
    if (!s) return;
    if (!s->is_active_and_enabled() || !s->interactable) {
        dragging_ = {};
        return;
    }
    float v = s->value_at(pointer_x_);
    if (s->whole_numbers) v = std::round(v);
    if (v != s->value()) s->set_value(v);
}

void UiLayer::pointer_up(Engine& engine, const Viewport& vp, float x, float y) {
    pointer_move(engine, vp, x, y);
    dragging_ = {};
    Button* b = pressed_.get();
    pressed_ = {};
    if (!b || !b->is_active_and_enabled() || !b->interactable) return;
    if (button_at(engine, pointer_x_, pointer_y_) != b) return;
    trace_click(engine, b->game_object());
    b->press();
}

}  // namespace snow::desktop
