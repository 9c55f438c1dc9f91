/*
 * Checks in every update, not once at resume, so a rectangle that appears late is hidden too;
 * without a panel nothing happens.
 */
#include "gameplay/PauseRectangle.h"

#include "ads/AdsManager.h"
#include "platform/core/object.h"
#include "platform/core/schema.h"

void PauseRectangle::describe(snow::Schema<PauseRectangle>& s) {
    s.field("panel", &PauseRectangle::panel);
}

void PauseRectangle::update() {
    if (!panel || panel->active_self()) return;
    with_ads([](AdsManager& ads) {
        if (ads.banners().bannerViewRectangleBottomLeftShowing) ads.hideAdmobBottomLeftBanner();
    });
}
