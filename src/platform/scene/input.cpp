#include "platform/scene/input.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"
#include "platform/scene/ui.h"

namespace snow {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct ControlSchemePart final : EnginePart {
    explicit ControlSchemePart(Engine& /*engine*/) {}
    ControlScheme scheme = ControlScheme::wheel;
};

const Text* label_of(const GameObject& o) {
    if (auto* t = o.find<Text>()) return t;
    for (GameObject* c : o.children())
        if (const Text* t = label_of(*c)) return t;
    return nullptr;
}

// Named "ok...", "start..." or "next...", or labelled OK, START or NEXT: a panel made before
// buttons named their actions.
bool means_go_on(const GameObject& o) {
    static constexpr std::string_view words[] = {"ok", "start", "next"};
    const std::string name = lower(o.name());
    std::string label;
    if (const Text* t = label_of(o)) {
        std::string_view v = t->text();
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front())))
            v.remove_prefix(1);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back())))
            v.remove_suffix(1);
        label = lower(v);
    }
    for (std::string_view w : words)
        if (name.starts_with(w) || label == w) return true;
    return false;
}

Button* go_on_button(Engine& engine) {
    const Vec2 screen = engine.build().ui_reference;
    Button* pick = nullptr;
    for (Scene* scene : engine.loaded_scenes()) {
        for (GameObject* o : scene->objects_in_order()) {
            if (!o->rect || !shown(engine, *o)) continue;
            auto* b = o->find<Button>();
            if (!b || !b->enabled() || !b->interactable || !means_go_on(*o)) continue;
            const ScreenRect r = o->screen_rect();
            if (r.cx() < 0 || r.cy() < 0 || r.cx() >= screen.x || r.cy() >= screen.y) continue;
            if (button_at(engine, r.cx(), r.cy()) == b) pick = b;
        }
    }
    return pick;
}

KeyListener* listening(Engine& engine) {
    for (Scene* scene : engine.loaded_scenes())
        for (GameObject* o : scene->objects_in_order()) {
            if (!o->active_in_hierarchy() || o->destroyed()) continue;
            for (auto& c : o->components()) {
                auto* l = dynamic_cast<KeyListener*>(c.get());
                if (l && c->enabled() && l->wants_key()) return l;
            }
        }
    return nullptr;
}

bool press(Engine& engine, Button* b) {
    return b && click(engine, b->game_object()).empty();
}

}  // namespace

Button* button_for(Engine& engine, Action action) {
    const ActionInfo& a = action_info(action);
    if (Button* b = button_for_action(engine, a.name)) return b;
    if (action == Action::back) return button_for_action(engine, action_info(Action::pause).name);
    if (action == Action::confirm) return go_on_button(engine);
    return nullptr;
}

bool press_action(Engine& engine, Action action) {
    return press(engine, button_for(engine, action));
}

bool press_key(Engine& engine, std::string_view name) {
    engine.input().last = InputKind::keys;
    if (KeyListener* l = listening(engine); l && l->key_pressed(name)) return true;
    if (press(engine, button_for_key(engine, name))) return true;
    for (const ActionInfo& a : actions())
        if (key_presses(engine.prefs(), a.action, name) && press_action(engine, a.action))
            return true;
    return false;
}

bool press_pad(Engine& engine, PadButton button) {
    engine.input().last = InputKind::pad;
    const std::optional<Action> action = pad_action(button);
    return action && press_action(engine, *action);
}

ControlScheme control_scheme(Engine& engine) {
    return engine.part<ControlSchemePart>().scheme;
}

void set_control_scheme(Engine& engine, ControlScheme scheme) {
    engine.part<ControlSchemePart>().scheme = scheme;
    if (auto* trace = engine.trace())
        trace->event("control_scheme",
                     {{"value", scheme == ControlScheme::wheel ? "wheel" : "buttons"}});
}

}  // namespace snow
