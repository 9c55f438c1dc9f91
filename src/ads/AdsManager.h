// The ad manager: the one component through which the game shows ads. It lives in the first
// scene that carries it and survives every later load; other components reach it through
// `instance` and call it only when it exists.
//
// Its settings and state are in AdsCore (the base it shares with its parts). It owns three
// parts, one per concern: the 25 banner slots (BannerSlots), the interstitial slots and the
// two rewarded formats (FullScreenSlots) and the app-open ad (AppOpenSlot). Its schema binds
// the game's operation names to them; only those the game's code calls are members here. Every SDK
// completion and notification reaches them on the main thread, so nothing here is locked.
#pragma once

#include "ads/AdsCore.h"
#include "ads/AppOpenSlot.h"
#include "ads/BannerSlots.h"
#include "ads/FullScreenSlots.h"
#include "platform/core/handle.h"
#include "platform/sdk/ads_sdk.h"

class AdsManager : public AdsCore {
  public:
    static constexpr const char* type_name = "AdsManager";
    static void describe(snow::Schema<AdsManager>& s);

    // The live ad manager, or none before the first one is created.
    static snow::Ref<AdsManager> instance;

    // The parts, and the ad holders in them (bannerViewTopLeft, interstitialAd0, videoAD,
    // thisAppOpenAd, ...).
    BannerSlots& banners() { return banners_; }
    const BannerSlots& banners() const { return banners_; }
    FullScreenSlots& full_screen() { return full_screen_; }
    const FullScreenSlots& full_screen() const { return full_screen_; }
    AppOpenSlot& app_open() { return app_open_; }
    const AppOpenSlot& app_open() const { return app_open_; }

    // Creation: the singleton (a later duplicate removes itself), the memory threshold, the
    // device's memory, and survival across scene loads.
    void awake() override;
    // Going to the background marks it; the return checks for an app-open ad 0.15 s later.
    void on_application_pause(bool paused) override { app_open_.application_paused(paused); }

    // ---- start-up, once consent allows ads (virtual so that tests can stand in)
    virtual void InitializeAdmob();
    void checkForAdIds();
    void OnInitializationComp();
    // The player's answer in the privacy options. A refusal drops every held ad of every
    // format, and nothing is requested or shown until an answer allows ads again; the game's
    // next asks after that are requested as usual.
    void consent_changed(bool ads_allowed);

    // ---- banners: one show operation per slot (BannerSlotTable.h), virtual so that tests can
    // stand in for those the game's code calls.
    using Slot = BannerSlots::Slot;
#define SNOWHAUL_SLOT_SHOW(name, id, kind, position, op) \
    virtual void op() {                                  \
        banners_.show(Slot::id);                         \
    }
    SNOWHAUL_BANNER_SLOTS(SNOWHAUL_SLOT_SHOW)
#undef SNOWHAUL_SLOT_SHOW
    // A hide takes down every kind at its position; the one for all runs the seven hides.
    // The game's code calls these two; the others are bound by name (describe).
    void hideAllAdmobBanners();
    virtual void hideAdmobTopRightBanner() {
        banners_.hide(snow::ads::Position::top_right);
    }
    virtual void hideAdmobBottomLeftBanner() {
        banners_.hide(snow::ads::Position::bottom_left);
    }

    // ---- full-screen formats and the app-open ad: the game's code shows an interstitial
    // here; every other of their operations (the load steps the delayed calls name, the
    // rewarded formats, the app-open ad) is the part's own, bound under its name.
    virtual void showAdmobInterstitial() {
        full_screen_.showAdmobInterstitial();
    }

  private:
    BannerSlots banners_{*this};
    FullScreenSlots full_screen_{*this};
    AppOpenSlot app_open_{*this, banners_};
};

// Runs `fn` on the ad manager when one exists; without it nothing happens.
template <class F>
void with_ads(F&& fn) {
    if (AdsManager* ads = AdsManager::instance.get()) fn(*ads);
}
