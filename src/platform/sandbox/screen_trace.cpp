/*
 * Turns the shown UI and the ad network's screen into JSON text and traces an event when that text
 * differs from the last one traced. after_slot handles the ads first, then has visible_items walk
 * the scenes in draw order and build a byte signature along the way. An unchanged signature and
 * scene name end the work there; otherwise items_json drops the covered elements and writes the
 * list. The remembered strings in ScreenTrace carry the comparison from one slot to the next,
 * while ui_items runs the same walk without touching them.
 */
#include "platform/sandbox/screen_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/json_text.h"
#include "platform/core/object.h"
#include "platform/core/trace.h"
#include "platform/sandbox/ad_network.h"
#include "platform/scene/ui.h"

namespace snow::sandbox {

namespace {

// A null kind marks an image kept only because it can cover others; it is never listed itself.
struct Item {
    const char* kind;
    GameObject* object;
    ScreenRect r;
    bool opaque;  // an image a player cannot see through
};

// Images smaller than this share of the reference screen are icons a player reads (a coin, a
// star, a map); larger ones are panels and backgrounds.
constexpr float icon_share = 0.08f;

// Returns the items in draw order, which items_json needs to tell what lies on top. When layout is
// given, each item's signature is appended to it.
std::vector<Item> visible_items(Engine& engine, std::string* layout) {
    const Vec2 ref = engine.build().ui_reference;
    std::vector<Item> items;
    std::vector<GameObject*> stack;
    for (Scene* scene : engine.loaded_scenes()) {
        // Parents before children, siblings in order (the draw order); an inactive object's
        // children are inactive too, so its subtree is skipped whole.
        stack.assign(scene->roots().rbegin(), scene->roots().rend());
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (!shown(engine, *o)) continue;
            // Pushed in reverse so that the first child is popped first. This comes before the
            // rect test, so children of an object without a rect are still visited.
            for (auto it = o->children().rbegin(); it != o->children().rend(); ++it)
                stack.push_back(*it);
            if (!o->rect) continue;
            const char* kind = nullptr;
            bool opaque = false;
            // One kind per object: slider wins over button, then text, icon and small image are
            // tried in turn only while none is set.
            if (auto* b = o->find<Button>(); b && b->enabled()) kind = "button";
            if (auto* s = o->find<Slider>(); s && s->enabled()) kind = "slider";
            if (!kind)
                if (auto* t = o->find<Text>(); t && t->enabled() && !t->text().empty())
                    kind = "text";
            if (!kind)
                if (auto* i = o->find<Icon>(); i && i->enabled() && !i->icon.empty()) kind = "icon";
            const ScreenRect r = o->screen_rect();
            if (auto* img = o->find<Image>(); img && img->enabled()) {
                opaque = img->color.a >= 0.8f;
                const float area = (r.x1 - r.x0) * (r.y1 - r.y0);
                // With a 1920 by 1080 reference the limit is 165888 square pixels: a 400 by 400
                // image (160000) is listed, a 420 by 420 one (176400) is not.
                if (!kind && img->color.a > 0.3f && area < icon_share * ref.x * ref.y)
                    kind = "image";
            }
            // A large opaque image stays in the list without a kind, because items_json needs it
            // to hide what it covers.
            if (!kind && !opaque) continue;
            items.push_back({kind, o, r, opaque});
            if (layout) {
                // The signature is raw bytes: formatting numbers every frame costs too much.
                const float sig[] = {r.x0, r.y0, r.x1, r.y1, kind ? 1.0f : 0.0f};
                const std::uint32_t slot = o->slot();
                layout->append(reinterpret_cast<const char*>(sig), sizeof sig);
                layout->append(reinterpret_cast<const char*>(&slot), sizeof slot);
                if (kind) layout->append(kind);
            }
        }
    }
    return items;
}

// Shared edges count as inside, so a panel of exactly the same size covers the element.
bool inside(const ScreenRect& a, const ScreenRect& b) {
    return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
}

bool is_ancestor(const GameObject* maybe, const GameObject* o) {
    for (const GameObject* p = o->parent(); p; p = p->parent())
        if (p == maybe) return true;
    return false;
}

std::string items_json(const std::vector<Item>& items) {
    std::string out = "[";
    bool first = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (!it.kind) continue;
        // Hidden under an opaque image drawn later (a panel over the menu): not on screen.
        bool hidden = false;
        // One later image must cover the whole element; two that cover half each do not hide it.
        // An image below the element in its own tree, such as a button's picture, is drawn later
        // too but belongs to it, so it does not count.
        for (std::size_t j = i + 1; j < items.size() && !hidden; ++j)
            hidden = items[j].opaque && inside(it.r, items[j].r) &&
                     !is_ancestor(it.object, items[j].object);
        if (hidden) continue;
        if (!first) out += ",";
        first = false;
        out += "[";
        append_json_string(out, it.kind);
        out += ",";
        append_json_string(out, it.object->path());
        for (float v : {it.r.x0, it.r.y0, it.r.x1, it.r.y1}) {
            out += ",";
            // Rounded to a tenth of a pixel: 12.34 becomes 12.3.
            append_json_number(out, std::round(v * 10) / 10);
        }
        out += "]";
    }
    return out + "]";
}

std::string ads_json(const Screen& screen) {
    std::string out = "[";
    for (std::size_t i = 0; i < screen.banners.size(); ++i) {
        const BannerOnScreen& b = screen.banners[i];
        if (i) out += ",";
        out += "{\"id\":" + std::to_string(b.id) + ",\"pos\":";
        append_json_string(out, ads::to_string(b.position));
        out += ",\"size\":";
        append_json_string(out, ads::to_string(b.size));
        out += ",\"x\":" + std::to_string(b.x) + ",\"y\":" + std::to_string(b.y) +
               ",\"w\":" + std::to_string(b.width) + ",\"h\":" + std::to_string(b.height) +
               ",\"creative\":" + std::to_string(b.creative) + "}";
    }
    return out + "]";
}

}  // namespace

std::string ScreenTrace::ui_items(Engine& engine) {
    return items_json(visible_items(engine, nullptr));
}

void ScreenTrace::after_slot(Engine& engine, const AdNetwork& network) {
    const Screen screen = network.screen();
    std::string ads = ads_json(screen);
    const std::string full = screen.full_screen ? ads::to_string(screen.full_screen->format) : "";
    // The format joins the compared text only, so a full-screen ad opening or closing over
    // unchanged banners still gives an event.
    ads += full;
    if (ads != last_ads_) {
        last_ads_ = ads;
        trace_.event("ad_screen", {{"banners", ads_json(screen)}, {"full_screen", full}});
    }
    std::string layout;
    auto items = visible_items(engine, &layout);
    Scene* active = engine.active_scene();
    const std::string scene = active ? active->name() : "";
    if (layout == last_layout_ && scene == last_scene_) return;
    last_layout_ = std::move(layout);
    last_scene_ = scene;
    std::string ui = items_json(items);
    // The signature holds exact floats and covered items too, so it can change while the list does
    // not: a move from 10.01 to 10.04 is written as 10 both times.
    if (ui == last_ui_) return;
    last_ui_ = std::move(ui);
    const Vec2 ref = engine.build().ui_reference;
    trace_.event("ui", {{"scene", scene},
                        {"ref_w", static_cast<double>(ref.x)},
                        {"ref_h", static_cast<double>(ref.y)},
                        {"items", last_ui_}});
}

}  // namespace snow::sandbox
