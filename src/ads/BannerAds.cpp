/*
 * Asks the ad manager for an interstitial and two banners on every enable; its schema stays empty.
 */
#include "ads/BannerAds.h"

#include "ads/AdsManager.h"
#include "platform/core/schema.h"

void BannerAds::describe(snow::Schema<BannerAds>&) {}

void BannerAds::on_enable() {
    with_ads([](AdsManager& ads) {
        ads.showAdmobInterstitial();
        ads.showAdMobBannerTopRight();
        ads.showAdMobRectangleBannerBottomLeft();
    });
}
