// The scenario runner's expectations (`expect NAME ...`, `wait-until SECONDS NAME ...`):
// what each condition the parser takes looks at, and what it found when it does not hold.
#include <cmath>
#include <string>
#include <variant>

#include "ads/AdsManager.h"
#include "app/scenario_world.h"
#include "app/session.h"
#include "frontend/mainscen7.h"
#include "platform/core/prefs.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/vehicle.h"
#include "platform/sandbox/ad_network.h"
#include "platform/scene/animation.h"
#include "platform/scene/camera.h"
#include "platform/scene/ui.h"

namespace {

using snow::GameObject;

// Held or not, both texts are built before the call, so a check gives its outcome in one
// expression. They arrive by value and are moved into the Verdict.
Verdict verdict(bool held, std::string expected, std::string found) {
    return {held, std::move(expected), std::move(found)};
}

// Having no active scene is an ordinary failed verdict. The null test stands before the name is
// read, both for the text and for the comparison.
Verdict is_scene(ScriptWorld& w, const ScriptCommand& c) {
    auto* scene = w.engine().active_scene();
    std::string found = scene ? "\"" + scene->name() + "\"" : "no scene";
    return verdict(scene && scene->name() == c.args[0], "scene \"" + c.args[0] + "\"", found);
}

// Serves both `active` and `inactive`. An object switched on under a parent that is off counts as
// inactive, and the found text says that the parent is the cause, so a script writer does not look
// for the fault on the object itself.
Verdict is_active(ScriptWorld& w, const ScriptCommand& c) {
    GameObject& o = w.object(c.args[0]);
    bool want = c.what == "active";
    std::string state = o.active_in_hierarchy() ? "active"
                        : o.active_self()       ? "inactive (a parent is inactive)"
                                                : "inactive";
    return verdict(o.active_in_hierarchy() == want, std::string(c.what) + " " + o.path(), state);
}

Verdict is_text(ScriptWorld& w, const ScriptCommand& c) {
    GameObject& o = w.object(c.args[0]);
    auto* text = o.find<snow::Text>();
    // A missing component goes to fail, not into a verdict. The code after it reads through the
    // pointer, so fail must not return.
    if (!text) fail(o.path() + " has no Text");
    return verdict(text->text() == c.args[1], "text \"" + c.args[1] + "\" on " + o.path(),
                   "\"" + text->text() + "\"");
}

// The kind of the stored value matters as well as its number: a pref stored as float 3 does not
// meet `pref KEY int 3`, and the found text names the kind it has.
Verdict is_pref(ScriptWorld& w, const ScriptCommand& c) {
    auto v = w.session().prefs().find(c.args[0]);
    auto show = [&]() -> std::string {
        if (!v) return "absent";
        if (auto* i = std::get_if<std::int32_t>(&*v)) return "int " + std::to_string(*i);
        // Whatever is not an int is read as a float here; std::get would throw for a value of a
        // third kind, so a new kind of pref needs its own branch.
        return "float " + fmt(std::get<float>(*v));
    };
    const std::string& kind = c.args[1];
    // The parser lets three kinds through: absent, int and float. The first two return from their
    // branches, so what is left below is float.
    if (kind == "absent") return verdict(!v, "pref " + c.args[0] + " absent", show());
    if (kind == "int") {
        auto* i = v ? std::get_if<std::int32_t>(&*v) : nullptr;
        return verdict(i && *i == c.integer,
                       "pref " + c.args[0] + " int " + std::to_string(c.integer), show());
    }
    auto* f = v ? std::get_if<float>(&*v) : nullptr;
    // The script's number was parsed as a double. It is narrowed first because 0.1 as a double and
    // 0.1 as a float are different values, and the comparison is exact.
    return verdict(f && *f == static_cast<float>(c.number),
                   "pref " + c.args[0] + " float " + fmt(c.number), show());
}

// The level is read from mainscen7's own Levelno, so the world parameter is there just to fit the
// Check signature.
Verdict is_level(ScriptWorld&, const ScriptCommand& c) {
    return verdict(mainscen7::Levelno == c.integer, "level " + std::to_string(c.integer),
                   "level " + std::to_string(mainscen7::Levelno));
}

// A substring is enough to match. The found text is a fixed "none", as there is no near miss to
// show.
Verdict is_logged(ScriptWorld& w, const ScriptCommand& c) {
    return verdict(w.session().log().contains(c.args[0]),
                   "a log line containing \"" + c.args[0] + "\"", "none");
}

// Both limits are strict: at exactly 50 km/h neither `speed-below 50` nor `speed-above 50` holds.
Verdict is_speed(ScriptWorld& w, const ScriptCommand& c) {
    double kmh = w.truck().speed_kmh();
    bool below = c.what == "speed-below";
    return verdict(
        below ? kmh < c.number : kmh > c.number,
        std::string(below ? "a speed below " : "a speed above ") + fmt(c.number) + " km/h",
        fmt(kmh) + " km/h");
}

// Compared within 1e-6 because a decimal such as 0.1 is about 1.5e-9 off once held in single
// precision.
Verdict is_drag(ScriptWorld& w, const ScriptCommand& c) {
    GameObject& o = w.object(c.args[0]);
    auto* body = o.find<snow::Rigidbody>();
    if (!body) fail(o.path() + " has no Rigidbody");
    return verdict(std::fabs(body->drag() - c.number) < 1e-6,
                   "drag " + fmt(c.number) + " on " + o.path(), fmt(body->drag()));
}

Verdict is_on(ScriptWorld& w, const ScriptCommand& c) {
    GameObject& o = w.object(c.args[0]);
    const bool anim = c.what == "anim";
    // The casts to the shared base give both arms of the conditional one type; pointers to two
    // unrelated component classes would not compile there.
    snow::Component* comp = anim ? static_cast<snow::Component*>(o.find<snow::Animation>())
                                 : static_cast<snow::Component*>(o.find<snow::BoxCollider>());
    if (!comp) fail(o.path() + (anim ? " has no Animation" : " has no BoxCollider"));
    bool want = c.args[1] == "on";
    return verdict(comp->enabled() == want,
                   std::string(c.what) + " " + c.args[1] + " on " + o.path(),
                   comp->enabled() ? "on" : "off");
}

// Compares the object's address, not its name, so another object of the same name that carries the
// showing camera does not pass.
Verdict is_camera(ScriptWorld& w, const ScriptCommand& c) {
    GameObject& o = w.object(c.args[0]);
    snow::Camera* showing = w.engine().showing_camera();
    return verdict(showing && &showing->game_object() == &o, "camera " + o.path(),
                   showing ? showing->game_object().path() : std::string("no camera"));
}

Verdict is_timescale(ScriptWorld& w, const ScriptCommand& c) {
    double t = w.engine().time().time_scale;
    return verdict(std::fabs(t - c.number) < 1e-9, "time scale " + fmt(c.number), fmt(t));
}

Verdict is_volume(ScriptWorld& w, const ScriptCommand& c) {
    double vol = w.engine().listener_volume();
    return verdict(std::fabs(vol - c.number) < 1e-6, "volume " + fmt(c.number), fmt(vol));
}

// The value is read from the Slider component on the named object itself; an object without one
// ends in fail before the comparison.
Verdict is_slider(ScriptWorld& w, const ScriptCommand& c) {
    GameObject& o = w.object(c.args[0]);
    auto* slider = o.find<snow::Slider>();
    if (!slider) fail(o.path() + " has no Slider");
    return verdict(std::fabs(slider->value() - c.number) < 1e-6,
                   "slider " + o.path() + " at " + fmt(c.number), fmt(slider->value()));
}

Verdict is_near(ScriptWorld& w, const ScriptCommand& c) {
    GameObject& o = w.object(c.args[0]);
    snow::Vec3 d = w.truck().game_object().position() - o.position();
    // Height is left out: a truck 3 m away in x and 4 m in z is 5 m away, however far above or
    // below the object it is. The limit itself counts as near.
    double metres = std::hypot(d.x, d.z);
    return verdict(metres <= c.number, "the truck within " + fmt(c.number) + " m of " + o.path(),
                   fmt(metres) + " m");
}

Verdict is_ad_showing(ScriptWorld& w, const ScriptCommand& c) {
    auto screen = w.session().ads().screen();
    std::string found = "no full-screen ad";
    if (auto& f = screen.full_screen)
        found = std::string(snow::ads::to_string(f->format)) + " (" + f->unit_id + ")";
    // "none" is not a format name, so it is settled before the comparison of formats. With an ad
    // up, the verdict fails and names its format and unit.
    if (c.args[0] == "none") return verdict(!screen.full_screen, "no full-screen ad", found);
    return verdict(
        screen.full_screen && snow::ads::to_string(screen.full_screen->format) == c.args[0],
        "a full-screen " + c.args[0] + " ad on screen", found);
}

// A slot is shown while its showing flag is set, hidden while it holds a view that is not
// showing, and none before its first request.
Verdict is_banner(ScriptWorld& w, const ScriptCommand& c) {
    const std::string& slot = c.args[0];
    AdsManager* ads = AdsManager::instance.get();
    // Without an ad manager even `none` and `off-screen` fail, since there is no slot to look at.
    if (!ads) return verdict(false, "banner " + slot + " " + c.args[1], "no ad manager");
    // The result is dereferenced unchecked: it relies on the parser's banner_slot having refused
    // unknown slot names.
    const BannerSlots::SlotState st = *ads->banners().slot_state(slot);
    if (c.args[1] == "on-screen" || c.args[1] == "off-screen") {
        // What the network has on the device's screen, whatever the flags say.
        bool on = false;
        // A slot without a view matches nothing, so a leftover view_id cannot make it count as on
        // screen.
        for (const auto& b : w.session().ads().screen().banners)
            on = on || (st.view && b.id == st.view_id);
        return verdict(on == (c.args[1] == "on-screen"), "banner " + slot + " " + c.args[1],
                       on        ? "on screen"
                       : st.view ? "its view is not on screen"
                                 : "no view");
    }
    // The showing flag is looked at first, so a slot with it set is "shown" whether or not it
    // holds a view. The loaded flag appears in the message and does not affect the verdict.
    const std::string state = st.showing ? "shown" : st.view ? "hidden" : "none";
    auto yes = [](bool b) { return b ? "true" : "false"; };
    return verdict(state == c.args[1], "banner " + slot + " " + c.args[1],
                   state + " (" + slot + "Loaded " + yes(st.loaded) + ", " + slot + "Showing " +
                       yes(st.showing) + ")");
}

Verdict is_consent(ScriptWorld& w, const ScriptCommand& c) {
    const char* status = snow::consent::to_string(w.session().consent().status());
    return verdict(status == c.args[0], "consent " + c.args[0], status);
}

// The fallback of check_for: a condition that the parser accepts but the table below lacks fails
// with its name instead of calling a null pointer.
Verdict is_unknown(ScriptWorld&, const ScriptCommand& c) {
    return verdict(false, "a known condition", "\"" + std::string(c.what) + "\"");
}

struct Expectation {
    std::string_view what;
    Check check;
};

// Names must match the parser's conditions table in scenario_parse.cpp. One added there and not
// here parses well, then fails in is_unknown when it is checked.
const Expectation expectations[] = {
    {"scene", &is_scene},       {"active", &is_active},
    {"inactive", &is_active},   {"text", &is_text},
    {"pref", &is_pref},         {"level", &is_level},
    {"log", &is_logged},        {"speed-below", &is_speed},
    {"speed-above", &is_speed}, {"drag", &is_drag},
    {"anim", &is_on},           {"collider", &is_on},
    {"camera", &is_camera},     {"timescale", &is_timescale},
    {"volume", &is_volume},     {"slider", &is_slider},
    {"near", &is_near},         {"ad-showing", &is_ad_showing},
    {"banner", &is_banner},     {"consent", &is_consent},
};

}  // namespace

// Looks the name up by its text and does not return null, so the caller can call the result
// directly.
Check check_for(const ScriptCommand& c) {
    for (const Expectation& k : expectations)
        if (k.what == c.what) return k.check;
    return &is_unknown;
}
