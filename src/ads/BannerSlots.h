// The ad manager's banners: 25 fixed slots, five kinds at the SDK's seven positions, each shown
// by its own operation of the ad manager and hidden with the other kinds at its position. A
// slot keeps its view for the rest of the run and shows it again without a new request once it
// has loaded; every new view takes the next entry of admobBannerIds in rotation. The app-open
// ad takes the showing banners down and brings them back by the showing flags kept here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ads/AdsCore.h"
#include "platform/sdk/ads_sdk.h"

class BannerSlots {
  public:
    // The slots, in the order their fields are declared.
    enum class Slot : std::uint8_t {
        top,
        bottom,
        top_left,
        top_right,
        bottom_left,
        bottom_right,
        center,
        rectangle_top,
        rectangle_bottom,
        rectangle_top_left,
        rectangle_top_right,
        rectangle_bottom_left,
        rectangle_bottom_right,
        rectangle_center,
        full_adaptive_centre,
        full_adaptive_top,
        full_adaptive_bottom,
        custom_width_adaptive_top,
        custom_width_adaptive_top_left,
        custom_width_adaptive_top_right,
        custom_width_adaptive_bottom,
        custom_width_adaptive_bottom_left,
        custom_width_adaptive_bottom_right,
        smart_top,
        smart_bottom,
    };
    static constexpr std::size_t slot_count = 25;

    explicit BannerSlots(AdsCore& core) : core_(core) {}
    BannerSlots(const BannerSlots&) = delete;
    BannerSlots& operator=(const BannerSlots&) = delete;

    // ---- the slots: the view, then the loaded flags, then the showing flags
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

    // A slot's show operation: a new view until one has loaded, then the loaded view again.
    void show(Slot id);
    // A hide operation: every slot at the position, whatever its kind. The gate is not tested.
    void hide(snow::ads::Position position);

    // The create step: destroys `current`, then requests a new view with the next rotation
    // entry. None on a low-memory device.
    std::unique_ptr<snow::ads::BannerView> showAdmobBanner(
        std::unique_ptr<snow::ads::BannerView> current, snow::ads::Size size,
        snow::ads::Position position, std::string_view slot);
    void ListenToAdEvents(snow::ads::BannerView& view);
    // Sets both flags of the slot whose current view has this id; a replaced view matches none.
    void changeBannerBools(std::uint64_t view_id, bool value);
    // Consent withdrawn: every view destroyed (off the screen) and every slot empty.
    void drop_all();
    // Which banners the app-open ad takes down and brings back: those whose showing flag is set.
    void HideBannersForAppOpenAd();
    void ShowBannersForAppOpenAd();

    // A slot by its view field's name ("bannerViewTopLeft"), for the runner and tools.
    struct SlotState {
        bool view = false;
        bool loaded = false;
        bool showing = false;
        std::uint64_t view_id = 0;  // the SDK's id of the view held, 0 for none
    };
    static bool is_banner_slot(std::string_view field);
    std::optional<SlotState> slot_state(std::string_view field) const;

  private:
    std::string next_banner_unit();
    void show_or_hide_showing_banners(bool show);

    AdsCore& core_;
};
