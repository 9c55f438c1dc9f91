/*
 * Full-screen ads go through one cycle here: a load step destroys the held ad and requests
 * another, the completion registers handlers on the new ad, and its close starts the next load
 * step. The interstitials share their code through a table indexed by slot, while the two rewarded
 * formats have one holder each. Before an ad is shown its id is reported to the core, which lets
 * later steps tell an ad on screen from one that may be destroyed. Show calls never wait: when
 * nothing is ready they only start or schedule loads.
 */
#include "ads/FullScreenSlots.h"

#include <array>

#include "ads/FullScreenHolder.h"

using full_screen::format_of;
using full_screen::guarded;
using full_screen::guarded_close;
using full_screen::guarded_failure;
using full_screen::ready;
using snow::ads::InterstitialAd;
using snow::ads::RewardedAd;
using snow::ads::RewardedInterstitialAd;

namespace {

// Ties a slot index to its holder, its name in the trace and the name of its delayed load.
struct InterstitialSlot {
    const char* field;
    const char* load_op;  // the ad manager's operation, the delayed-call target
    std::unique_ptr<InterstitialAd> FullScreenSlots::*ad;
};
// The order matters: the index picks the entry of admobInterstitialIds, and the first ready row is
// the one shown.
constexpr std::array interstitial_slots = {
    InterstitialSlot{"interstitialAd0", "loadAdMobInterstital0", &FullScreenSlots::interstitialAd0},
    InterstitialSlot{"interstitialAd1", "loadAdMobInterstital1", &FullScreenSlots::interstitialAd1},
    InterstitialSlot{"interstitialAd2", "loadAdMobInterstital2", &FullScreenSlots::interstitialAd2},
    InterstitialSlot{"interstitialAd3", "loadAdMobInterstital3", &FullScreenSlots::interstitialAd3},
    InterstitialSlot{"interstitialAd4", "loadAdMobInterstital4", &FullScreenSlots::interstitialAd4},
};
static_assert(interstitial_slots.size() == FullScreenSlots::interstitial_count);

}  // namespace

// The index is not checked here, so callers check it first. The result refers to the holder
// itself, which lets a request fill it later.
std::unique_ptr<InterstitialAd>& FullScreenSlots::interstitial(std::size_t i) {
    return this->*interstitial_slots[i].ad;
}

// The handler keeps both texts as bare pointers, so they must outlive it; the callers pass string
// literals as the slot.
std::function<void(const snow::ads::Reward&)> FullScreenSlots::reward_handler(const char* format,
                                                                              const char* slot) {
    // The game grants nothing for a watched ad.
    return [owner = core_.self(), format, slot](const snow::ads::Reward&) {
        // A reward that arrives after the ad manager is gone does nothing.
        if (AdsCore* m = owner.get())
            m->trace_ads("earned_reward", {{"format", format}, {"slot", slot}});
    };
}

// ---------------------------------------------------------------- interstitials

void FullScreenSlots::load_interstitial(std::size_t i) {
    if (!core_.sdk() || core_.ads_off() || i >= interstitial_slots.size()) return;
    // Runs before a unit is chosen. With three ids in the list, slots 3 and 4 are emptied here and
    // request nothing.
    full_screen::destroy_held(core_, interstitial(i), interstitial_slots[i].field);
    if (core_.ShowTestAds)
        loadInterstitialAdCustom(i, AdsCore::test_interstitial_id);
    else if (i < core_.admobInterstitialIds.size())
        loadInterstitialAdCustom(i, core_.admobInterstitialIds.items[i]);
    // A list shorter than the slots leaves the rest empty.
}

// Neither destroys the held ad nor tests ads_off; load_interstitial does both before it calls
// this.
void FullScreenSlots::loadInterstitialAdCustom(std::size_t i, const std::string& unit) {
    if (i >= interstitial_slots.size()) return;
    // Returns before the ad arrives. On completion the ad is already in the holder when the
    // handlers are registered, so their check against the holder finds it.
    full_screen::request(
        core_, interstitial(i), interstitial_slots[i].field, unit,
        [this, i](InterstitialAd& ad, const std::string& unit) {
            RegisterInterEvents(i, ad, unit);
        },
        full_screen::no_retry);
}

