// Full-screen ads: five interstitial slots, the rewarded interstitial, the rewarded ad and the
// app-open ad. Each holder destroys what it holds before it requests a replacement.
#include <array>
#include <type_traits>
#include <utility>

#include "ads/AdsManager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/schema.h"

using snow::ads::AppOpenAd;
using snow::ads::Error;
using snow::ads::Format;
using snow::ads::InterstitialAd;
using snow::ads::RewardedAd;
using snow::ads::RewardedInterstitialAd;

namespace {

// One row ties a slot's names to its code. Both pointers are pointers to members, so the table can
// be a compile-time constant that owns no ad; an AdsManager has to be supplied to reach one, as in
// this->*slot.ad.
struct InterstitialSlot {
    // Written as the "slot" value in traces; no lookup goes through it.
    const char* field;
    const char* load_op;  // the delayed-call target
    void (AdsManager::*load)();
    std::unique_ptr<InterstitialAd> AdsManager::*ad;
};
// A row's position is the index i used throughout: it picks the entry of admobInterstitialIds,
// sets the show priority and the reload delay. Reordering rows therefore changes which unit id
// each holder gets.
constexpr std::array interstitial_slots = {
    InterstitialSlot{"interstitialAd0", "loadAdMobInterstital0",
                     &AdsManager::loadAdMobInterstital0, &AdsManager::interstitialAd0},
    InterstitialSlot{"interstitialAd1", "loadAdMobInterstital1",
                     &AdsManager::loadAdMobInterstital1, &AdsManager::interstitialAd1},
    InterstitialSlot{"interstitialAd2", "loadAdMobInterstital2",
                     &AdsManager::loadAdMobInterstital2, &AdsManager::interstitialAd2},
    InterstitialSlot{"interstitialAd3", "loadAdMobInterstital3",
                     &AdsManager::loadAdMobInterstital3, &AdsManager::interstitialAd3},
    InterstitialSlot{"interstitialAd4", "loadAdMobInterstital4",
                     &AdsManager::loadAdMobInterstital4, &AdsManager::interstitialAd4},
};

// Resolved at compile time from the ad type. The last branch takes whatever is left, so a fifth ad
// type without its own branch would be traced as app-open.
template <class Ad>
const char* format_of() {
    if constexpr (std::is_same_v<Ad, InterstitialAd>)
        return to_string(Format::interstitial);
    else if constexpr (std::is_same_v<Ad, RewardedInterstitialAd>)
        return to_string(Format::rewarded_interstitial);
    else if constexpr (std::is_same_v<Ad, RewardedAd>)
        return to_string(Format::rewarded);
    else
        return to_string(Format::app_open);
}

// These four overloads let request_full_screen stay one template. Its callback takes a
// unique_ptr<Ad>, which converts to just one of the Loaded types, and that conversion picks the
// SDK call.
void start_load(snow::ads::AdsSdk& sdk, const std::string& unit, const snow::ads::Request& r,
                snow::ads::Loaded<InterstitialAd> done) {
    sdk.load_interstitial(unit, r, std::move(done));
}
void start_load(snow::ads::AdsSdk& sdk, const std::string& unit, const snow::ads::Request& r,
                snow::ads::Loaded<RewardedInterstitialAd> done) {
    sdk.load_rewarded_interstitial(unit, r, std::move(done));
}
void start_load(snow::ads::AdsSdk& sdk, const std::string& unit, const snow::ads::Request& r,
                snow::ads::Loaded<RewardedAd> done) {
    sdk.load_rewarded(unit, r, std::move(done));
}
void start_load(snow::ads::AdsSdk& sdk, const std::string& unit, const snow::ads::Request& r,
                snow::ads::Loaded<AppOpenAd> done) {
    sdk.load_app_open(unit, r, std::move(done));
}

// Held, and the SDK says it can be shown.
template <class Ad>
bool ready(const std::unique_ptr<Ad>& ad) {
    // The null test has to come first, since an empty holder has no ad to ask.
    return ad && ad->can_show();
}

// A failed load waits for the holder's next load step.
constexpr auto no_retry = [](AdsManager&, const std::optional<Error>&) {};
// For show failures: the ad stays in its holder and no flag changes, so the next load step is what
// clears it out.
constexpr auto nothing = [](AdsManager&) {};

}  // namespace

