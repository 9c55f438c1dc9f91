// The ad manager: the one component through which the game shows ads. It lives in the first
// scene that carries it and survives every later load; other components reach it through
// `instance` and call it only when it exists.
//
// It holds every ad object the game has: 25 banner slots (five kinds at the SDK's seven
// positions), five interstitial slots, a rewarded interstitial, a rewarded ad and an app-open
// ad. Every SDK completion and notification reaches it on the main thread, so nothing here is
// locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/sdk/ads_sdk.h"
#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/trace.h"

class AdsManager : public snow::Component {
public:
    static constexpr const char* type_name = "AdsManager";
    static void describe(snow::Schema<AdsManager>& s);

    // The live ad manager, or none before the first one is created.
    static snow::Ref<AdsManager> instance;

    // The service's published test ad units. The app-open ad has two: one for test ads, one
    // that fills in an empty appOpenAdID.
    static constexpr const char* test_banner_id = "ca-app-pub-3940256099942544/6300978111";
    static constexpr const char* test_interstitial_id = "ca-app-pub-3940256099942544/1033173712";
    static constexpr const char* test_rewarded_interstitial_id =
        "ca-app-pub-3940256099942544/5354046379";
    static constexpr const char* test_rewarded_id = "ca-app-pub-3940256099942544/5224354917";
    static constexpr const char* test_app_open_id = "ca-app-pub-3940256099942544/9257395921";
    static constexpr const char* fill_in_app_open_id = "ca-app-pub-3940256099942544/3419835294";

    // ---- banner slots: the view, then the loaded flags, then the showing flags
    std::unique_ptr<snow::ads::BannerView> bannerViewTop;
    std::unique_ptr<snow::ads::BannerView> bannerViewBottom;
    std::unique_ptr<snow::ads::BannerView> bannerViewTopLeft;
    std::unique_ptr<snow::ads::BannerView> bannerViewTopRight;
    std::unique_ptr<snow::ads::BannerView> bannerViewBottomLeft;
    std::unique_ptr<snow::ads::BannerView> bannerViewBottomRight;
    std::unique_ptr<snow::ads::BannerView> bannerViewCenter;
    std::unique_ptr<snow::ads::BannerView> bannerViewRectangleTop;
    std::unique_ptr<snow::ads::BannerView> bannerViewRectangleBottom;
    std::unique_ptr<snow::ads::BannerView> bannerViewRectangleTopLeft;
    std::unique_ptr<snow::ads::BannerView> bannerViewRectangleTopRight;
    std::unique_ptr<snow::ads::BannerView> bannerViewRectangleBottomLeft;
    std::unique_ptr<snow::ads::BannerView> bannerViewRectangleBottomRight;
    std::unique_ptr<snow::ads::BannerView> bannerViewRectangleCenter;
    std::unique_ptr<snow::ads::BannerView> bannerViewFullAdaptiveCentre;
    std::unique_ptr<snow::ads::BannerView> bannerViewFullAdaptiveTop;
    std::unique_ptr<snow::ads::BannerView> bannerViewFullAdaptiveBottom;
    std::unique_ptr<snow::ads::BannerView> bannerViewCustomWidthAdaptiveTop;
    std::unique_ptr<snow::ads::BannerView> bannerViewCustomWidthAdaptiveTopLeft;
    std::unique_ptr<snow::ads::BannerView> bannerViewCustomWidthAdaptiveTopRight;
    std::unique_ptr<snow::ads::BannerView> bannerViewCustomWidthAdaptiveBottom;
    std::unique_ptr<snow::ads::BannerView> bannerViewCustomWidthAdaptiveBottomLeft;
    std::unique_ptr<snow::ads::BannerView> bannerViewCustomWidthAdaptiveBottomRight;
    std::unique_ptr<snow::ads::BannerView> bannerViewSmartTop;
    std::unique_ptr<snow::ads::BannerView> bannerViewSmartBottom;

    // The slot's current view has loaded, and has not failed since.
    bool bannerViewTopLoaded = false;
    bool bannerViewBottomLoaded = false;
    bool bannerViewTopLeftLoaded = false;
    bool bannerViewTopRightLoaded = false;
    bool bannerViewBottomLeftLoaded = false;
    bool bannerViewBottomRightLoaded = false;
    bool bannerViewCenterLoaded = false;
    bool bannerViewRectangleTopLoaded = false;
    bool bannerViewRectangleBottomLoaded = false;
    bool bannerViewRectangleTopLeftLoaded = false;
    bool bannerViewRectangleTopRightLoaded = false;
    bool bannerViewRectangleBottomLeftLoaded = false;
    bool bannerViewRectangleBottomRightLoaded = false;
    bool bannerViewRectangleCenterLoaded = false;
    bool bannerViewFullAdaptiveCentreLoaded = false;
    bool bannerViewFullAdaptiveTopLoaded = false;
    bool bannerViewFullAdaptiveBottomLoaded = false;
    bool bannerViewCustomWidthAdaptiveTopLoaded = false;
    bool bannerViewCustomWidthAdaptiveTopLeftLoaded = false;
    bool bannerViewCustomWidthAdaptiveTopRightLoaded = false;
    bool bannerViewCustomWidthAdaptiveBottomLoaded = false;
    bool bannerViewCustomWidthAdaptiveBottomLeftLoaded = false;
    bool bannerViewCustomWidthAdaptiveBottomRightLoaded = false;
    bool bannerViewSmartTopLoaded = false;
    bool bannerViewSmartBottomLoaded = false;

