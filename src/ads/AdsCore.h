// What the ad manager and its three parts (BannerSlots, FullScreenSlots, AppOpenSlot) share:
// the scene settings, the state flags, the low-memory gate, the SDK, the `ads` trace, the
// release of ad objects and the full-screen ad on screen. AdsManager derives from it and owns the
// parts; each part keeps a reference to it, so the parts never need the ad manager's own header.
//
// Threads: every SDK completion and notification reaches the parts on the main thread (the SDK
// hands them to the main-thread queue), one at a time with the rest of the game. The handlers
// only write these flags and the parts' holders and call the SDK again, so nothing is locked.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/trace.h"
#include "platform/sdk/ads_sdk.h"

class AdsCore : public snow::Component {
  public:
    // The service's published test ad units. The app-open ad has two: one for test ads, one
    // that fills in an empty appOpenAdID.
    static constexpr const char* test_banner_id = "ca-app-pub-3940256099942544/6300978111";
    static constexpr const char* test_interstitial_id = "ca-app-pub-3940256099942544/1033173712";
    static constexpr const char* test_rewarded_interstitial_id =
        "ca-app-pub-3940256099942544/5354046379";
    static constexpr const char* test_rewarded_id = "ca-app-pub-3940256099942544/5224354917";
    static constexpr const char* test_app_open_id = "ca-app-pub-3940256099942544/9257395921";
    static constexpr const char* fill_in_app_open_id = "ca-app-pub-3940256099942544/3419835294";

    // ---- scene settings
    bool showAppOpenAd = false;
    bool StopShowingAdsOnLowEndDevices = false;
    snow::ValueList<std::string> admobBannerIds;        // taken in rotation by new banners
    snow::ValueList<std::string> admobInterstitialIds;  // entry i: interstitial slot i
    std::string admobRewardedInterstitialID;
    std::string admobRewardedVideoID;
    std::string appOpenAdID;
    bool ShowTestAds = false;
    std::int32_t minRamSize = 0;  // 2048 once created, whatever the scene says

    // ---- state
    bool isAdAlreadyShowing = false;  // a full-screen ad is between its impression and close
    float deviceRam = 0;              // megabytes, read once on creation
    bool wentToBackground = false;    // cleared by the close of any full-screen or app-open ad
    std::int32_t bannerInc = 0;       // next entry of admobBannerIds
    bool isShowingAppOpenAd = false;
    // The player withdrew consent in the privacy options: every held ad was dropped, and none
    // is requested or shown until consent allows ads again.
    bool consent_withdrawn = false;

    // The low-memory gate: ads are off on this device.
    bool low_memory() const;
    // What every load, show and ready query tests: the low-memory gate or withdrawn consent.
    bool ads_off() const { return low_memory() || consent_withdrawn; }
    snow::ads::Request CreateAdRequest() const;

    // ---- for the parts
    using TraceField = std::pair<std::string_view, snow::TraceValue>;

    // The SDK, or null (logged once) in a build without one.
    snow::ads::AdsSdk* sdk();
    // One `ads` trace event: the op and the fields that apply (id, size, pos, slot, format).
    void trace_ads(std::string_view op, std::initializer_list<TraceField> fields = {}) const;
    // Releases an ad object once the notification that may be running on it has returned.
    void retire(std::unique_ptr<snow::ads::Object> ad);
    // What a part's SDK handlers hold: the handler does nothing once the ad manager is gone.
    snow::Ref<AdsCore> self() const { return snow::Ref<AdsCore>(this); }

    // ---- the full-screen ad on screen: from its show to its close or failure to show
    void shown(std::uint64_t ad_id) { on_screen_.push_back(ad_id); }
    bool on_screen(std::uint64_t ad_id) const;
    // A holder that lets go of the ad on screen (a load step, a later load) leaves it here: a
    // destroyed or released ad reports nothing more, and its close is what clears the flags.
    void keep_until_closed(std::unique_ptr<snow::ads::FullScreenAd> ad, const char* format,
                           const char* slot);
    // The ad has closed or failed to show. One kept here gets the destroy held back for it.
    void ended(std::uint64_t ad_id);

  protected:
    AdsCore() = default;

  private:
    struct Kept {
        std::unique_ptr<snow::ads::FullScreenAd> ad;
        const char* format;
        const char* slot;
    };

    bool no_sdk_logged_ = false;
    // Ids: one ad, and for a moment more while the SDK has yet to refuse a second show.
    std::vector<std::uint64_t> on_screen_;
    std::vector<Kept> kept_;
};