// The strings matter as much as the functions: delayed calls name their target by them, as in
// invoke("loadAdmobRewardedInterstitial", 1). Renaming one here means renaming it at each such
// call.
void AdsManager::describe_full_screen(snow::Schema<AdsManager>& s) {
    s.op("showAdmobInterstitial", &AdsManager::showAdmobInterstitial);
    // Registers the five loaders under the same load_op strings that tryToLoadAllInterstitials
    // passes to invoke, so the two cannot drift apart.
    for (const InterstitialSlot& slot : interstitial_slots) s.op(slot.load_op, slot.load);
    s.op("checkIfAdmobRewardedInterstitialIsLoaded",
         &AdsManager::checkIfAdmobRewardedInterstitialIsLoaded);
    s.op("ShowAdmobRewardedInterstitial", &AdsManager::ShowAdmobRewardedInterstitial);
    s.op("loadAdmobRewardedInterstitial", &AdsManager::loadAdmobRewardedInterstitial);
    s.op("CheckIfAdmobRewardedVideoIsReady", &AdsManager::CheckIfAdmobRewardedVideoIsReady);
    s.op("ShowAdmobRewardedVideoAd", &AdsManager::ShowAdmobRewardedVideoAd);
    s.op("LoadVideoAD", &AdsManager::LoadVideoAD);
    s.op("CheckIfAdmobRewardVideoRewardInterIsLoaded",
         &AdsManager::CheckIfAdmobRewardVideoRewardInterIsLoaded);
    s.op("ShowAdmobRewardVideoRewardInter", &AdsManager::ShowAdmobRewardVideoRewardInter);
    s.op("LoadAppOpenAd", &AdsManager::LoadAppOpenAd);
    s.op("ShowAdmobAppOpenAd", &AdsManager::ShowAdmobAppOpenAd);
    s.op("DelayInAppOpen", &AdsManager::DelayInAppOpen);
}

// ---------------------------------------------------------------- shared by the formats

template <class Ad>
void AdsManager::destroy_held(std::unique_ptr<Ad> AdsManager::*holder, const char* slot) {
    // A reference to the manager's own field, so the move below hands over the ad from the field
    // itself and not from a copy of the pointer.
    std::unique_ptr<Ad>& held = this->*holder;
    if (!held) return;
    trace_ads("destroy", {{"format", format_of<Ad>()}, {"slot", slot}});
    held->destroy();
    retire(std::move(held));
}

