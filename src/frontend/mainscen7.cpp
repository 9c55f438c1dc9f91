/*
 * Runs the main menu as a set of panels, with buttons that hide one and show another. The way into
 * a level goes through play, mode and levels: each puts up a loading panel and starts a sequence
 * that waits, asks for an interstitial and then opens the next panel or, at the end, the gameplay
 * scene. The choice made in levels is written to Levelno before that load. Locks and coins are
 * read from the prefs, and the outside links are put together from the build settings.
 */
#include "frontend/mainscen7.h"

#include <cctype>

#include "ads/AdsManager.h"
#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"
#include "platform/scene/animation.h"
#include "platform/scene/input.h"

using snow::Sequence;
using snow::wait;

// A reference, not a copy: a write to Levelno changes saved::selected_level itself, so readers of
// either see the same level.
std::int32_t& mainscen7::Levelno = saved::selected_level;

void mainscen7::describe(snow::Schema<mainscen7>& s) {
    s.field("menupnl", &mainscen7::menupnl);
    s.field("levlpnl", &mainscen7::levlpnl);
    s.field("exitpannel", &mainscen7::exitpannel);
    s.field("setngpnl", &mainscen7::setngpnl);
    s.field("modepnl", &mainscen7::modepnl);
    s.field("loadingpanel", &mainscen7::loadingpanel);
    s.field("aboutpnl", &mainscen7::aboutpnl);
    s.field("panl", &mainscen7::panl);
    s.field("lodpanl1", &mainscen7::lodpanl1);
    s.field("levellock", &mainscen7::levellock);
    s.field("COINS", &mainscen7::COINS);
    s.op("play", &mainscen7::play);
    s.op("mode", &mainscen7::mode);
    s.op("levels", &mainscen7::levels);
    s.op("modeback", &mainscen7::modeback);
    s.op("LVLeback", &mainscen7::LVLeback);
    s.op("SETTING", &mainscen7::SETTING);
    s.op("STNGBACK", &mainscen7::STNGBACK);
    s.op("aboutbtn", &mainscen7::aboutbtn);
    s.op("aboutback", &mainscen7::aboutback);
    s.op("exit", &mainscen7::exit);
    s.op("YES", &mainscen7::YES);
    s.op("NO", &mainscen7::NO);
    s.op("Steer", &mainscen7::Steer);
    s.op("Btns", &mainscen7::Btns);
    s.op("rateus", &mainscen7::rateus);
    s.op("more", &mainscen7::more);
    s.op("pp", &mainscen7::pp);
    s.op("Ad", &mainscen7::Ad);
    s.statics([] { Levelno = 0; });
}

void mainscen7::start() {
    // The sequences below wait in game time, so a scale of 0 left by a paused level would stall
    // them.
    engine().set_time_scale(1);
    engine().prefetch_scene("GamePlaySnow");  // the level the menu leads to, ready when asked
    auto& prefs = engine().prefs();
    // Lock i stands for level i, counted from 0. Locks are only hidden here, never shown, so the
    // scene must start with them visible.
    for (std::int32_t level = 0; level < saved::level_count; ++level)
        if (saved::level_done.get(prefs, level) == 1) levellock.at(level)->set_active(false);
    with_ads([](AdsManager& ads) {
        ads.showAdMobBannerTopLeft();
        ads.showAdMobBannerTopRight();
    });
}

void mainscen7::update() {
    COINS->set_text(std::to_string(saved::coins.get(engine().prefs())));
}

// ---------------------------------------------------------------- buttons

void mainscen7::play() {
    menupnl->set_active(false);
    lodpanl1->set_active(true);
    start_sequence("start", start_seq());
}

void mainscen7::mode() {
    modepnl->set_active(false);
    lodpanl1->set_active(true);
    start_sequence("start1", start1());
}

void mainscen7::levels(std::int32_t lvl) {
    // Set before the sequence starts, as the scene it loads 2.5 seconds later takes its level from
    // here.
    Levelno = lvl;
    loadingpanel->set_active(true);
    levlpnl->set_active(false);
    start_sequence("loadingcall", loadingcall());
    with_ads([](AdsManager& ads) {
        ads.showAdMobBannerTopLeft();
        ads.showAdMobBannerTopRight();
    });
}

