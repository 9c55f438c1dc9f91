// The ad manager: the one component through which the game shows ads. It lives in the first
// scene that carries it and survives every later load; other components reach it through
// `instance` and call it only when it exists.
#pragma once

#include "platform/component.h"
#include "platform/handle.h"

class AdsManager : public snow::Component {
public:
    static constexpr const char* type_name = "AdsManager";
    static void describe(snow::Schema<AdsManager>& s);

    // The live ad manager, or none before the first one is created.
    static snow::Ref<AdsManager> instance;

    // Virtual so that tests can stand in for the ad manager and see what the game asks of it.
    virtual void showAdMobBannerTopLeft();
    virtual void showAdMobBannerTopRight();
    virtual void showAdMobRectangleBannerBottomLeft();
    virtual void hideAdmobBottomLeftBanner();
    virtual void hideAdmobTopRightBanner();
    virtual void showAdmobInterstitial();
};

// Runs `fn` on the ad manager when one exists; without it nothing happens.
template <class F>
void with_ads(F&& fn) {
    if (AdsManager* ads = AdsManager::instance.get()) fn(*ads);
}
