/*
 * Plays a parsed script against a game session, one command after another, and turns the first
 * failure into an exit code and a message with the script's file and line. Each verb is looked up
 * in a table of member functions. Game time moves only through tick, which the waiting verbs call;
 * the other verbs act at the current instant, so their effects on later frames show once a
 * following command ticks. Commands share the session, its engine, the slot counter and the
 * autopilot, and give up by throwing ScriptFailure, which the run loop catches.
 */
#include <memory>
#include <optional>

#include "app/autopilot.h"
#include "app/exit_codes.h"
#include "app/lookup.h"
#include "app/scenario.h"
#include "app/scenario_world.h"
#include "app/session.h"
#include "frontend/mainscen7.h"
#include "platform/core/scene_data.h"
#include "platform/physics/collider.h"
#include "platform/physics/vehicle.h"
#include "platform/sandbox/ad_network.h"
#include "platform/sandbox/overlays.h"
#include "platform/scene/input.h"
#include "platform/scene/ui.h"

namespace {

using snow::GameObject;

class Runner {
  public:
    Runner(Session& session, const Script& script, double fps, std::filesystem::path shots)
        : world_(session),
          s_(session),
          e_(session.engine()),
          script_(script),
          dt_(1.0 / fps),
          shots_(std::move(shots)) {}