void mainscen7::modeback() {
    menupnl->set_active(true);
    modepnl->set_active(false);
}

void mainscen7::LVLeback() {
    levlpnl->set_active(false);
    modepnl->set_active(true);
}

void mainscen7::SETTING() {
    menupnl->set_active(false);
    setngpnl->set_active(true);
}

void mainscen7::STNGBACK() {
    menupnl->set_active(true);
    setngpnl->set_active(false);
}

void mainscen7::aboutbtn() {
    aboutpnl->set_active(true);
    menupnl->set_active(false);
    start_sequence("PANL", PANL());
}

void mainscen7::aboutback() {
    aboutpnl->set_active(false);
    menupnl->set_active(true);
}

void mainscen7::exit() {
    menupnl->set_active(false);
    exitpannel->set_active(true);
    with_ads([](AdsManager& ads) {
        ads.showAdMobBannerTopLeft();
        ads.showAdMobBannerTopRight();
    });
}

// Quitting writes everything the store holds before the app goes.
void mainscen7::YES() {
    engine().quit();
}

void mainscen7::NO() {
    menupnl->set_active(true);
    exitpannel->set_active(false);
}

void mainscen7::Steer() {
    snow::set_control_scheme(engine(), snow::ControlScheme::wheel);
}

void mainscen7::Btns() {
    snow::set_control_scheme(engine(), snow::ControlScheme::buttons);
}

// ---------------------------------------------------------------- links

namespace {
// Query values go in percent-encoded, so a setting cannot add parameters or paths.
std::string encode(const std::string& v) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because std::isalnum is undefined for most negative values and a negative byte
    // would give hex a negative index.
    for (unsigned char c : v) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // One byte becomes three characters: '/' is 0x2F, so its high half 2 and low half 15
            // give %2F.
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}
}  // namespace

std::string mainscen7::store_page(const char* path, const std::string& id) const {
    const auto& build = engine().build();
    // Only the id is encoded; store_url and path go in as they are. With the path
    // /store/apps/details, the id "a b" gives an address ending in /store/apps/details?id=a%20b.
    return build.setting("store_url") + path + "?id=" + encode(id);
}

void mainscen7::rateus() {
    engine().open_url(store_page("/store/apps/details", engine().build().setting("package_id")));
}

void mainscen7::more() {
    engine().open_url(store_page("/store/apps/dev", engine().build().setting("developer_id")));
}

void mainscen7::pp() {
    engine().open_url(engine().build().setting("privacy_url"));
}

void mainscen7::Ad() {
    engine().open_url(store_page("/store/apps/details", engine().build().setting("other_game_id")));
}

// ---------------------------------------------------------------- sequences

Sequence mainscen7::start_seq() {
    // The loading panel stays up for 2.5 seconds (1 + 1.5), with the interstitial asked for in
    // between, so the mode panel appears only after that.
    co_await wait(1);
    with_ads([](AdsManager& ads) { ads.showAdmobInterstitial(); });
    co_await wait(1.5);
    lodpanl1->set_active(false);
    modepnl->set_active(true);
}

Sequence mainscen7::start1() {
    co_await wait(1);
    with_ads([](AdsManager& ads) { ads.showAdmobInterstitial(); });
    co_await wait(1.5);
    lodpanl1->set_active(false);
    levlpnl->set_active(true);
}

Sequence mainscen7::loadingcall() {
    // Also 2.5 seconds, but the interstitial is asked for later, one second before the load. The
    // loading panel is not hidden again, as the gameplay scene follows it.
    co_await wait(1.5);
    with_ads([](AdsManager& ads) { ads.showAdmobInterstitial(); });
    co_await wait(1);
    engine().load_scene("GamePlaySnow");
}

Sequence mainscen7::PANL() {
    // Time alone ends the animation here: it is disabled 71 seconds after the about panel was
    // opened.
    co_await wait(71);
    panl->get<snow::Animation>().set_enabled(false);
}
