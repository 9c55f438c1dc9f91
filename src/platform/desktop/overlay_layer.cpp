/*
 * Paints the stacked overlays through ImGui and turns pointer and key input into hits for their
 * sources. refresh sets the scale and rebuilds the stack; drawing and input both read these, so it
 * has to run first. Sizes are multiplied by the scale on the way to ImGui, and pointer positions
 * divided by it on the way in. The hit stored by a press is shared: draw shows its button held,
 * and the release fires it.
 */
#include "platform/desktop/overlay_layer.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <type_traits>

namespace snow::desktop {

namespace {

using overlay::Align;
using overlay::Rgba;

ImU32 to_u32(const Rgba& c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// std::visit picks the call operator for each item. The hovered button is recognised by address,
// so hover must point into the stack being drawn, not at a copy.
struct Painter {
    ImDrawList& list;
    ImFont& font;
    float s;  // pixels per dp
    const overlay::Button* hover;
    bool held;  // the pointer holds the hovered button

    ImVec2 at(float x, float y) const { return ImVec2(x * s, y * s); }

    void operator()(const overlay::Rect& r) const {
        const ImVec2 a = at(r.box.x, r.box.y), b = at(r.box.right(), r.box.bottom());
        list.AddRectFilled(a, b, to_u32(r.fill), r.rounding * s);
        if (r.outline.a != 0 && r.outline_width > 0)
            list.AddRect(a, b, to_u32(r.outline), r.rounding * s, 0, r.outline_width * s);
    }
    void operator()(const overlay::Line& l) const {
        list.AddLine(at(l.x0, l.y0), at(l.x1, l.y1), to_u32(l.color), l.width * s);
    }
    void operator()(const overlay::Text& t) const {
        text(t.text, t.box, t.size, t.color, t.align, t.valign, t.wrap);
    }
    void operator()(const overlay::Button& b) const {
        Rgba face = b.fill;
        if (&b == hover) {
            // A hover or down colour with zero alpha counts as unset and leaves the face as it
            // was; down wins over hover.
            if (b.hover.a != 0) face = b.hover;
            if (held && b.down.a != 0) face = b.down;
        }
        if (face.a != 0)
            list.AddRectFilled(at(b.box.x, b.box.y), at(b.box.right(), b.box.bottom()),
                               to_u32(face), b.rounding * s);
        text(b.label, b.box, b.label_size, b.label_color, Align::centre, Align::centre, false);
    }

    // The text's lines (broken to the box's width with `wrap`), each aligned across the box,
    // the block aligned down it.
    void text(const std::string& str, const overlay::Box& box, float size_dp, const Rgba& color,
              Align align, Align valign, bool wrap) const {
        if (str.empty() || size_dp <= 0) return;
        const float size = size_dp * s;
        const float width = box.width * s;
        struct Span {
            const char* begin;
            const char* end;
        };
        std::vector<Span> lines;
        const char* p = str.data();
        const char* const end = p + str.size();
        while (p < end) {
            const char* eol = std::find(p, end, '\n');
            // ImGui wants the size as a ratio to the font's own: 32 pixels with a font of 16 gives
            // 2. Passing eol as the end keeps a line from crossing a newline.
            if (wrap && width > 0)
                eol = font.CalcWordWrapPositionA(size / font.FontSize, p, eol, width);
            // Without this step the loop would never end. A newline at the very start also comes
            // here and gives a blank first line.
            if (eol == p) ++eol;  // one glyph wider than the box
            lines.push_back({p, eol});
            p = eol;
            // Newlines in a row count as one break, so no blank line is kept between two
            // paragraphs.
            while (p < end && (*p == ' ' || *p == '\n'))
                ++p;
        }
        const float block = size * static_cast<float>(lines.size());
        float y = box.y * s;
        // Two lines of 20 pixels in a box 100 high start (100 - 40) / 2 = 30 below its top.
        if (valign == Align::centre) y += (box.height * s - block) * 0.5f;
        if (valign == Align::end) y += box.height * s - block;
        for (const Span& line : lines) {
            const float w = font.CalcTextSizeA(size, FLT_MAX, 0, line.begin, line.end).x;
            float x = box.x * s;
            if (align == Align::centre) x += (width - w) * 0.5f;
            if (align == Align::end) x += width - w;
            list.AddText(&font, size, ImVec2(x, y), to_u32(color), line.begin, line.end);
            y += size;
        }
    }
};

}  // namespace

// The max keeps the scale above zero, since pointer_move divides by it. At 1280x720 the scale is
// 720 / 540 = 1.33 and the view 960 dp wide. pressed_ is left alone, so a press can span
// refreshes.
void OverlayLayer::refresh(int width_px, int height_px, double wall) {
    scale_ = static_cast<float>(std::max(1, height_px)) / screen_height_dp;
    view_ = {static_cast<float>(width_px) / scale_, screen_height_dp, wall};
    stack_ = overlay::Stack(sources_, view_);
}

void OverlayLayer::draw(ImDrawList& list, ImFont& font) const {
    // Until the first pointer event the position is only the default 0, 0, which must not light up
    // a button there.
    const overlay::Button* hover =
        pointer_known_ ? stack_.button_at(pointer_x_, pointer_y_) : nullptr;
    const bool held = hover && pressed_.source && stack_.hit(pointer_x_, pointer_y_) == pressed_;
    const Painter paint{list, font, scale_, hover, held};
    for (const auto& layer : stack_.layers())
        for (const overlay::Item& item : layer.overlay.items)
            std::visit(paint, item);
}

bool OverlayLayer::pointer_down(float x, float y) {
    pointer_move(x, y);
    const overlay::Hit hit = stack_.hit(pointer_x_, pointer_y_);
    // A press that finds no source clears the stored one, yet may still be reported as taken.
    pressed_ = hit.source ? hit : overlay::Hit{};
    return hit.taken;
}

void OverlayLayer::pointer_move(float x, float y) {
    pointer_known_ = true;
    pointer_x_ = x / scale_;
    pointer_y_ = y / scale_;
}

void OverlayLayer::pointer_up(float x, float y) {
    pointer_move(x, y);
    const overlay::Hit was = pressed_;
    // Cleared before firing, so the press is spent whether or not the release lands on the same
    // hit.
    pressed_ = {};
    if (was.source && stack_.hit(pointer_x_, pointer_y_) == was) overlay::Stack::fire(was);
}

// A key acts at once, with no release to wait for.
bool OverlayLayer::key(const char* name) {
    const overlay::Hit hit = stack_.key(name);
    overlay::Stack::fire(hit);
    return hit.taken;
}

}  // namespace snow::desktop
