// The ad manager's own work: its schema, the singleton and the start-up. The banners, the
// full-screen formats and the app-open ad are its parts (BannerSlots, FullScreenSlots,
// AppOpenSlot).
#include "ads/AdsManager.h"

#include <iterator>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/schema.h"

// Registers the ad manager's settings and operations by name, keeps one live instance across scene
// loads and starts the ads SDK. Start-up runs from InitializeAdmob through checkForAdIds to the
// SDK's completion, which calls OnInitializationComp to begin the first loads. The ad formats
// themselves are handled by the parts, to which the schema binds most operations directly. A
// consent answer can later close the gate that the parts share through AdsCore and empty them.
snow::Ref<AdsManager> AdsManager::instance;

namespace {

// The settings are declared in AdsCore; the schema binds them as the ad manager's fields.
template <class F>
constexpr F AdsManager::*own(F AdsCore::*field) {
    // Even &AdsManager::showAppOpenAd has the type bool AdsCore::*, because the member belongs to
    // the base; returning it from here converts it to a pointer into the derived class.
    return field;
}

struct Op {
    const char* name;
    // A call through this pointer still dispatches virtually, so a test's override of a show
    // operation is reached by name too.
    void (AdsManager::*fn)();
};

// The show operations, in the order of the slots.
#define SNOWHAUL_SLOT_OP(name, id, kind, position, op) Op{#op, &AdsManager::op},
// The slot table supplies both the string and the function from one entry, so a name cannot drift
// from what it runs.
constexpr Op banner_shows[] = {SNOWHAUL_BANNER_SLOTS(SNOWHAUL_SLOT_OP)};
#undef SNOWHAUL_SLOT_OP

// The hide operations, in the order hideAllAdmobBanners runs them.
struct Hide {
    const char* name;
    snow::ads::Position position;
};
// Both the schema and hideAllAdmobBanners walk this table, so a position added here reaches both.
constexpr Hide banner_hides[] = {
    {"hideAdmobTopBanner", snow::ads::Position::top},
    {"hideAdmobBottomBanner", snow::ads::Position::bottom},
    {"hideAdmobBottomLeftBanner", snow::ads::Position::bottom_left},
    {"hideAdmobBottomRightBanner", snow::ads::Position::bottom_right},
    {"hideAdmobCenterBanner", snow::ads::Position::center},
    {"hideAdmobTopLeftBanner", snow::ads::Position::top_left},
    {"hideAdmobTopRightBanner", snow::ads::Position::top_right},
};

// The interstitial slots' load steps, slot i's at i.
constexpr const char* interstitial_loads[] = {
    "loadAdMobInterstital0", "loadAdMobInterstital1", "loadAdMobInterstital2",
    "loadAdMobInterstital3", "loadAdMobInterstital4",
};
// A slot added without its load step's name stops the build instead of going unbound.
static_assert(std::size(interstitial_loads) == FullScreenSlots::interstitial_count);

}  // namespace

// The names are a contract: OnInitializationComp refers to two of the load steps by string, so
// renaming one here means renaming it there.
void AdsManager::describe(snow::Schema<AdsManager>& s) {
    s.field("showAppOpenAd", own(&AdsCore::showAppOpenAd));
    s.field("StopShowingAdsOnLowEndDevices", own(&AdsCore::StopShowingAdsOnLowEndDevices));
    s.field("admobBannerIds", own(&AdsCore::admobBannerIds));
    s.field("admobInterstitialIds", own(&AdsCore::admobInterstitialIds));
    s.field("admobRewardedInterstitialID", own(&AdsCore::admobRewardedInterstitialID));
    s.field("admobRewardedVideoID", own(&AdsCore::admobRewardedVideoID));
    s.field("appOpenAdID", own(&AdsCore::appOpenAdID));
    s.field("ShowTestAds", own(&AdsCore::ShowTestAds));
    s.field("minRamSize", own(&AdsCore::minRamSize));
    s.op("InitializeAdmob", &AdsManager::InitializeAdmob);
    for (const Op& op : banner_shows)
        s.op(op.name, op.fn);
    s.op("hideAllAdmobBanners", &AdsManager::hideAllAdmobBanners);
    for (const Hide& hide : banner_hides)
        s.op(hide.name, [at = hide.position](AdsManager& m) { m.banners_.hide(at); });

    // The full-screen formats and the app-open ad: the parts' own operations, by their names.
    s.op("showAdmobInterstitial", &AdsManager::showAdmobInterstitial);
    // The index is captured by value, so each operation keeps its own slot after the loop has
    // moved on.
    for (std::size_t i = 0; i < std::size(interstitial_loads); ++i)
        s.op(interstitial_loads[i], [i](AdsManager& m) { m.full_screen_.load_interstitial(i); });
    // A pointer to the member, not to an object: it is combined with whichever ad manager the
    // operation runs on.
    constexpr auto full = &AdsManager::full_screen_;
    s.op("checkIfAdmobRewardedInterstitialIsLoaded", full,
         &FullScreenSlots::checkIfAdmobRewardedInterstitialIsLoaded);
    s.op("ShowAdmobRewardedInterstitial", full, &FullScreenSlots::ShowAdmobRewardedInterstitial);
    s.op("loadAdmobRewardedInterstitial", full, &FullScreenSlots::loadAdmobRewardedInterstitial);
    s.op("CheckIfAdmobRewardedVideoIsReady", full,
         &FullScreenSlots::CheckIfAdmobRewardedVideoIsReady);
    s.op("ShowAdmobRewardedVideoAd", full, &FullScreenSlots::ShowAdmobRewardedVideoAd);
    s.op("LoadVideoAD", full, &FullScreenSlots::LoadVideoAD);
    s.op("CheckIfAdmobRewardVideoRewardInterIsLoaded", full,
         &FullScreenSlots::CheckIfAdmobRewardVideoRewardInterIsLoaded);
    s.op("ShowAdmobRewardVideoRewardInter", full,
         &FullScreenSlots::ShowAdmobRewardVideoRewardInter);
    constexpr auto app_open = &AdsManager::app_open_;
    s.op("LoadAppOpenAd", app_open, &AppOpenSlot::LoadAppOpenAd);
    s.op("ShowAdmobAppOpenAd", app_open, &AppOpenSlot::ShowAdmobAppOpenAd);
    s.op("DelayInAppOpen", app_open, &AppOpenSlot::DelayInAppOpen);
    // The static reference belongs to no single object, so the schema is given a way to empty it.
    s.statics([] { instance = {}; });
}

