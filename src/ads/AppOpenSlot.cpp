#include "ads/AppOpenSlot.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "ads/FullScreenHolder.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

using full_screen::ready;

void AppOpenSlot::LoadAppOpenAd() {
    if (!core_.sdk() || core_.ads_off()) return;
    // The ad on screen stays there until it closes, and its showing with it: a check under it
    // that finds it spent asks for the next one, not for a second show over it.
    full_screen::destroy_held(core_, thisAppOpenAd, "thisAppOpenAd");
    full_screen::request(
        core_, thisAppOpenAd, "thisAppOpenAd",
        core_.ShowTestAds ? AdsCore::test_app_open_id : core_.appOpenAdID,
        [this](snow::ads::AppOpenAd& ad, const std::string& unit) {
            RegisterAppOpenEventHandlers(ad, unit);
        },
        [this](const std::optional<snow::ads::Error>& error) {
            core_.engine().log().error("[ads] app-open ad failed to load: " +
                                       (error ? snow::one_line(error->message) + " (code " +
                                                    std::to_string(error->code) + ")"
                                              : std::string("no ad")));
        });
}

void AppOpenSlot::RegisterAppOpenEventHandlers(snow::ads::AppOpenAd& ad, const std::string& unit) {
    const char* slot = "thisAppOpenAd";
    const std::uint64_t id = ad.id();
    ad.on_impression = full_screen::guarded(core_, thisAppOpenAd, id, slot, unit, "impression",
                                            [this] { core_.isShowingAppOpenAd = true; });
    ad.on_closed = full_screen::guarded_close(core_, thisAppOpenAd, id, slot, unit, [this, id] {
        core_.wentToBackground = false;
        drop(id);
        core_.isShowingAppOpenAd = false;
        LoadAppOpenAd();
        banners_.ShowBannersForAppOpenAd();
    });
    ad.on_failed_to_show =
        full_screen::guarded_failure(core_, thisAppOpenAd, id, slot, unit, [this, id] {
            drop(id);
            core_.isShowingAppOpenAd = false;
            banners_.ShowBannersForAppOpenAd();
        });
}

void AppOpenSlot::drop(std::uint64_t id) {
    // After a close or a failure the ad is dropped, not destroyed. One that a load step had
    // already taken out of the holder (kept while on screen) leaves a newer ad there.
    if (thisAppOpenAd && thisAppOpenAd->id() == id) core_.retire(std::move(thisAppOpenAd));
}

void AppOpenSlot::drop_all() {
    full_screen::destroy_held(core_, thisAppOpenAd, "thisAppOpenAd");
}

void AppOpenSlot::DelayInAppOpen() {
    if (core_.wentToBackground && core_.showAppOpenAd && !core_.isAdAlreadyShowing)
        ShowAdmobAppOpenAd();
}

void AppOpenSlot::ShowAdmobAppOpenAd() {
    if (!core_.sdk() || core_.ads_off()) return;
    // A load started here completes later, so this check shows nothing.
    if (!ready(thisAppOpenAd)) LoadAppOpenAd();
    if (ready(thisAppOpenAd) && !core_.isShowingAppOpenAd) {
        core_.trace_ads("show", {{"format", full_screen::format_of<snow::ads::AppOpenAd>()},
                                 {"slot", "thisAppOpenAd"}});
        core_.shown(thisAppOpenAd->id());
        thisAppOpenAd->show();
        banners_.HideBannersForAppOpenAd();
    }
}

void AppOpenSlot::application_paused(bool paused) {
    if (paused) {
        core_.wentToBackground = true;
        return;
    }
    // Two quick returns check once, after the second.
    core_.cancel_invoke("DelayInAppOpen");
    core_.invoke("DelayInAppOpen", 0.15);
}
