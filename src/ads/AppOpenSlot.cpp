#include "ads/AppOpenSlot.h"

#include <optional>
#include <utility>

#include "ads/FullScreenHolder.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

using full_screen::ready;

void AppOpenSlot::LoadAppOpenAd() {
    if (!core_.sdk() || core_.low_memory()) return;
    if (thisAppOpenAd) {
        full_screen::destroy_held(core_, thisAppOpenAd, "thisAppOpenAd");
        if (core_.isShowingAppOpenAd) {
            // That was the ad on screen, and a destroyed ad never reports its close: end its
            // showing here, or no app-open ad would show again this run and the banners it
            // took down would stay down.
            core_.isShowingAppOpenAd = false;
            banners_.ShowBannersForAppOpenAd();
        }
    }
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
    ad.on_impression = full_screen::guarded(core_, thisAppOpenAd, ad.id(), slot, unit, "impression",
                                            [this] { core_.isShowingAppOpenAd = true; });
    // After a close or a failure the ad is dropped, not destroyed.
    ad.on_closed =
        full_screen::guarded(core_, thisAppOpenAd, ad.id(), slot, unit, "closed", [this] {
            core_.wentToBackground = false;
            core_.retire(std::move(thisAppOpenAd));
            core_.isShowingAppOpenAd = false;
            LoadAppOpenAd();
            banners_.ShowBannersForAppOpenAd();
        });
    ad.on_failed_to_show =
        full_screen::guarded_failure(core_, thisAppOpenAd, ad.id(), slot, unit, [this] {
            core_.retire(std::move(thisAppOpenAd));
            core_.isShowingAppOpenAd = false;
            banners_.ShowBannersForAppOpenAd();
        });
}

void AppOpenSlot::DelayInAppOpen() {
    if (core_.wentToBackground && core_.showAppOpenAd && !core_.isAdAlreadyShowing)
        ShowAdmobAppOpenAd();
}

void AppOpenSlot::ShowAdmobAppOpenAd() {
    if (!core_.sdk() || core_.low_memory()) return;
    // A load started here completes later, so this check shows nothing.
    if (!ready(thisAppOpenAd)) LoadAppOpenAd();
    if (ready(thisAppOpenAd) && !core_.isShowingAppOpenAd) {
        core_.trace_ads("show", {{"format", full_screen::format_of<snow::ads::AppOpenAd>()},
                                 {"slot", "thisAppOpenAd"}});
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