    // The slot's banner is on screen as far as we know; the app-open ad restores these.
    bool bannerViewTopShowing = false;
    bool bannerViewBottomShowing = false;
    bool bannerViewTopLeftShowing = false;
    bool bannerViewTopRightShowing = false;
    bool bannerViewBottomLeftShowing = false;
    bool bannerViewBottomRightShowing = false;
    bool bannerViewCenterShowing = false;
    bool bannerViewRectangleTopShowing = false;
    bool bannerViewRectangleBottomShowing = false;
    bool bannerViewRectangleTopLeftShowing = false;
    bool bannerViewRectangleTopRightShowing = false;
    bool bannerViewRectangleBottomLeftShowing = false;
    bool bannerViewRectangleBottomRightShowing = false;
    bool bannerViewRectangleCenterShowing = false;
    bool bannerViewFullAdaptiveCentreShowing = false;
    bool bannerViewFullAdaptiveTopShowing = false;
    bool bannerViewFullAdaptiveBottomShowing = false;
    bool bannerViewCustomWidthAdaptiveTopShowing = false;
    bool bannerViewCustomWidthAdaptiveTopLeftShowing = false;
    bool bannerViewCustomWidthAdaptiveTopRightShowing = false;
    bool bannerViewCustomWidthAdaptiveBottomShowing = false;
    bool bannerViewCustomWidthAdaptiveBottomLeftShowing = false;
    bool bannerViewCustomWidthAdaptiveBottomRightShowing = false;
    bool bannerViewSmartTopShowing = false;
    bool bannerViewSmartBottomShowing = false;

    // ---- full-screen holders: an ad stays held after it was shown, until its next load step
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd0;
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd1;
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd2;
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd3;
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd4;
    std::unique_ptr<snow::ads::RewardedInterstitialAd> rewardedInterstitialAD;
    std::unique_ptr<snow::ads::RewardedAd> videoAD;
    std::unique_ptr<snow::ads::AppOpenAd> thisAppOpenAd;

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

    // Creation: the singleton (a later duplicate removes itself), the memory threshold, the
    // device's memory, and survival across scene loads.
    void awake() override;
    // Going to the background marks it; the return checks for an app-open ad 0.15 s later.
    void on_application_pause(bool paused) override;

    // ---- start-up, once consent allows ads (virtual so that tests can stand in)
    virtual void InitializeAdmob();
    void checkForAdIds();
    void OnInitializationComp();
    snow::ads::Request CreateAdRequest() const;

    // ---- banners: one show operation per slot (the slot table is in AdsManager_banners.cpp).
    // The three that the game's code calls are virtual so that tests can stand in.
    void showAdMobBannerTop();
    void showAdMobBannerBottom();
    virtual void showAdMobBannerTopLeft();
    virtual void showAdMobBannerTopRight();
    void showAdMobBannerBottomLeft();
    void showAdMobBannerBottomRight();
    void showAdMobBannerCenter();
    void showAdMobRectangleBannerTop();
    void showAdMobRectangleBannerBottom();
    void showAdMobRectangleBannerTopLeft();
    void showAdMobRectangleBannerTopRight();
    virtual void showAdMobRectangleBannerBottomLeft();
    void showAdMobRectangleBannerBottomRight();
    void showAdMobRectangleBannerCenter();
    void showAdmobAdpativeBannerTop();
    void showAdmobAdpativeBannerBottom();
    void showAdmobAdpativeBannerCenter();
    void showAdmobAdpativeBannerTopCustomWidth();
    void showAdmobAdpativeBannerTopLeftCustomWidth();
    void showAdmobAdpativeBannerTopRightCustomWidth();
    void showAdmobAdpativeBannerBottomCustomWidth();
    void showAdmobAdpativeBannerBottomLeftCustomWidth();
    void showAdmobAdpativeBannerBottomRightCustomWidth();
    void showAdmobSmartBannerTop();
    void showAdmobSmartBannerBottom();
    // A hide takes down every kind at its position.
    void hideAllAdmobBanners();
    void hideAdmobTopBanner();
    void hideAdmobBottomBanner();
    void hideAdmobTopLeftBanner();
    virtual void hideAdmobTopRightBanner();
    virtual void hideAdmobBottomLeftBanner();
    void hideAdmobBottomRightBanner();
    void hideAdmobCenterBanner();
    // The create step: destroys `current`, then requests a new view with the next rotation
    // entry. None on a low-memory device.
    std::unique_ptr<snow::ads::BannerView> showAdmobBanner(
        std::unique_ptr<snow::ads::BannerView> current, snow::ads::Size size,
        snow::ads::Position position, std::string_view slot);
    void ListenToAdEvents(snow::ads::BannerView& view);
    // Sets both flags of the slot whose current view has this id; a replaced view matches none.
    void changeBannerBools(std::uint64_t view_id, bool value);
    // Which banners the app-open ad takes down and brings back: those whose showing flag is set.
    void HideBannersForAppOpenAd();
    void ShowBannersForAppOpenAd();

