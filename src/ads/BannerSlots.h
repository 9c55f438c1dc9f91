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
#include "ads/BannerSlotTable.h"
#include "platform/sdk/ads_sdk.h"

class BannerSlots {
  public:
    // The banner kinds: the SDK's standard, medium-rectangle and smart sizes, and its anchored
    // adaptive size at the full width or 500 wide.
    enum class Kind { standard, rectangle, full_adaptive, custom_adaptive, smart };
    // The slots, in the order their fields are declared (BannerSlotTable.h).
#define SNOWHAUL_SLOT_ID(name, id, kind, position, op) id,
    enum class Slot : std::uint8_t { SNOWHAUL_BANNER_SLOTS(SNOWHAUL_SLOT_ID) slots };
#undef SNOWHAUL_SLOT_ID
    static constexpr std::size_t slot_count = static_cast<std::size_t>(Slot::slots);

    explicit BannerSlots(AdsCore& core) : core_(core) {}
    BannerSlots(const BannerSlots&) = delete;
    BannerSlots& operator=(const BannerSlots&) = delete;

    // ---- the slots: the views, then the loaded flags, then the showing flags, each in the
    // table's order (bannerViewTop, ..., bannerViewTopLoaded, ..., bannerViewTopShowing, ...).
    // The loaded flag: the slot's current view has loaded, and has not failed since. The showing
    // flag: the slot's banner is on screen as far as we know; the app-open ad restores these.
#define SNOWHAUL_SLOT_VIEW(name, id, kind, position, op) \
    std::unique_ptr<snow::ads::BannerView> bannerView##name;
#define SNOWHAUL_SLOT_LOADED(name, id, kind, position, op) bool bannerView##name##Loaded = false;
#define SNOWHAUL_SLOT_SHOWING(name, id, kind, position, op) bool bannerView##name##Showing = false;
    SNOWHAUL_BANNER_SLOTS(SNOWHAUL_SLOT_VIEW)
    SNOWHAUL_BANNER_SLOTS(SNOWHAUL_SLOT_LOADED)
    SNOWHAUL_BANNER_SLOTS(SNOWHAUL_SLOT_SHOWING)
#undef SNOWHAUL_SLOT_VIEW
#undef SNOWHAUL_SLOT_LOADED
#undef SNOWHAUL_SLOT_SHOWING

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
