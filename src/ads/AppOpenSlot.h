// The ad manager's app-open ad: loaded after start-up when showAppOpenAd is on, shown 0.15 s
// after a return from the background unless a full-screen ad was what sent the game there, and
// reloaded after every close. While it is on screen the showing banners are down.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ads/AdsCore.h"
#include "ads/BannerSlots.h"
#include "platform/sdk/ads_sdk.h"

class AppOpenSlot {
  public:
    AppOpenSlot(AdsCore& core, BannerSlots& banners) : core_(core), banners_(banners) {}
    AppOpenSlot(const AppOpenSlot&) = delete;
    AppOpenSlot& operator=(const AppOpenSlot&) = delete;

    std::unique_ptr<snow::ads::AppOpenAd> thisAppOpenAd;

    void LoadAppOpenAd();
    void ShowAdmobAppOpenAd();
    // The check that the return from the background schedules.
    void DelayInAppOpen();
    void RegisterAppOpenEventHandlers(snow::ads::AppOpenAd& ad, const std::string& unit);
    // Going to the background marks it; the return checks for an app-open ad 0.15 s later.
    void application_paused(bool paused);
    // Consent withdrawn: the held ad destroyed (one on screen stays there until it closes).
    void drop_all();

  private:
    // Lets go of the ad that closed or failed, if the holder still holds it.
    void drop(std::uint64_t id);

    AdsCore& core_;
    BannerSlots& banners_;
};
