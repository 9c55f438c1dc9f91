#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

#include "ads/AdsManager.h"
#include "app/autopilot.h"
#include "app/exit_codes.h"
#include "app/lookup.h"
#include "app/scenario.h"
#include "app/session.h"
#include "frontend/mainscen7.h"
#include "platform/core/scene_data.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/vehicle.h"
#include "platform/sandbox/ad_network.h"
#include "platform/sandbox/overlays.h"
#include "platform/scene/animation.h"
#include "platform/scene/camera.h"
#include "platform/scene/input.h"
#include "platform/scene/ui.h"

namespace {

using snow::GameObject;

struct Failure {
    std::string message;
    int exit_code = exit_code::failed;
};

// Whether a condition holds, and what it found, in the words of a failure message.
struct Verdict {
    bool held = false;
    std::string expected;
    std::string found;
};

Verdict verdict(bool held, std::string expected, std::string found) {
    return {held, std::move(expected), std::move(found)};
}

std::string fmt(double d) {
    std::ostringstream s;
    s.precision(9);
    s << d;
    return s.str();
}

class Runner {
  public:
    Runner(Session& session, const Script& script, double fps, std::filesystem::path shots)
        : s_(session),
          e_(session.engine()),
          script_(script),
          dt_(1.0 / fps),
          shots_(std::move(shots)) {}

    RunResult run() {
        // A verb the parser takes and the runner does not is found before anything runs.
        for (const ScriptCommand& c : script_.commands)
            (void)step_of(c);
        e_.start();
        if (!e_.load_error().empty()) {
            if (auto* t = s_.trace()) t->flush();
            return {1, script_.file + ": " + load_failure()};
        }
        for (const ScriptCommand& c : script_.commands) {
            command_objects_.clear();
            try {
                (this->*step_of(c))(c);
            } catch (const Failure& f) {
                RunResult r{f.exit_code, where(c) + f.message};
                if (auto* t = s_.trace()) t->flush();
                return r;
            }
        }
        // A load the last command asked for that could not even be requested.
        if (!e_.load_error().empty()) return {1, script_.file + ": " + load_failure()};
        return {};
    }

  private:
    // The runner's side of the script language: what each verb and each expectation that the
    // parser takes does (the tables below the class).
    using Step = void (Runner::*)(const ScriptCommand&);
    using Check = Verdict (Runner::*)(const ScriptCommand&);
    struct Command {
        std::string_view verb;
        Step run;
    };
    struct Expectation {
        std::string_view what;
        Check check;
    };
    static const Command commands_[];
    static const Expectation expectations_[];
    static Step step_of(const ScriptCommand& c);
    // An expect or wait-until condition's check.
    static Check check_of(const ScriptCommand& c);

    std::string where(const ScriptCommand& c) const {
        return script_.file + ":" + std::to_string(c.line) + ": ";
    }
    [[noreturn]] void fail(std::string what) { throw Failure{std::move(what)}; }
    // The game ended because a scene could not be loaded; the script ends with it.
    std::string load_failure() const { return "a scene failed to load: " + e_.load_error(); }

    // One frame slot of the device's clock: the game sees it only in the foreground.
    // Frames fall on the grid k * dt of the device's clock. The autopilot drives just
    // before the frame, as a player's input arrives before it.
    void tick() {
        ++slot_;
        s_.set_wall(static_cast<double>(slot_) * dt_);
        s_.before_slot(dt_);
        if (s_.desktop() && s_.desktop()->closed()) fail("the window was closed");
        if (autopilot_ && !e_.in_background() && !e_.quit_requested()) autopilot_->update();
        e_.frame(dt_);
        s_.after_slot();
        if (const std::string& why = s_.window_failure(); !why.empty())
            throw Failure{"the window cannot show the game: " + why, exit_code::no_window};
        if (!e_.load_error().empty()) fail(load_failure());
    }