// Shared load path. It returns before the ad exists; the callback later fills the holder and runs
// on_loaded, or leaves the holder alone and runs on_failed. It does not empty the holder itself,
// so callers run destroy_held first.
template <class Ad, class OnLoaded, class OnFailed>
void AdsManager::request_full_screen(std::unique_ptr<Ad> AdsManager::*holder, const char* slot,
                                     const std::string& unit, OnLoaded on_loaded,
                                     OnFailed on_failed) {
    snow::ads::AdsSdk* sdk = this->sdk();
    // Without an SDK neither callback runs, so on_failed cannot be counted on to report this case.
    if (!sdk) return;
    trace_ads("load", {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
    // Captures must outlive this call: unit is copied into the lambda although it arrives by
    // reference, holder is an offset into the manager and not an address, and self is asked again
    // for the manager on arrival, which may be gone by then.
    auto done = [self = snow::Ref<AdsManager>(this), holder, slot, unit, on_loaded, on_failed](
                    std::unique_ptr<Ad> ad, std::optional<Error> error) {
        AdsManager* m = self.get();
        if (!m) return;
        // An ad that comes with an error counts as failed and is released when the callback ends.
        // Neither ad nor error also lands in the failure branch, with an empty optional.
        if (ad && !error) {
            m->trace_ads("loaded", {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
            // With two requests out, the later ad takes the holder; the earlier one is released
            // without a destroy.
            m->*holder = std::move(ad);
            // Runs after the holder is filled, because the handlers it registers act only while
            // the holder has the ad with their id.
            on_loaded(*m, *(m->*holder), unit);
        } else {
            m->trace_ads("load_failed", {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
            on_failed(*m, error);
        }
    };
    start_load(*sdk, unit, CreateAdRequest(), std::move(done));
}

// Wraps an ad event so that it acts only for the ad currently held. Say ad 7 registers and a
// reload then puts ad 8 in the holder: a late close from 7 compares 8 with 7 and returns, so it
// neither clears flags nor reloads over 8.
template <class Ad, class F>
std::function<void()> AdsManager::guarded(std::unique_ptr<Ad> AdsManager::*holder,
                                          std::uint64_t id, const char* slot,
                                          const std::string& unit, const char* op, F fn) {
    return [self = snow::Ref<AdsManager>(this), holder, id, slot, unit, op, fn] {
        AdsManager* m = self.get();
        if (!m) return;
        const std::unique_ptr<Ad>& held = m->*holder;
        if (!held || held->id() != id) return;
        // Traced before fn, which may empty the holder and start a reload. Nothing captured is
        // read after fn returns.
        m->trace_ads(op, {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
        fn(*m);
    };
}

// The same id check as guarded, for the event that carries an Error. The error's details are not
// passed on: the trace has the unit, format and slot, and fn receives the manager alone.
template <class Ad, class F>
std::function<void(const Error&)> AdsManager::guarded_failure(
    std::unique_ptr<Ad> AdsManager::*holder, std::uint64_t id, const char* slot,
    const std::string& unit, F fn) {
    return [self = snow::Ref<AdsManager>(this), holder, id, slot, unit, fn](const Error&) {
        AdsManager* m = self.get();
        if (!m) return;
        const std::unique_ptr<Ad>& held = m->*holder;
        if (!held || held->id() != id) return;
        m->trace_ads("failed_to_show", {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
        fn(*m);
    };
}

// Has no id check, unlike the other handlers, because it only traces and changes neither flags nor
// holders.
std::function<void(const snow::ads::Reward&)> AdsManager::reward_handler(const char* format,
                                                                         const char* slot) {
    // The game grants nothing for a watched ad.
    return [self = snow::Ref<AdsManager>(this), format, slot](const snow::ads::Reward&) {
        if (AdsManager* m = self.get())
            m->trace_ads("earned_reward", {{"format", format}, {"slot", slot}});
    };
}

// ---------------------------------------------------------------- interstitials

void AdsManager::load_interstitial(std::size_t i) {
    // Tested before destroy_held, so a load refused for lack of an SDK, low memory or a bad index
    // leaves the held ad in place.
    if (!sdk() || low_memory() || i >= interstitial_slots.size()) return;
    const InterstitialSlot& slot = interstitial_slots[i];
    destroy_held(slot.ad, slot.field);
    // Test mode uses one unit id for all five slots and ignores the list. Otherwise, with three
    // ids in the list, i = 2 still loads, while i = 3 fails 3 < 3 and requests nothing.
    if (ShowTestAds)
        loadInterstitialAdCustom(i, test_interstitial_id);
    else if (i < admobInterstitialIds.size())
        loadInterstitialAdCustom(i, admobInterstitialIds.items[i]);
    // A list shorter than the slots leaves the rest empty.
}

// The table and the delayed calls need functions without parameters, so each index gets its own
// wrapper.
void AdsManager::loadAdMobInterstital0() { load_interstitial(0); }
void AdsManager::loadAdMobInterstital1() { load_interstitial(1); }
void AdsManager::loadAdMobInterstital2() { load_interstitial(2); }
void AdsManager::loadAdMobInterstital3() { load_interstitial(3); }
void AdsManager::loadAdMobInterstital4() { load_interstitial(4); }

// Requests without destroying or checking memory; load_interstitial does both first. Called with a
// full holder, it would have the arriving ad replace the held one without a destroy.
void AdsManager::loadInterstitialAdCustom(std::size_t i, const std::string& unit) {
    if (i >= interstitial_slots.size()) return;
    request_full_screen(
        interstitial_slots[i].ad, interstitial_slots[i].field, unit,
        [i](AdsManager& m, InterstitialAd& ad, const std::string& unit) {
            m.RegisterInterEvents(i, ad, unit);
        },
        no_retry);
}

void AdsManager::RegisterInterEvents(std::size_t i, InterstitialAd& ad, const std::string& unit) {
    if (i >= interstitial_slots.size()) return;
    const InterstitialSlot& slot = interstitial_slots[i];
    // isAdAlreadyShowing goes up on the impression, not on show(), and holds DelayInAppOpen back
    // while the ad is up.
    ad.on_impression = guarded(slot.ad, ad.id(), slot.field, unit, "impression",
                               [](AdsManager& m) { m.isAdAlreadyShowing = true; });
    // Clearing wentToBackground keeps a pending DelayInAppOpen from putting an app-open ad up
    // right after this one closes. The slot then refills itself: closing slot 2 calls
    // load_interstitial(2).
    ad.on_closed = guarded(slot.ad, ad.id(), slot.field, unit, "closed", [i](AdsManager& m) {
        m.wentToBackground = false;
        m.load_interstitial(i);
        m.isAdAlreadyShowing = false;
    });
    ad.on_failed_to_show = guarded_failure(slot.ad, ad.id(), slot.field, unit, nothing);
}

// True means show() was called, not that the ad reached the screen; a failure arrives later
// through on_failed_to_show.
bool AdsManager::showAdmobInter(std::size_t i) {
    if (i >= interstitial_slots.size()) return false;
    const InterstitialSlot& slot = interstitial_slots[i];
    std::unique_ptr<InterstitialAd>& ad = this->*slot.ad;
    if (!ready(ad)) return false;
    trace_ads("show", {{"format", format_of<InterstitialAd>()}, {"slot", slot.field}});
    ad->show();
    return true;
}

void AdsManager::showAdmobInterstitial() {
    if (!sdk() || low_memory()) return;
    // The lowest ready slot, always; then every slot is reloaded, ready or not.
    for (std::size_t i = 0; i < interstitial_slots.size(); ++i)
        if (showAdmobInter(i)) break;
    tryToLoadAllInterstitials();
}

// Staggers the reloads: i = 0 to 4 gives delays of 0.5, 1.0, 1.5, 2.0 and 2.5, so the five
// requests do not start together.
void AdsManager::tryToLoadAllInterstitials() {
    for (std::size_t i = 0; i < interstitial_slots.size(); ++i)
        invoke(interstitial_slots[i].load_op, 0.5 * static_cast<double>(i + 1));
}

// ---------------------------------------------------------------- rewarded interstitial

void AdsManager::loadAdmobRewardedInterstitial() {
    if (!sdk() || low_memory()) return;
    destroy_held(&AdsManager::rewardedInterstitialAD, "rewardedInterstitialAD");
    request_full_screen(
        &AdsManager::rewardedInterstitialAD, "rewardedInterstitialAD",
        ShowTestAds ? test_rewarded_interstitial_id : admobRewardedInterstitialID,
        [](AdsManager& m, RewardedInterstitialAd& ad, const std::string& unit) {
            // Arrival only attaches handlers; nothing is shown until a show call asks for it.
            m.RegisterRewardedInterEventHandlers(ad, unit);
        },
        no_retry);
}

void AdsManager::RegisterRewardedInterEventHandlers(RewardedInterstitialAd& ad,
                                                    const std::string& unit) {
    auto holder = &AdsManager::rewardedInterstitialAD;
    const char* slot = "rewardedInterstitialAD";
    ad.on_impression = guarded(holder, ad.id(), slot, unit, "impression",
                               [](AdsManager& m) { m.isAdAlreadyShowing = true; });
    ad.on_closed = guarded(holder, ad.id(), slot, unit, "closed", [](AdsManager& m) {
        m.wentToBackground = false;
        m.isAdAlreadyShowing = false;
        m.loadAdmobRewardedInterstitial();
    });
    ad.on_failed_to_show = guarded_failure(holder, ad.id(), slot, unit, nothing);
}

// A pure query: unlike CheckIfAdmobRewardedVideoIsReady, it never starts a load.
bool AdsManager::checkIfAdmobRewardedInterstitialIsLoaded() {
    return sdk() && !low_memory() && ready(rewardedInterstitialAD);
}

void AdsManager::ShowAdmobRewardedInterstitial() {
    if (!sdk() || low_memory()) return;
    // This call ends with a load and no ad shown. The caller has to ask again once the ad has
    // arrived.
    if (!ready(rewardedInterstitialAD)) {
        loadAdmobRewardedInterstitial();
        return;
    }
    const char* format = format_of<RewardedInterstitialAd>();
    trace_ads("show", {{"format", format}, {"slot", "rewardedInterstitialAD"}});
    rewardedInterstitialAD->show(reward_handler(format, "rewardedInterstitialAD"));
}

// ---------------------------------------------------------------- rewarded

void AdsManager::LoadVideoAD() {
    if (!sdk() || low_memory()) return;
    destroy_held(&AdsManager::videoAD, "videoAD");
    request_full_screen(
        &AdsManager::videoAD, "videoAD", ShowTestAds ? test_rewarded_id : admobRewardedVideoID,
        [](AdsManager& m, RewardedAd& ad, const std::string& unit) {
            m.RegisterRewardedVideoEventHandlers(ad, unit);
        },
        no_retry);
}

void AdsManager::RegisterRewardedVideoEventHandlers(RewardedAd& ad, const std::string& unit) {
    auto holder = &AdsManager::videoAD;
    const char* slot = "videoAD";
    ad.on_impression = guarded(holder, ad.id(), slot, unit, "impression",
                               [](AdsManager& m) { m.isAdAlreadyShowing = true; });
    // The same steps as for the rewarded interstitial: flags down, then a replacement requested,
    // which also destroys the ad that just closed.
    ad.on_closed = guarded(holder, ad.id(), slot, unit, "closed", [](AdsManager& m) {
        m.wentToBackground = false;
        m.isAdAlreadyShowing = false;
        m.LoadVideoAD();
    });
    ad.on_failed_to_show = guarded_failure(holder, ad.id(), slot, unit, nothing);
}

bool AdsManager::CheckIfAdmobRewardedVideoIsReady() {
    // An empty holder answers false without starting a load; only a held ad that can no longer be
    // shown triggers one below.
    if (!sdk() || low_memory() || !videoAD) return false;
    if (videoAD->can_show()) return true;
    // Held but spent: replace it for the next ask.
    LoadVideoAD();
    return false;
}

void AdsManager::ShowAdmobRewardedVideoAd() {
    if (!sdk() || low_memory()) return;
    if (!ready(videoAD)) {
        LoadVideoAD();
        return;
    }
    const char* format = format_of<RewardedAd>();
    trace_ads("show", {{"format", format}, {"slot", "videoAD"}});
    videoAD->show(reward_handler(format, "videoAD"));
}

bool AdsManager::CheckIfAdmobRewardVideoRewardInterIsLoaded() {
    if (!sdk() || low_memory()) return false;
    // Tests videoAD directly, so asking here does not set off the reload that
    // CheckIfAdmobRewardedVideoIsReady may start.
    return ready(videoAD) || checkIfAdmobRewardedInterstitialIsLoaded();
}

// Prefers the rewarded video and falls back to the rewarded interstitial. When neither is ready it
// shows nothing and requests both, the second after a delay of 1.
void AdsManager::ShowAdmobRewardVideoRewardInter() {
    if (!sdk() || low_memory()) return;
    if (ready(videoAD)) {
        ShowAdmobRewardedVideoAd();
    } else if (checkIfAdmobRewardedInterstitialIsLoaded()) {
        ShowAdmobRewardedInterstitial();
        // The video was not ready, or this branch would not have run, so it is requested now for
        // the next call.
        LoadVideoAD();
    } else {
        LoadVideoAD();
        invoke("loadAdmobRewardedInterstitial", 1);
    }
}

// ---------------------------------------------------------------- app-open ad

void AdsManager::LoadAppOpenAd() {
    if (!sdk() || low_memory()) return;
    if (thisAppOpenAd) {
        destroy_held(&AdsManager::thisAppOpenAd, "thisAppOpenAd");
        if (isShowingAppOpenAd) {
            // That was the ad on screen, and a destroyed ad never reports its close: end its
            // showing here, or no app-open ad would show again this run and the banners it
            // took down would stay down.
            isShowingAppOpenAd = false;
            ShowBannersForAppOpenAd();
        }
    }
    request_full_screen(
        &AdsManager::thisAppOpenAd, "thisAppOpenAd", ShowTestAds ? test_app_open_id : appOpenAdID,
        [](AdsManager& m, AppOpenAd& ad, const std::string& unit) {
            m.RegisterAppOpenEventHandlers(ad, unit);
        },
        [](AdsManager& m, const std::optional<Error>& error) {
            m.engine().log().error(
                "[ads] app-open ad failed to load: " +
                (error ? snow::one_line(error->message) + " (code " + std::to_string(error->code) +
                             ")"
                       : std::string("no ad")));
        });
}

// These handlers track isShowingAppOpenAd and leave isAdAlreadyShowing to the other formats.
void AdsManager::RegisterAppOpenEventHandlers(AppOpenAd& ad, const std::string& unit) {
    auto holder = &AdsManager::thisAppOpenAd;
    const char* slot = "thisAppOpenAd";
    ad.on_impression = guarded(holder, ad.id(), slot, unit, "impression",
                               [](AdsManager& m) { m.isShowingAppOpenAd = true; });
    // After a close or a failure the ad is dropped, not destroyed.
    ad.on_closed = guarded(holder, ad.id(), slot, unit, "closed", [](AdsManager& m) {
        m.wentToBackground = false;
        // Let go before LoadAppOpenAd, so that the load finds no held ad and skips its destroy
        // branch.
        m.retire(std::move(m.thisAppOpenAd));
        m.isShowingAppOpenAd = false;
        m.LoadAppOpenAd();
        m.ShowBannersForAppOpenAd();
    });
    // ShowAdmobAppOpenAd hides the banners without waiting for an impression, so a failed show
    // must bring them back too. No reload starts here; the next ShowAdmobAppOpenAd finds nothing
    // ready and loads.
    ad.on_failed_to_show = guarded_failure(holder, ad.id(), slot, unit, [](AdsManager& m) {
        m.retire(std::move(m.thisAppOpenAd));
        m.isShowingAppOpenAd = false;
        m.ShowBannersForAppOpenAd();
    });
}

void AdsManager::DelayInAppOpen() {
    // All three must hold: the game went to the background, app-open ads are on, and no other
    // full-screen ad is up.
    if (wentToBackground && showAppOpenAd && !isAdAlreadyShowing) ShowAdmobAppOpenAd();
}

void AdsManager::ShowAdmobAppOpenAd() {
    if (!sdk() || low_memory()) return;
    // A load started here completes later, so this check shows nothing.
    if (!ready(thisAppOpenAd)) LoadAppOpenAd();
    if (ready(thisAppOpenAd) && !isShowingAppOpenAd) {
        trace_ads("show", {{"format", format_of<AppOpenAd>()}, {"slot", "thisAppOpenAd"}});
        thisAppOpenAd->show();
        HideBannersForAppOpenAd();
    }
}