// The handlers are bound to this ad's id, so each newly loaded ad needs its own registration.
void FullScreenSlots::RegisterInterEvents(std::size_t i, InterstitialAd& ad,
                                          const std::string& unit) {
    if (i >= interstitial_slots.size()) return;
    std::unique_ptr<InterstitialAd>& holder = interstitial(i);
    const char* slot = interstitial_slots[i].field;
    ad.on_impression = guarded(core_, holder, ad.id(), slot, unit, "impression",
                               [this] { core_.isAdAlreadyShowing = true; });
    ad.on_closed = guarded_close(core_, holder, ad.id(), slot, unit, [this, i] {
        core_.wentToBackground = false;
        // guarded_close has already marked the ad as ended, so this load step destroys it instead
        // of keeping it as an ad on screen. With ads off it returns early and the closed ad stays
        // in the slot.
        load_interstitial(i);
        core_.isAdAlreadyShowing = false;
    });
    // A failed show is traced and the ad marked as ended, but no reload starts here: the ad stays
    // in its slot until the next load step.
    ad.on_failed_to_show =
        guarded_failure(core_, holder, ad.id(), slot, unit, full_screen::nothing);
}

// True means that the SDK was asked to show the ad, not that it appeared; a failure comes later
// through on_failed_to_show.
bool FullScreenSlots::showAdmobInter(std::size_t i) {
    if (i >= interstitial_slots.size()) return false;
    std::unique_ptr<InterstitialAd>& ad = interstitial(i);
    if (!ready(ad)) return false;
    core_.trace_ads(
        "show", {{"format", format_of<InterstitialAd>()}, {"slot", interstitial_slots[i].field}});
    // Reported before the show, so that a load step or notification from then on finds the ad
    // marked as on screen.
    core_.shown(ad->id());
    ad->show();
    return true;
}

void FullScreenSlots::showAdmobInterstitial() {
    if (!core_.sdk() || core_.ads_off()) return;
    // The lowest ready slot, always; then every slot is reloaded, ready or not.
    for (std::size_t i = 0; i < interstitial_slots.size(); ++i)
        if (showAdmobInter(i)) break;
    // The shown slot is reloaded as well, possibly while its ad is still up. destroy_held then
    // passes that ad to keep_until_closed, and its close still counts because its id is on screen.
    tryToLoadAllInterstitials();
}

void FullScreenSlots::tryToLoadAllInterstitials() {
    // Slot 0 loads after 0.5 s and slot 4 after 2.5 s. Each call goes by name, so load_op must
    // match an operation of the ad manager.
    for (std::size_t i = 0; i < interstitial_slots.size(); ++i)
        core_.invoke(interstitial_slots[i].load_op, 0.5 * static_cast<double>(i + 1));
}

// ---------------------------------------------------------------- all of them

void FullScreenSlots::drop_all() {
    // Runs without testing the SDK or the ads gate. Requests still out are not cancelled;
    // request() destroys their ads on arrival once consent_withdrawn is set.
    for (std::size_t i = 0; i < interstitial_slots.size(); ++i)
        full_screen::destroy_held(core_, interstitial(i), interstitial_slots[i].field);
    full_screen::destroy_held(core_, rewardedInterstitialAD, "rewardedInterstitialAD");
    full_screen::destroy_held(core_, videoAD, "videoAD");
}

// ---------------------------------------------------------------- rewarded interstitial

void FullScreenSlots::loadAdmobRewardedInterstitial() {
    // With the gate closed the held ad is left alone; only a load that goes ahead destroys it.
    if (!core_.sdk() || core_.ads_off()) return;
    full_screen::destroy_held(core_, rewardedInterstitialAD, "rewardedInterstitialAD");
    full_screen::request(
        core_, rewardedInterstitialAD, "rewardedInterstitialAD",
        core_.ShowTestAds ? AdsCore::test_rewarded_interstitial_id
                          : core_.admobRewardedInterstitialID,
        [this](RewardedInterstitialAd& ad, const std::string& unit) {
            RegisterRewardedInterEventHandlers(ad, unit);
        },
        full_screen::no_retry);
}

void FullScreenSlots::RegisterRewardedInterEventHandlers(RewardedInterstitialAd& ad,
                                                         const std::string& unit) {
    const char* slot = "rewardedInterstitialAD";
    ad.on_impression = guarded(core_, rewardedInterstitialAD, ad.id(), slot, unit, "impression",
                               [this] { core_.isAdAlreadyShowing = true; });
    ad.on_closed = guarded_close(core_, rewardedInterstitialAD, ad.id(), slot, unit, [this] {
        core_.wentToBackground = false;
        core_.isAdAlreadyShowing = false;
        // The reload comes after the ad has ended, so the closed ad is destroyed and a fresh one
        // takes the holder.
        loadAdmobRewardedInterstitial();
    });
    ad.on_failed_to_show =
        guarded_failure(core_, rewardedInterstitialAD, ad.id(), slot, unit, full_screen::nothing);
}