    // Names and paths of live objects do not change, so what a name found stays found while
    // the object lives and the scene stays; `wait-until` asks every frame. A TYPE.FIELD
    // reference is scene data that game code never writes, but `set` can point it elsewhere:
    // it is found once per command (and again after a scene change), not every frame, which
    // would cost a pass over every object. Tags follow which objects are active and are looked
    // up each time.
    GameObject& object(const std::string& name) {
        forget_on_scene_change();
        const bool tag = name.starts_with("tag:");
        auto& found = name.find('.') == std::string::npos ? objects_ : command_objects_;
        if (!tag) {
            if (auto it = found.find(name); it != found.end())
                if (GameObject* o = it->second.get()) return *o;
        }
        std::string why;
        GameObject* o = find_object(e_, name, &why);
        if (!o) fail(why);
        if (!tag) found[name] = snow::ObjectRef(o);
        return *o;
    }
    snow::Component& single(const std::string& type) {
        forget_on_scene_change();
        if (auto it = singles_.find(type); it != singles_.end())
            if (snow::Component* c = it->second.get_base()) return *c;
        std::string why;
        snow::Component* c = find_single_component(e_, type, &why);
        if (!c) fail(why);
        singles_[type] = snow::ComponentRefBase(c);
        return *c;
    }
    void forget_on_scene_change() {
        if (e_.active_scene() == cached_scene_) return;
        cached_scene_ = e_.active_scene();
        objects_.clear();
        command_objects_.clear();
        singles_.clear();
    }

    // The commands.
    void wait(const ScriptCommand& c);
    void frames(const ScriptCommand& c);
    void load(const ScriptCommand& c);
    void level(const ScriptCommand& c);
    void click(const ScriptCommand& c);
    void slide(const ScriptCommand& c);
    void call(const ScriptCommand& c);
    void enter(const ScriptCommand& c);
    void set_field(const ScriptCommand& c);
    void timescale(const ScriptCommand& c);
    void app(const ScriptCommand& c);
    void quit(const ScriptCommand& c);
    void drive(const ScriptCommand& c);
    void expect(const ScriptCommand& c);
    void wait_until(const ScriptCommand& c);
    void autopilot(const ScriptCommand& c);
    void ads(const ScriptCommand& c);
    void screenshot(const ScriptCommand& c);
    void key(const ScriptCommand& c);
    void consent(const ScriptCommand& c);
    void analytics(const ScriptCommand& c);

    // The expectations; an object or component one cannot find is a Failure.
    Verdict is_scene(const ScriptCommand& c);
    Verdict is_active(const ScriptCommand& c);  // active, inactive
    Verdict is_text(const ScriptCommand& c);
    Verdict is_pref(const ScriptCommand& c);
    Verdict is_level(const ScriptCommand& c);
    Verdict is_logged(const ScriptCommand& c);
    Verdict is_speed(const ScriptCommand& c);  // speed-below, speed-above
    Verdict is_drag(const ScriptCommand& c);
    Verdict is_on(const ScriptCommand& c);  // anim, collider
    Verdict is_camera(const ScriptCommand& c);
    Verdict is_timescale(const ScriptCommand& c);
    Verdict is_volume(const ScriptCommand& c);
    Verdict is_slider(const ScriptCommand& c);
    Verdict is_near(const ScriptCommand& c);
    Verdict is_ad_showing(const ScriptCommand& c);
    Verdict is_banner(const ScriptCommand& c);
    Verdict is_consent(const ScriptCommand& c);
    Verdict is_unknown(const ScriptCommand& c);

    // The one live CarController.
    snow::CarController& truck() {
        return static_cast<snow::CarController&>(single("CarController"));
    }