void AdsManager::awake() {
    // An empty reference, or one whose manager is gone, gives null here, and the new manager takes
    // the place.
    if (AdsManager* live = instance.get(); live && live != this) {
        engine().log().info("[ads] a second ad manager on " + game_object().path() +
                            " removes itself");
        engine().destroy(game_object());
    } else {
        instance = snow::Ref<AdsManager>(this);
    }
    // Replaces the scene's value. With StopShowingAdsOnLowEndDevices set, a device reporting 2047
    // MB has ads off and one reporting 2048 MB keeps them.
    minRamSize = 2048;
    deviceRam = static_cast<float>(engine().system_memory_mb());
    engine().keep_across_loads(game_object());
}

void AdsManager::hideAllAdmobBanners() {
    for (const Hide& hide : banner_hides)
        banners_.hide(hide.position);
}

// ---------------------------------------------------------------- start-up

void AdsManager::InitializeAdmob() {
    snow::ads::AdsSdk* sdk = this->sdk();
    if (!sdk) return;
    // Start-up still has to move on without ads, so this path loads the next scene itself.
    if (low_memory()) {
        engine().log().info("[ads] low-memory device: ads are off");
        engine().load_next_scene_async();
        return;
    }
    // Runs before the SDK starts, so the loads begun on completion find the empty ids filled in.
    checkForAdIds();
    trace_ads("initialize");
    // The completion may arrive after this manager is gone; the reference then gives null and
    // nothing is loaded.
    sdk->initialize([self = snow::Ref<AdsManager>(this)] {
        if (AdsManager* m = self.get()) {
            m->trace_ads("initialized");
            m->OnInitializationComp();
        }
    });
}

void AdsManager::consent_changed(bool ads_allowed) {
    if (ads_allowed) {
        if (consent_withdrawn) engine().log().info("[ads] consent given again: ads are back");
        consent_withdrawn = false;
        return;
    }
    if (!consent_withdrawn)
        engine().log().info("[ads] consent withdrawn: every ad dropped, none asked for");
    // Set before the drops, so a load attempted while they run already meets the closed gate.
    consent_withdrawn = true;
    banners().drop_all();
    full_screen().drop_all();
    app_open().drop_all();
}

void AdsManager::checkForAdIds() {
    // Only the first banner entry; later empty ones give their turn to the test unit.
    if (admobBannerIds.size() > 0 && admobBannerIds.items[0].empty())
        admobBannerIds.items[0] = test_banner_id;
    // Entries are replaced in place and the list keeps its length, so entry i still belongs to
    // slot i.
    for (std::string& id : admobInterstitialIds.items)
        if (id.empty()) id = test_interstitial_id;
    if (admobRewardedInterstitialID.empty())
        admobRewardedInterstitialID = test_rewarded_interstitial_id;
    if (admobRewardedVideoID.empty()) admobRewardedVideoID = test_rewarded_id;
    if (appOpenAdID.empty()) appOpenAdID = fill_in_app_open_id;
}

// The loads are staggered: interstitials and the optional app-open ad at once, the rewarded video
// after a delay of 5 and the rewarded interstitial after 6.
void AdsManager::OnInitializationComp() {
    invoke("LoadVideoAD", 5);
    full_screen_.tryToLoadAllInterstitials();
    invoke("loadAdmobRewardedInterstitial", 6);
    if (showAppOpenAd) app_open_.LoadAppOpenAd();
}
