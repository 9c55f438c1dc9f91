// The ad manager's core: the singleton, the settings, the low-memory gate and the start-up.
// Banners are in AdsManager_banners.cpp, the full-screen formats in AdsManager_fullscreen.cpp.
#include "ads/AdsManager.h"

#include "platform/core/engine.h"
#include "platform/core/main_thread.h"
#include "platform/core/schema.h"

snow::Ref<AdsManager> AdsManager::instance;

void AdsManager::describe(snow::Schema<AdsManager>& s) {
    s.field("showAppOpenAd", &AdsManager::showAppOpenAd);
    s.field("StopShowingAdsOnLowEndDevices", &AdsManager::StopShowingAdsOnLowEndDevices);
    s.field("admobBannerIds", &AdsManager::admobBannerIds);
    s.field("admobInterstitialIds", &AdsManager::admobInterstitialIds);
    s.field("admobRewardedInterstitialID", &AdsManager::admobRewardedInterstitialID);
    s.field("admobRewardedVideoID", &AdsManager::admobRewardedVideoID);
    s.field("appOpenAdID", &AdsManager::appOpenAdID);
    s.field("ShowTestAds", &AdsManager::ShowTestAds);
    s.field("minRamSize", &AdsManager::minRamSize);
    s.op("InitializeAdmob", &AdsManager::InitializeAdmob);
    describe_banners(s);
    describe_full_screen(s);
    s.statics([] { instance = {}; });
}

void AdsManager::awake() {
    if (AdsManager* live = instance.get(); live && live != this) {
        engine().log().info("[ads] a second ad manager on " + game_object().path() +
                            " removes itself");
        engine().destroy(game_object());
    } else {
        instance = snow::Ref<AdsManager>(this);
    }
    minRamSize = 2048;
    deviceRam = static_cast<float>(engine().system_memory_mb());
    engine().keep_across_loads(game_object());
}

bool AdsManager::low_memory() const {
    return StopShowingAdsOnLowEndDevices && deviceRam < static_cast<float>(minRamSize);
}

snow::ads::AdsSdk* AdsManager::sdk() {
    snow::ads::AdsSdk* sdk = engine().ads();
    if (!sdk && !no_sdk_logged_) {
        no_sdk_logged_ = true;
        engine().log().info("[ads] this build has no ads SDK; ads are off");
    }
    return sdk;
}

void AdsManager::trace_ads(std::string_view op, std::initializer_list<TraceField> fields) const {
    snow::Trace* trace = engine().trace();
    if (!trace) return;
    // The trace takes a braced list, so the few shapes an ad event has are spelled out here.
    const TraceField* f = fields.begin();
    switch (fields.size()) {
        case 0: trace->event("ads", {{"op", op}}); break;
        case 1: trace->event("ads", {{"op", op}, f[0]}); break;
        case 2: trace->event("ads", {{"op", op}, f[0], f[1]}); break;
        case 3: trace->event("ads", {{"op", op}, f[0], f[1], f[2]}); break;
        default: trace->event("ads", {{"op", op}, f[0], f[1], f[2], f[3]}); break;
    }
}

void AdsManager::retire(std::unique_ptr<snow::ads::Object> ad) {
    if (!ad) return;
    // A close handler reloads its own slot, which lets go of the very ad whose handler is
    // running; the object goes at the next drain of the queue, after that handler returned.
    engine().main_thread().post([ad = std::shared_ptr<snow::ads::Object>(std::move(ad))] {});
}

snow::ads::Request AdsManager::CreateAdRequest() const {
    const snow::ads::AdsSdk* sdk = engine().ads();
    return sdk ? sdk->create_request() : snow::ads::Request{};
}

// ---------------------------------------------------------------- start-up

void AdsManager::InitializeAdmob() {
    snow::ads::AdsSdk* sdk = this->sdk();
    if (!sdk) return;
    if (low_memory()) {
        engine().log().info("[ads] low-memory device: ads are off");
        engine().load_next_scene_async();
        return;
    }
    checkForAdIds();
    trace_ads("initialize");
    sdk->initialize([self = snow::Ref<AdsManager>(this)] {
        if (AdsManager* m = self.get()) {
            m->trace_ads("initialized");
            m->OnInitializationComp();
        }
    });
}

void AdsManager::checkForAdIds() {
    // Only the first banner entry; later empty ones give their turn to the test unit.
    if (admobBannerIds.size() > 0 && admobBannerIds.items[0].empty())
        admobBannerIds.items[0] = test_banner_id;
    for (std::string& id : admobInterstitialIds.items)
        if (id.empty()) id = test_interstitial_id;
    if (admobRewardedInterstitialID.empty())
        admobRewardedInterstitialID = test_rewarded_interstitial_id;
    if (admobRewardedVideoID.empty()) admobRewardedVideoID = test_rewarded_id;
    if (appOpenAdID.empty()) appOpenAdID = fill_in_app_open_id;
}

void AdsManager::OnInitializationComp() {
    invoke("LoadVideoAD", 5);
    tryToLoadAllInterstitials();
    invoke("loadAdmobRewardedInterstitial", 6);
    if (showAppOpenAd) LoadAppOpenAd();
}

// ---------------------------------------------------------------- background

void AdsManager::on_application_pause(bool paused) {
    if (paused) {
        wentToBackground = true;
        return;
    }
    // Two quick returns check once, after the second.
    cancel_invoke("DelayInAppOpen");
    invoke("DelayInAppOpen", 0.15);
}