    // ---- interstitials (slots 0 to 4; their load steps are loadAdMobInterstital0 to 4)
    virtual void showAdmobInterstitial();
    void tryToLoadAllInterstitials();
    // The load steps, targets of the staggered delayed calls.
    void loadAdMobInterstital0();
    void loadAdMobInterstital1();
    void loadAdMobInterstital2();
    void loadAdMobInterstital3();
    void loadAdMobInterstital4();
    void loadInterstitialAdCustom(std::size_t slot, const std::string& unit);
    void RegisterInterEvents(std::size_t slot, snow::ads::InterstitialAd& ad,
                             const std::string& unit);
    bool showAdmobInter(std::size_t slot);

    // ---- rewarded formats
    bool checkIfAdmobRewardedInterstitialIsLoaded();
    void ShowAdmobRewardedInterstitial();
    void loadAdmobRewardedInterstitial();
    void RegisterRewardedInterEventHandlers(snow::ads::RewardedInterstitialAd& ad,
                                            const std::string& unit);
    bool CheckIfAdmobRewardedVideoIsReady();
    void ShowAdmobRewardedVideoAd();
    void LoadVideoAD();
    void RegisterRewardedVideoEventHandlers(snow::ads::RewardedAd& ad, const std::string& unit);
    bool CheckIfAdmobRewardVideoRewardInterIsLoaded();
    void ShowAdmobRewardVideoRewardInter();

    // ---- app-open ad
    void LoadAppOpenAd();
    void ShowAdmobAppOpenAd();
    void DelayInAppOpen();
    void RegisterAppOpenEventHandlers(snow::ads::AppOpenAd& ad, const std::string& unit);

    // The low-memory gate: ads are off on this device.
    bool low_memory() const;

    // A banner slot by its view field's name ("bannerViewTopLeft"), for the runner and tools.
    struct SlotState {
        bool view = false;
        bool loaded = false;
        bool showing = false;
    };
    static bool is_banner_slot(std::string_view field);
    std::optional<SlotState> banner_slot(std::string_view field) const;

private:
    using TraceField = std::pair<std::string_view, snow::TraceValue>;

    static void describe_banners(snow::Schema<AdsManager>& s);
    static void describe_full_screen(snow::Schema<AdsManager>& s);

    // The SDK, or null (logged once) in a build without one.
    snow::ads::AdsSdk* sdk();
    // One `ads` trace event: the op and the fields that apply (id, size, pos, slot, format).
    void trace_ads(std::string_view op, std::initializer_list<TraceField> fields = {}) const;

    void show_banner(std::size_t slot);
    void hide_position(snow::ads::Position position);
    void show_or_hide_showing_banners(bool show);
    std::string next_banner_unit();
    void load_interstitial(std::size_t slot);

    // Full-screen plumbing shared by the four formats (AdsManager_fullscreen.cpp).
    template <class Ad>
    void destroy_held(std::unique_ptr<Ad> AdsManager::*holder, const char* slot);
    template <class Ad, class OnLoaded, class OnFailed>
    void request_full_screen(std::unique_ptr<Ad> AdsManager::*holder, const char* slot,
                             const std::string& unit, OnLoaded on_loaded, OnFailed on_failed);
    // A notification handler that runs `fn` only while the holder still holds ad `id`: an ad
    // the manager has let go of reports nothing more.
    template <class Ad, class F>
    std::function<void()> guarded(std::unique_ptr<Ad> AdsManager::*holder, std::uint64_t id,
                                  const char* slot, const std::string& unit, const char* op,
                                  F fn);
    template <class Ad, class F>
    std::function<void(const snow::ads::Error&)> guarded_failure(
        std::unique_ptr<Ad> AdsManager::*holder, std::uint64_t id, const char* slot,
        const std::string& unit, F fn);
    std::function<void(const snow::ads::Reward&)> reward_handler(const char* format,
                                                                 const char* slot);
    // Releases an ad object once the notification that may be running on it has returned.
    void retire(std::unique_ptr<snow::ads::Object> ad);

    bool no_sdk_logged_ = false;
};

// Runs `fn` on the ad manager when one exists; without it nothing happens.
template <class F>
void with_ads(F&& fn) {
    if (AdsManager* ads = AdsManager::instance.get()) fn(*ads);
}