    // The lookup pass sits outside the try block, so an unknown verb leaves as std::logic_error
    // before the engine starts, not as a RunResult. After that, the first ScriptFailure ends the
    // script and later commands do not run.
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
            world_.next_command();
            try {
                (this->*step_of(c))(c);
            } catch (const ScriptFailure& f) {
                // The failure carries its own exit code, so a window that cannot show the game
                // ends differently from an unmet expectation.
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
    // The runner's side of the script language: what each verb that the parser takes does (the
    // table below the class; the expectations' checks are in scenario_expect.cpp).
    using Step = void (Runner::*)(const ScriptCommand&);
    struct Command {
        std::string_view verb;
        Step run;
    };
    // The bound comes from the initializer below the class. The range-for in step_of needs the
    // complete array, so that function has to be defined after the table.
    static const Command commands_[];
    static Step step_of(const ScriptCommand& c);

    std::string where(const ScriptCommand& c) const {
        return script_.file + ":" + std::to_string(c.line) + ": ";
    }
    // The game ended because a scene could not be loaded; the script ends with it.
    std::string load_failure() const { return "a scene failed to load: " + e_.load_error(); }

    // One frame slot of the device's clock: the game sees it only in the foreground.
    // Frames fall on the grid k * dt of the device's clock. The autopilot drives just
    // before the frame, as a player's input arrives before it.
    void tick() {
        // The time is slot_ * dt_ rather than a running sum, so rounding errors do not pile up
        // over a long script. The increment comes first: at 50 fps the first frame falls at 0.02,
        // not at 0.
        ++slot_;
        s_.set_wall(static_cast<double>(slot_) * dt_);
        s_.before_slot(dt_);
        // Checked before the autopilot and the frame, so a closed window gets no further game
        // frame.
        if (s_.desktop() && s_.desktop()->closed()) fail("the window was closed");
        if (autopilot_ && !e_.in_background() && !e_.quit_requested()) autopilot_->update();
        e_.frame(dt_);
        s_.after_slot();
        // Thrown directly instead of through fail, because this failure needs the no_window exit
        // code.
        if (const std::string& why = s_.window_failure(); !why.empty())
            throw ScriptFailure{"the window cannot show the game: " + why, exit_code::no_window};
        if (!e_.load_error().empty()) fail(load_failure());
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

    // Built from the constructor's session parameter, not from s_: members are initialized in
    // declaration order and s_ is not bound yet at this point.
    ScriptWorld world_;
    Session& s_;
    snow::Engine& e_;
    // Held by reference, so the script must outlive the runner.
    const Script& script_;
    // Seconds per frame slot, 1 / fps; fps must be above zero.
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

Runner::Step Runner::step_of(const ScriptCommand& c) {
    for (const Command& k : commands_)
        if (k.verb == c.verb) return k.run;
    throw std::logic_error("the runner has no command \"" + std::string(c.verb) + "\"");
}

// ---------------------------------------------------------------- the commands

void Runner::wait(const ScriptCommand& c) {
    // The end is on the wall clock and need not fall on the frame grid. With dt_ 0.1, a wait of
    // 0.25 from 0 ticks at 0.1 and 0.2 and then leaves the wall at 0.25; the next slot is still
    // 0.3.
    double end = s_.wall() + c.number;
    // The 1e-9 lets in a slot that rounding puts just past the end: 3 * 0.1 comes out slightly
    // above 0.3, and without the margin a wait of 0.3 would lose its third frame.
    while (static_cast<double>(slot_ + 1) * dt_ <= end + 1e-9)
        tick();
    // The max keeps the clock from stepping back when the last slot was let in by that margin.
    s_.set_wall(std::max(end, s_.wall()));
}

void Runner::frames(const ScriptCommand& c) {
    for (std::int64_t i = 0; i < c.integer; ++i)
        tick();
}

// Does not look at the load error itself. A failure is reported by the next tick, under the line
// of the command that ticks, or by the last check in run if no tick follows.
void Runner::load(const ScriptCommand& c) {
    e_.load_scene(c.args[0]);
}

void Runner::level(const ScriptCommand& c) {
    mainscen7::Levelno = static_cast<std::int32_t>(c.integer);
}

void Runner::click(const ScriptCommand& c) {
    GameObject& o = world_.object(c.args[0]);
    // The consent form is modal: the game behind it takes no input.
    if (s_.consent().form_open()) fail("cannot click " + o.path() + ": the consent form is open");
    // An empty string means the click went through; otherwise it is the reason for the refusal.
    // The same holds for slide.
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
    // The overlays are asked before the ad check, so a key that the consent form takes works even
    // while a full-screen ad is up.
    if (const snow::overlay::Hit hit = stack.key(name); hit.taken) {
        snow::overlay::Stack::fire(hit);
        return;
    }
    if (s_.ads().screen().full_screen)
        fail("cannot press " + name + ": a full-screen ad covers the game");
    snow::press_key(e_, name);
}

void Runner::slide(const ScriptCommand& c) {
    GameObject& o = world_.object(c.args[0]);
    if (s_.consent().form_open()) fail("cannot slide " + o.path() + ": the consent form is open");
    std::string why = snow::slide(e_, o, static_cast<float>(c.number));
    if (!why.empty()) fail("cannot slide " + o.path() + ": " + why);
}

void Runner::call(const ScriptCommand& c) {
    snow::Component& comp = world_.single(c.args[0]);
    const snow::OpInfo* op = comp.type().op(c.args[1]);
    // A call without an argument in the script passes 0.
    e_.call(comp, "call " + op->name, [&] { op->call(comp, c.arg.value_or(0)); });
}

// Delivers the trigger event straight to the zone's collider; the truck is not moved there.
void Runner::enter(const ScriptCommand& c) {
    GameObject& zone = world_.object(c.args[0]);
    auto* collider = zone.find<snow::BoxCollider>();
    if (!collider) fail(zone.path() + " has no BoxCollider");
    std::string why;
    GameObject* body = find_object(e_, "tag:Player", &why);
    if (!body) fail("no player's truck to enter with: " + why);
    // An inactive or disabled collider gets no event, and the command still succeeds.
    if (collider->is_active_and_enabled()) snow::deliver_trigger_enter(*body, *collider);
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

// The script goes on after this: run does not stop on a requested quit, but tick no longer updates
// the autopilot.
void Runner::quit(const ScriptCommand&) {
    e_.quit();
}

// The arguments are throttle, steer and brake in that order: "drive 1 -0.5 0" is full throttle,
// steer -0.5 and no brake.
void Runner::drive(const ScriptCommand& c) {
    auto& in = snow::driver_input(e_);
    in.throttle = std::stof(c.args[0]);
    in.steer = std::stof(c.args[1]);
    in.brake = std::stof(c.args[2]);
}

// Looks once, with no tick; wait_until is the form that lets time pass.
void Runner::expect(const ScriptCommand& c) {
    Verdict r = check_for(c)(world_, c);
    if (!r.held) fail("expected " + r.expected + ", found " + r.found);
}

// The first autopilot command creates the object, even when it is "off", and later ones reuse it.
// Any word but "guide" and "keys" selects the route mode, so "off" also resets the mode to route
// before disabling.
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
    // The error code overload does not throw when the directory cannot be made; the failed write
    // below then reports the problem.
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
        // Any answer other than "accept" counts as a refusal. The call returns false when there is
        // no open form to answer.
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
        // The format name must be a known one here, since the lookup result is dereferenced
        // without a test; fail-next relies on the same.
        net.set_fill(*snow::sandbox::format_from_string(c.args[0]), c.number);
    } else if (w == "latency") {
        // One number serves for both arguments, so a latency of 2 becomes set_latency(2, 2).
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
    const Check check = check_for(c);
    auto look = [&]() -> Verdict {
        try {
            return check(world_, c);
        } catch (const ScriptFailure& f) {
            // The expected text stays empty because the final message uses c.condition instead.
            return {false, {}, f.message};
        }
    };
    // The first look comes before any tick, so a condition that already holds takes no game time.
    Verdict r = look();
    const double end = s_.wall() + c.within;
    // Same slot rule as in wait. With dt_ 0.1 and a limit of 0.25 from 0, it looks at 0, 0.1 and
    // 0.2, then moves the wall to 0.25 and fails. A failure thrown by tick itself is not retried.
    while (!r.held && static_cast<double>(slot_ + 1) * dt_ <= end + 1e-9) {
        tick();
        r = look();
    }
    // On success the wall stays at the slot where the condition held, not at the end of the limit.
    if (r.held) return;
    s_.set_wall(std::max(end, s_.wall()));
    fail("expected " + c.condition + " within " + fmt(c.within) + " s, found " + r.found);
}

// Plain values are stored directly. References go in two steps: names become objects first, and
// the field is written only after every name has resolved, so a bad name leaves the old value in
// place.
void Runner::set_field(const ScriptCommand& c) {
    snow::Component& comp = world_.single(c.args[0]);
    const snow::FieldInfo& f = *comp.type().field(c.args[1]);
    const std::string label = c.args[0] + "." + c.args[1];
    if (snow::is_plain(f.kind)) {
        snow::store_plain_field(comp, f, snow::read_plain_field(c.value, f, label));
        return;
    }
    // References name objects the way the runner does.
    auto resolve = [&](const nlohmann::json& j) -> GameObject* {
        // A JSON null becomes a null pointer, which is how a script clears a reference.
        if (j.is_null()) return nullptr;
        if (!j.is_string()) fail(label + ": expected an object name or null");
        return &world_.object(j.get<std::string>());
    };
    auto component_on = [&](GameObject* o) -> snow::Component* {
        if (!o) return nullptr;
        // The first component the field accepts wins when an object has several. There is no
        // return after fail, so this relies on fail never returning.
        for (auto& k : o->components())
            if (f.accepts(*k)) return k.get();
        fail(label + ": " + o->path() + " has no " + f.target_type);
    };
    bool list = f.kind == snow::FieldKind::object_list || f.kind == snow::FieldKind::component_list;
    // The shape has to match before the names are read. A null is not an array, so a list field is
    // emptied with [] and not with null.
    if (list != c.value.is_array())
        fail(label + (list ? ": expected a list" : ": expected one name"));
    std::vector<GameObject*> objs;
    if (list)
        for (auto& j : c.value)
            objs.push_back(resolve(j));
    else
        objs.push_back(resolve(c.value));
    // Points into the field's own string, so it stays valid only as long as that FieldInfo does.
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
        // The component kinds, single and list; the plain kinds have already returned above.
        default: {
            std::vector<snow::Component*> targets;
            targets.reserve(objs.size());
            for (auto* o : objs)
                targets.push_back(component_on(o));
            f.assign_components(comp, targets, name);
        }
    }
}

}  // namespace

// Makes a new Runner for each call, so slots count from zero again and the first tick sets the
// session's wall to 1 / fps. Exceptions other than ScriptFailure pass through to the caller.
RunResult run_script(Session& session, const Script& script, double fps,
                     const std::filesystem::path& screenshot_dir) {
    return Runner(session, script, fps, screenshot_dir).run();
}