// A plain query: unlike CheckIfAdmobRewardedVideoIsReady, it starts no load.
bool FullScreenSlots::checkIfAdmobRewardedInterstitialIsLoaded() {
    return core_.sdk() && !core_.ads_off() && ready(rewardedInterstitialAD);
}

void FullScreenSlots::ShowAdmobRewardedInterstitial() {
    if (!core_.sdk() || core_.ads_off()) return;
    // Nothing is shown later on behalf of this call; the caller has to ask again once the load is
    // done.
    if (!ready(rewardedInterstitialAD)) {
        loadAdmobRewardedInterstitial();
        return;
    }
    const char* format = format_of<RewardedInterstitialAd>();
    core_.trace_ads("show", {{"format", format}, {"slot", "rewardedInterstitialAD"}});
    core_.shown(rewardedInterstitialAD->id());
    rewardedInterstitialAD->show(reward_handler(format, "rewardedInterstitialAD"));
}

// ---------------------------------------------------------------- rewarded

void FullScreenSlots::LoadVideoAD() {
    if (!core_.sdk() || core_.ads_off()) return;
    full_screen::destroy_held(core_, videoAD, "videoAD");
    full_screen::request(
        core_, videoAD, "videoAD",
        core_.ShowTestAds ? AdsCore::test_rewarded_id : core_.admobRewardedVideoID,
        [this](RewardedAd& ad, const std::string& unit) {
            RegisterRewardedVideoEventHandlers(ad, unit);
        },
        full_screen::no_retry);
}

// As with the other formats, the handlers look at the holder when they run, so an ad that was
// replaced while off screen is ignored.
void FullScreenSlots::RegisterRewardedVideoEventHandlers(RewardedAd& ad, const std::string& unit) {
    const char* slot = "videoAD";
    ad.on_impression = guarded(core_, videoAD, ad.id(), slot, unit, "impression",
                               [this] { core_.isAdAlreadyShowing = true; });
    ad.on_closed = guarded_close(core_, videoAD, ad.id(), slot, unit, [this] {
        core_.wentToBackground = false;
        core_.isAdAlreadyShowing = false;
        LoadVideoAD();
    });
    ad.on_failed_to_show =
        guarded_failure(core_, videoAD, ad.id(), slot, unit, full_screen::nothing);
}

bool FullScreenSlots::CheckIfAdmobRewardedVideoIsReady() {
    // An empty holder answers false without a load, so asking repeatedly does not start requests
    // while the first is still out.
    if (!core_.sdk() || core_.ads_off() || !videoAD) return false;
    if (videoAD->can_show()) return true;
    // Held but spent: replace it for the next ask.
    LoadVideoAD();
    return false;
}

void FullScreenSlots::ShowAdmobRewardedVideoAd() {
    if (!core_.sdk() || core_.ads_off()) return;
    if (!ready(videoAD)) {
        LoadVideoAD();
        return;
    }
    const char* format = format_of<RewardedAd>();
    core_.trace_ads("show", {{"format", format}, {"slot", "videoAD"}});
    // The id must be reported while videoAD still holds the ad, and before the SDK can send
    // notifications about the show.
    core_.shown(videoAD->id());
    videoAD->show(reward_handler(format, "videoAD"));
}

bool FullScreenSlots::CheckIfAdmobRewardVideoRewardInterIsLoaded() {
    if (!core_.sdk() || core_.ads_off()) return false;
    // The rewarded ad is tested directly, so that asking here does not replace a spent one.
    return ready(videoAD) || checkIfAdmobRewardedInterstitialIsLoaded();
}

void FullScreenSlots::ShowAdmobRewardVideoRewardInter() {
    if (!core_.sdk() || core_.ads_off()) return;
    // The rewarded ad is preferred, and the rewarded interstitial stands in when only that one is
    // ready.
    if (ready(videoAD)) {
        ShowAdmobRewardedVideoAd();
    } else if (checkIfAdmobRewardedInterstitialIsLoaded()) {
        ShowAdmobRewardedInterstitial();
        // Prepares the preferred format for the next call. The rewarded interstitial needs no load
        // here, since its close handler starts one.
        LoadVideoAD();
    } else {
        LoadVideoAD();
        // Neither is ready, so nothing is shown: the rewarded ad is requested at once and the
        // rewarded interstitial one second later.
        core_.invoke("loadAdmobRewardedInterstitial", 1);
    }
}