    Session& s_;
    snow::Engine& e_;
    std::map<std::string, snow::ObjectRef> objects_;
    std::map<std::string, snow::ObjectRef> command_objects_;  // TYPE.FIELD, for one command
    std::map<std::string, snow::ComponentRefBase> singles_;
    const snow::Scene* cached_scene_ = nullptr;
    const Script& script_;
    double dt_;
    std::filesystem::path shots_;
    std::int64_t slot_ = 0;
    std::unique_ptr<Autopilot> autopilot_;  // made by the first `autopilot on`
};

const Runner::Command Runner::commands_[] = {
    {"wait", &Runner::wait},
    {"frames", &Runner::frames},
    {"load", &Runner::load},
    {"level", &Runner::level},
    {"click", &Runner::click},
    {"slide", &Runner::slide},
    {"call", &Runner::call},
    {"enter", &Runner::enter},
    {"set", &Runner::set_field},
    {"timescale", &Runner::timescale},
    {"app", &Runner::app},
    {"quit", &Runner::quit},
    {"drive", &Runner::drive},
    {"expect", &Runner::expect},
    {"wait-until", &Runner::wait_until},
    {"autopilot", &Runner::autopilot},
    {"ads", &Runner::ads},
    {"screenshot", &Runner::screenshot},
    {"key", &Runner::key},
    {"consent", &Runner::consent},
    {"analytics", &Runner::analytics},
};

const Runner::Expectation Runner::expectations_[] = {
    {"scene", &Runner::is_scene},       {"active", &Runner::is_active},
    {"inactive", &Runner::is_active},   {"text", &Runner::is_text},
    {"pref", &Runner::is_pref},         {"level", &Runner::is_level},
    {"log", &Runner::is_logged},        {"speed-below", &Runner::is_speed},
    {"speed-above", &Runner::is_speed}, {"drag", &Runner::is_drag},
    {"anim", &Runner::is_on},           {"collider", &Runner::is_on},
    {"camera", &Runner::is_camera},     {"timescale", &Runner::is_timescale},
    {"volume", &Runner::is_volume},     {"slider", &Runner::is_slider},
    {"near", &Runner::is_near},         {"ad-showing", &Runner::is_ad_showing},
    {"banner", &Runner::is_banner},     {"consent", &Runner::is_consent},
};

Runner::Step Runner::step_of(const ScriptCommand& c) {
    for (const Command& k : commands_)
        if (k.verb == c.verb) return k.run;
    throw std::logic_error("the runner has no command \"" + std::string(c.verb) + "\"");
}

Runner::Check Runner::check_of(const ScriptCommand& c) {
    for (const Expectation& k : expectations_)
        if (k.what == c.what) return k.check;
    return &Runner::is_unknown;
}

// ---------------------------------------------------------------- the commands

void Runner::wait(const ScriptCommand& c) {
    double end = s_.wall() + c.number;
    while (static_cast<double>(slot_ + 1) * dt_ <= end + 1e-9)
        tick();
    s_.set_wall(std::max(end, s_.wall()));
}

void Runner::frames(const ScriptCommand& c) {
    for (std::int64_t i = 0; i < c.integer; ++i)
        tick();
}

void Runner::load(const ScriptCommand& c) {
    e_.load_scene(c.args[0]);
}

void Runner::level(const ScriptCommand& c) {
    mainscen7::Levelno = static_cast<std::int32_t>(c.integer);
}

void Runner::click(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    // The consent form is modal: the game behind it takes no input.
    if (s_.consent().form_open()) fail("cannot click " + o.path() + ": the consent form is open");
    std::string why = snow::click(e_, o);
    if (!why.empty()) fail("cannot click " + o.path() + ": " + why);
}

void Runner::key(const ScriptCommand& c) {
    const std::string& name = c.args[0];
    // As the window has it: what the overlays show takes the key first (the consent form's
    // Enter and Escape), then the game (snow::press_key). A full-screen ad has the screen.
    snow::sandbox::ConsentFormOverlay form(s_.consent());
    snow::overlay::Source* sources[] = {&form};
    const snow::overlay::Stack stack(sources, snow::overlay::View{960, 540, s_.wall()});
    if (const snow::overlay::Hit hit = stack.key(name); hit.taken) {
        snow::overlay::Stack::fire(hit);
        return;
    }
    if (s_.ads().screen().full_screen)
        fail("cannot press " + name + ": a full-screen ad covers the game");
    snow::press_key(e_, name);
}

void Runner::slide(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    if (s_.consent().form_open()) fail("cannot slide " + o.path() + ": the consent form is open");
    std::string why = snow::slide(e_, o, static_cast<float>(c.number));
    if (!why.empty()) fail("cannot slide " + o.path() + ": " + why);
}

void Runner::call(const ScriptCommand& c) {
    snow::Component& comp = single(c.args[0]);
    const snow::OpInfo* op = comp.type().op(c.args[1]);
    e_.call(comp, "call " + op->name, [&] { op->call(comp, c.arg.value_or(0)); });
}

void Runner::enter(const ScriptCommand& c) {
    GameObject& zone = object(c.args[0]);
    auto* collider = zone.find<snow::BoxCollider>();
    if (!collider) fail(zone.path() + " has no BoxCollider");
    std::string why;
    GameObject* body = find_object(e_, "tag:Player", &why);
    if (!body) fail("no player's truck to enter with: " + why);
    if (collider->is_active_and_enabled()) e_.deliver_trigger_enter(*body, *collider);
}

void Runner::timescale(const ScriptCommand& c) {
    e_.set_time_scale(c.number);
}

void Runner::app(const ScriptCommand& c) {
    if (c.what == "focus" || c.what == "unfocus")
        e_.set_focus(c.what == "focus");
    else
        e_.set_background(c.what == "background");
}

void Runner::quit(const ScriptCommand&) {
    e_.quit();
}

void Runner::drive(const ScriptCommand& c) {
    auto& in = snow::driver_input(e_);
    in.throttle = std::stof(c.args[0]);
    in.steer = std::stof(c.args[1]);
    in.brake = std::stof(c.args[2]);
}

void Runner::expect(const ScriptCommand& c) {
    Verdict r = (this->*check_of(c))(c);
    if (!r.held) fail("expected " + r.expected + ", found " + r.found);
}

void Runner::autopilot(const ScriptCommand& c) {
    if (!autopilot_) autopilot_ = std::make_unique<Autopilot>(e_);
    autopilot_->set_mode(c.what == "guide"  ? Autopilot::Mode::guide
                         : c.what == "keys" ? Autopilot::Mode::keys
                                            : Autopilot::Mode::route);
    autopilot_->set_enabled(c.what != "off");
}

void Runner::analytics(const ScriptCommand& c) {
    s_.analytics().force_status(snow::analytics::dependency_status_from_string(c.args[0]));
}

void Runner::screenshot(const ScriptCommand& c) {
    const std::string& name = c.args[0];
    auto* desktop = s_.desktop();
    if (!desktop) fail("screenshot needs the window: run without --headless");
    std::error_code ec;
    std::filesystem::create_directories(shots_, ec);
    const auto file = shots_ / (name + ".png");
    if (!desktop->screenshot(e_, s_.wall(), file)) fail("cannot write " + file.string());
    if (auto* t = s_.trace()) t->event("screenshot", {{"name", name}});
}

void Runner::consent(const ScriptCommand& c) {
    auto& service = s_.consent();
    const std::string& arg = c.args[0];
    if (c.what == "region") {
        service.set_region(arg == "eea" ? snow::consent::Region::eea
                                        : snow::consent::Region::other);
    } else if (c.what == "answer") {
        if (!service.answer(arg == "accept")) fail("no consent form is open to " + arg);
    } else if (c.what == "open") {
        if (!service.form_open()) fail("no consent form is open to follow its policy link");
        if (!service.open_privacy_policy())
            fail("the form's privacy policy is not an https address");
    } else if (arg == "update") {
        service.fail_next_update();
    } else {
        service.fail_next_form();
    }
}

void Runner::ads(const ScriptCommand& c) {
    auto& net = s_.ads();
    const std::string_view w = c.what;
    if (w == "fill") {
        net.set_fill(*snow::sandbox::format_from_string(c.args[0]), c.number);
    } else if (w == "latency") {
        net.set_latency(c.number, c.number);
    } else if (w == "fail-next") {
        net.fail_next(*snow::sandbox::format_from_string(c.args[0]));
    } else if (w == "close") {
        net.close();
    } else if (w == "autoclose") {
        net.set_autoclose(c.number);
    } else if (w == "cap") {
        net.set_cap({c.args[0], static_cast<int>(c.number), c.within});
    } else if (w == "refresh") {
        net.set_banner_refresh(c.number);
    }
}

void Runner::wait_until(const ScriptCommand& c) {
    // What stands in the way (an object not loaded yet) is only "not yet" until the time is up.
    const Check check = check_of(c);
    auto look = [&]() -> Verdict {
        try {
            return (this->*check)(c);
        } catch (const Failure& f) {
            return {false, {}, f.message};
        }
    };
    Verdict r = look();
    const double end = s_.wall() + c.within;
    while (!r.held && static_cast<double>(slot_ + 1) * dt_ <= end + 1e-9) {
        tick();
        r = look();
    }
    if (r.held) return;
    s_.set_wall(std::max(end, s_.wall()));
    fail("expected " + c.condition + " within " + fmt(c.within) + " s, found " + r.found);
}

void Runner::set_field(const ScriptCommand& c) {
    snow::Component& comp = single(c.args[0]);
    const snow::FieldInfo& f = *comp.type().field(c.args[1]);
    const std::string label = c.args[0] + "." + c.args[1];
    if (snow::is_plain(f.kind)) {
        snow::store_plain_field(comp, f, snow::read_plain_field(c.value, f, label));
        return;
    }
    // References name objects the way the runner does.
    auto resolve = [&](const nlohmann::json& j) -> GameObject* {
        if (j.is_null()) return nullptr;
        if (!j.is_string()) fail(label + ": expected an object name or null");
        return &object(j.get<std::string>());
    };
    auto component_on = [&](GameObject* o) -> snow::Component* {
        if (!o) return nullptr;
        for (auto& k : o->components())
            if (f.accepts(*k)) return k.get();
        fail(label + ": " + o->path() + " has no " + f.target_type);
    };
    bool list = f.kind == snow::FieldKind::object_list || f.kind == snow::FieldKind::component_list;
    if (list != c.value.is_array())
        fail(label + (list ? ": expected a list" : ": expected one name"));
    std::vector<GameObject*> objs;
    if (list)
        for (auto& j : c.value)
            objs.push_back(resolve(j));
    else
        objs.push_back(resolve(c.value));
    const char* name = f.qualified.c_str();
    switch (f.kind) {
        case snow::FieldKind::object:
            *static_cast<snow::ObjectRef*>(f.address(comp)) = snow::ObjectRef(objs[0], name);
            break;
        case snow::FieldKind::object_list: {
            auto* l = static_cast<snow::ObjectList*>(f.address(comp));
            l->items.clear();
            for (auto* o : objs)
                l->items.emplace_back(o, name);
            l->name_ = name;
            break;
        }
        default: {
            std::vector<snow::Component*> targets;
            targets.reserve(objs.size());
            for (auto* o : objs)
                targets.push_back(component_on(o));
            f.assign_components(comp, targets, name);
        }
    }
}

// ---------------------------------------------------------------- the expectations

Verdict Runner::is_scene(const ScriptCommand& c) {
    auto* scene = e_.active_scene();
    std::string found = scene ? "\"" + scene->name() + "\"" : "no scene";
    return verdict(scene && scene->name() == c.args[0], "scene \"" + c.args[0] + "\"", found);
}

Verdict Runner::is_active(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    bool want = c.what == "active";
    std::string state = o.active_in_hierarchy() ? "active"
                        : o.active_self()       ? "inactive (a parent is inactive)"
                                                : "inactive";
    return verdict(o.active_in_hierarchy() == want, std::string(c.what) + " " + o.path(), state);
}

Verdict Runner::is_text(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    auto* text = o.find<snow::Text>();
    if (!text) fail(o.path() + " has no Text");
    return verdict(text->text() == c.args[1], "text \"" + c.args[1] + "\" on " + o.path(),
                   "\"" + text->text() + "\"");
}

Verdict Runner::is_pref(const ScriptCommand& c) {
    auto v = s_.prefs().find(c.args[0]);
    auto show = [&]() -> std::string {
        if (!v) return "absent";
        if (auto* i = std::get_if<std::int32_t>(&*v)) return "int " + std::to_string(*i);
        return "float " + fmt(std::get<float>(*v));
    };
    const std::string& kind = c.args[1];
    if (kind == "absent") return verdict(!v, "pref " + c.args[0] + " absent", show());
    if (kind == "int") {
        auto* i = v ? std::get_if<std::int32_t>(&*v) : nullptr;
        return verdict(i && *i == c.integer,
                       "pref " + c.args[0] + " int " + std::to_string(c.integer), show());
    }
    auto* f = v ? std::get_if<float>(&*v) : nullptr;
    return verdict(f && *f == static_cast<float>(c.number),
                   "pref " + c.args[0] + " float " + fmt(c.number), show());
}

Verdict Runner::is_level(const ScriptCommand& c) {
    return verdict(mainscen7::Levelno == c.integer, "level " + std::to_string(c.integer),
                   "level " + std::to_string(mainscen7::Levelno));
}

Verdict Runner::is_logged(const ScriptCommand& c) {
    return verdict(s_.log().contains(c.args[0]), "a log line containing \"" + c.args[0] + "\"",
                   "none");
}

Verdict Runner::is_speed(const ScriptCommand& c) {
    double kmh = truck().speed_kmh();
    bool below = c.what == "speed-below";
    return verdict(
        below ? kmh < c.number : kmh > c.number,
        std::string(below ? "a speed below " : "a speed above ") + fmt(c.number) + " km/h",
        fmt(kmh) + " km/h");
}

Verdict Runner::is_drag(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    auto* body = o.find<snow::Rigidbody>();
    if (!body) fail(o.path() + " has no Rigidbody");
    return verdict(std::fabs(body->drag() - c.number) < 1e-6,
                   "drag " + fmt(c.number) + " on " + o.path(), fmt(body->drag()));
}

Verdict Runner::is_on(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    const bool anim = c.what == "anim";
    snow::Component* comp = anim ? static_cast<snow::Component*>(o.find<snow::Animation>())
                                 : static_cast<snow::Component*>(o.find<snow::BoxCollider>());
    if (!comp) fail(o.path() + (anim ? " has no Animation" : " has no BoxCollider"));
    bool want = c.args[1] == "on";
    return verdict(comp->enabled() == want,
                   std::string(c.what) + " " + c.args[1] + " on " + o.path(),
                   comp->enabled() ? "on" : "off");
}

Verdict Runner::is_camera(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    snow::Camera* showing = e_.showing_camera();
    return verdict(showing && &showing->game_object() == &o, "camera " + o.path(),
                   showing ? showing->game_object().path() : std::string("no camera"));
}

Verdict Runner::is_timescale(const ScriptCommand& c) {
    double t = e_.time().time_scale;
    return verdict(std::fabs(t - c.number) < 1e-9, "time scale " + fmt(c.number), fmt(t));
}

Verdict Runner::is_volume(const ScriptCommand& c) {
    double vol = e_.listener_volume();
    return verdict(std::fabs(vol - c.number) < 1e-6, "volume " + fmt(c.number), fmt(vol));
}

Verdict Runner::is_slider(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    auto* slider = o.find<snow::Slider>();
    if (!slider) fail(o.path() + " has no Slider");
    return verdict(std::fabs(slider->value() - c.number) < 1e-6,
                   "slider " + o.path() + " at " + fmt(c.number), fmt(slider->value()));
}

Verdict Runner::is_near(const ScriptCommand& c) {
    GameObject& o = object(c.args[0]);
    snow::Vec3 d = truck().game_object().position() - o.position();
    double metres = std::hypot(d.x, d.z);
    return verdict(metres <= c.number, "the truck within " + fmt(c.number) + " m of " + o.path(),
                   fmt(metres) + " m");
}

Verdict Runner::is_ad_showing(const ScriptCommand& c) {
    auto screen = s_.ads().screen();
    std::string found = "no full-screen ad";
    if (auto& f = screen.full_screen)
        found = std::string(snow::ads::to_string(f->format)) + " (" + f->unit_id + ")";
    if (c.args[0] == "none") return verdict(!screen.full_screen, "no full-screen ad", found);
    return verdict(
        screen.full_screen && snow::ads::to_string(screen.full_screen->format) == c.args[0],
        "a full-screen " + c.args[0] + " ad on screen", found);
}

// A slot is shown while its showing flag is set, hidden while it holds a view that is not
// showing, and none before its first request.
Verdict Runner::is_banner(const ScriptCommand& c) {
    const std::string& slot = c.args[0];
    AdsManager* ads = AdsManager::instance.get();
    if (!ads) return verdict(false, "banner " + slot + " " + c.args[1], "no ad manager");
    const BannerSlots::SlotState st = *ads->banners().slot_state(slot);
    if (c.args[1] == "on-screen" || c.args[1] == "off-screen") {
        // What the network has on the device's screen, whatever the flags say.
        bool on = false;
        for (const auto& b : s_.ads().screen().banners)
            on = on || (st.view && b.id == st.view_id);
        return verdict(on == (c.args[1] == "on-screen"), "banner " + slot + " " + c.args[1],
                       on        ? "on screen"
                       : st.view ? "its view is not on screen"
                                 : "no view");
    }
    const std::string state = st.showing ? "shown" : st.view ? "hidden" : "none";
    auto yes = [](bool b) { return b ? "true" : "false"; };
    return verdict(state == c.args[1], "banner " + slot + " " + c.args[1],
                   state + " (" + slot + "Loaded " + yes(st.loaded) + ", " + slot + "Showing " +
                       yes(st.showing) + ")");
}

Verdict Runner::is_consent(const ScriptCommand& c) {
    const char* status = snow::consent::to_string(s_.consent().status());
    return verdict(status == c.args[0], "consent " + c.args[0], status);
}

Verdict Runner::is_unknown(const ScriptCommand& c) {
    return verdict(false, "a known condition", "\"" + std::string(c.what) + "\"");
}

}  // namespace

RunResult run_script(Session& session, const Script& script, double fps,
                     const std::filesystem::path& screenshot_dir) {
    return Runner(session, script, fps, screenshot_dir).run();
}
