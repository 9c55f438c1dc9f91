/*
 * Decides which object a point, key or action reaches, runs the bindings of the button found there
 * and sets slider values. hit_test picks the front object and button_at climbs from it to a
 * button; front_button, for keys and actions, and click both ask button_at whether a press at the
 * centre would arrive. click and slide return an empty string once they have acted, otherwise the
 * reason they did not. When the engine has a trace, clicks and new text or slider values are
 * recorded in it.
 */
#include "platform/scene/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/schema.h"
#include "platform/core/trace.h"

namespace snow {

void Text::describe(Schema<Text>& s) {
    s.field("text", &Text::text_);
    s.field("color", &Text::color);
    s.field("font_size", &Text::font_size);
    s.field("raycast_target", &Text::raycast_target);
}

void Text::set_text(std::string_view value) {
    // Labels set every frame (the menu's coin count) would fill a trace with the same line.
    if (value == text_) return;
    text_ = value;
    if (auto* trace = engine().trace())
        trace->event("text", {{"obj", game_object().path()}, {"value", text_}});
}

void Image::describe(Schema<Image>& s) {
    s.field("color", &Image::color);
    s.field("raycast_target", &Image::raycast_target);
    s.field("sprite", &Image::sprite);
}

void Icon::describe(Schema<Icon>& s) {
    s.field("icon", &Icon::icon);
    s.field("color", &Icon::color);
}

void Button::describe(Schema<Button>& s) {
    s.field("interactable", &Button::interactable);
    // The list is handed over as an untyped pointer, so whatever handles FieldKind::bindings must
    // agree with the type of on_click.
    s.custom("on_click", FieldKind::bindings,
             [](Component& c) -> void* { return &static_cast<Button&>(c).on_click; });
    s.field("key", &Button::key);
    s.field("action", &Button::action);
}

// The action field holds names separated by blanks, and only a whole name matches: "gas horn"
// answers "horn" but not "ho".
bool Button::answers(std::string_view action_name) const {
    std::string_view rest = action;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        if (rest.substr(0, blank) == action_name) return true;
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    return false;
}

void TouchOnly::describe(Schema<TouchOnly>&) {}

// A TouchOnly on the object or on any of its parents hides it while touch_controls is off.
bool shown(const Engine& engine, const GameObject& object) {
    if (!object.active_in_hierarchy() || object.destroyed()) return false;
    if (engine.input().touch_controls) return true;
    for (const GameObject* o = &object; o; o = o->parent())
        if (auto* t = o->find<TouchOnly>(); t && t->enabled()) return false;
    return true;
}

// Runs the bindings in list order. Whether the button is enabled, interactable or covered is the
// caller's to check.
void Button::press() {
    auto& eng = engine();
    // The tape is asked before anything runs, so a refused press has no effect on the bindings.
    if (!eng.tape().admit_press(game_object())) return;
    for (auto& b : on_click) {
        switch (b.kind) {
            case ButtonBinding::Kind::activate:
                eng.call(*this, "click", [&] { b.object->set_active(true); });
                break;
            case ButtonBinding::Kind::deactivate:
                eng.call(*this, "click", [&] { b.object->set_active(false); });
                break;
            case ButtonBinding::Kind::call: {
                Component* target = b.target.get_base();
                // Without a target there is no type in which to look up the op, so the dereference
                // itself is run, inside eng.call under this button.
                if (!target) {
                    eng.call(*this, "click", [&] { b.target.deref_base(); });
                    break;
                }
                const OpInfo& op = target->type().ops[b.op];
                // Caught for each binding, so that an op that throws does not keep the later ones
                // from running.
                try {
                    op.call(*target, b.arg);
                } catch (...) {
                    eng.report(*target, "click " + op.name, std::current_exception());
                }
                break;
            }
        }
    }
}

void Slider::describe(Schema<Slider>& s) {
    s.field("value", &Slider::value_);
    s.field("min_value", &Slider::min_value);
    s.field("max_value", &Slider::max_value);
    s.field("whole_numbers", &Slider::whole_numbers);
    s.field("interactable", &Slider::interactable);
}

void Slider::set_value(float value) {
    // A slider may run backwards, with min_value above max_value; std::clamp needs its bounds in
    // order.
    float lo = std::min(min_value, max_value);
    float hi = std::max(min_value, max_value);
    // NaN compares false with everything and would pass through the clamp unchanged.
    if (!(value == value)) value = lo;  // NaN
    value = std::clamp(value, lo, hi);
    if (whole_numbers) value = std::round(value);
    value_ = value;
    // Unlike set_text, setting the same value again still records an event.
    if (auto* trace = engine().trace())
        trace->event("slider", {{"obj", game_object().path()}, {"value", value_}});
}

// Uses the bounds unsorted, so a backwards slider works: from 10 to 0 on a rect from x 100 to 300,
// x 150 gives 7.5. A rect without width gives min_value. Rounding is left to set_value.
float Slider::value_at(float x) const {
    ScreenRect r = game_object().screen_rect();
    float w = r.x1 - r.x0;
    float f = w > 0 ? std::clamp((x - r.x0) / w, 0.0f, 1.0f) : 0.0f;
    return min_value + f * (max_value - min_value);
}

namespace {
bool takes_presses(const GameObject& o) {
    for (auto& c : o.components()) {
        if (!c->enabled()) continue;
        if (auto* img = dynamic_cast<const Image*>(c.get()); img && img->raycast_target)
            return true;
        if (auto* txt = dynamic_cast<const Text*>(c.get()); txt && txt->raycast_target) return true;
        // A button counts even when it is not interactable, so it still covers what lies behind
        // it.
        if (dynamic_cast<const Button*>(c.get())) return true;
        if (dynamic_cast<const Slider*>(c.get())) return true;
    }
    return false;
}
}  // namespace

// The last match wins: later objects, and later scenes, count as in front of earlier ones.
GameObject* hit_test(Engine& engine, float x, float y) {
    GameObject* top = nullptr;
    for (Scene* scene : engine.loaded_scenes()) {
        for (GameObject* o : scene->objects_in_order()) {
            if (!o->rect || !shown(engine, *o)) continue;
            if (!takes_presses(*o)) continue;
            if (o->screen_rect().contains(x, y)) top = o;
        }
    }
    return top;
}

// Climbing the parents lets a press on a button's label reach the button. The first enabled Button
// decides: if it is not interactable the press is lost rather than passed to a button further up.
Button* button_at(Engine& engine, float x, float y) {
    for (GameObject* o = hit_test(engine, x, y); o; o = o->parent()) {
        if (auto* b = o->find<Button>(); b && b->enabled()) return b->interactable ? b : nullptr;
    }
    return nullptr;
}

namespace {
// Of the buttons that `pick` takes, the front one that a press at its centre would reach.
template <class F>
Button* front_button(Engine& engine, F&& pick) {
    Button* front = nullptr;
    for (Scene* scene : engine.loaded_scenes()) {
        for (GameObject* o : scene->objects_in_order()) {
            if (!o->active_in_hierarchy() || !o->rect || o->destroyed()) continue;
            auto* b = o->find<Button>();
            // pick comes before the reach test because button_at walks every loaded scene again
            // for each candidate.
            if (!b || !b->enabled() || !b->interactable || !pick(*b)) continue;
            const ScreenRect r = o->screen_rect();
            // This also drops buttons hidden by TouchOnly, since hit_test skips whatever shown()
            // refuses.
            if (button_at(engine, r.cx(), r.cy()) == b) front = b;
        }
    }
    return front;
}
}  // namespace

Button* button_for_key(Engine& engine, std::string_view key) {
    // A button without a key holds an empty one and would match here.
    if (key.empty()) return nullptr;
    return front_button(engine, [&](const Button& b) { return b.key == key; });
}

Button* button_for_action(Engine& engine, std::string_view action) {
    if (action.empty()) return nullptr;
    return front_button(engine, [&](const Button& b) { return b.answers(action); });
}

// Presses only if a press at the object's centre would reach this very button.
std::string click(Engine& engine, GameObject& object) {
    if (!object.active_in_hierarchy()) return "it is inactive";
    auto* button = object.find<Button>();
    if (!button) return "it is not a button";
    if (!button->enabled() || !button->interactable) return "the button is not interactable";
    ScreenRect r = object.screen_rect();
    float x = r.cx();
    float y = r.cy();
    if (button_at(engine, x, y) != button) {
        GameObject* top = hit_test(engine, x, y);
        return "it is covered by " + (top ? top->path() : std::string("nothing that presses"));
    }
    if (auto* trace = engine.trace()) trace->event("click", {{"obj", object.path()}});
    button->press();
    return {};
}

std::string slide(Engine& engine, GameObject& object, float value) {
    if (!object.active_in_hierarchy()) return "it is inactive";
    auto* slider = object.find<Slider>();
    if (!slider) return "it is not a slider";
    if (!slider->enabled() || !slider->interactable) return "the slider is not interactable";
    ScreenRect r = object.screen_rect();
    GameObject* top = hit_test(engine, r.cx(), r.cy());
    bool reaches = false;
    // The slider counts as reached when the front object is the slider itself or anything below
    // it, such as a child image.
    for (GameObject* o = top; o; o = o->parent())
        if (o == &object) reaches = true;
    if (!reaches)
        return "it is covered by " + (top ? top->path() : std::string("nothing that presses"));
    if (auto* trace = engine.trace()) trace->event("click", {{"obj", object.path()}});
    // On an object that is also a button, the bindings run before the value changes and so still
    // see the old one.
    if (auto* button = object.find<Button>(); button && button->enabled() && button->interactable)
        button->press();
    slider->set_value(value);
    return {};
}

}  // namespace snow
