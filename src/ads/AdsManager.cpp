#include "ads/AdsManager.h"

#include "platform/schema.h"

snow::Ref<AdsManager> AdsManager::instance;

void AdsManager::describe(snow::Schema<AdsManager>& s) {
    s.op("showAdMobBannerTopLeft", &AdsManager::showAdMobBannerTopLeft);
    s.op("showAdMobBannerTopRight", &AdsManager::showAdMobBannerTopRight);
    s.op("showAdMobRectangleBannerBottomLeft", &AdsManager::showAdMobRectangleBannerBottomLeft);
    s.op("hideAdmobBottomLeftBanner", &AdsManager::hideAdmobBottomLeftBanner);
    s.op("hideAdmobTopRightBanner", &AdsManager::hideAdmobTopRightBanner);
    s.op("showAdmobInterstitial", &AdsManager::showAdmobInterstitial);
    s.statics([] { instance = {}; });
}

// No scene carries an ad manager until the ads SDK layer exists, so these are never reached;
// they keep the callers' code in its final form.
void AdsManager::showAdMobBannerTopLeft() {}
void AdsManager::showAdMobBannerTopRight() {}
void AdsManager::showAdMobRectangleBannerBottomLeft() {}
void AdsManager::hideAdmobBottomLeftBanner() {}
void AdsManager::hideAdmobTopRightBanner() {}
void AdsManager::showAdmobInterstitial() {}
