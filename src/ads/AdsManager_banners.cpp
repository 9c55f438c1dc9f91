// Banners: 25 fixed slots, each shown by its own operation and hidden with the other kinds at
// its position. A slot keeps its view for the rest of the run and shows it again without a new
// request once it has loaded.
#include <array>
#include <utility>

#include "ads/AdsManager.h"
#include "platform/core/engine.h"
#include "platform/core/schema.h"

using snow::ads::BannerView;
using snow::ads::Position;
using snow::ads::Size;

namespace {

// Shows, hides and tracks the banner slots from one table, whose rows point at the ad manager's
// own members for each slot. A show operation finds its row at compile time and either shows the
// loaded view again or has a new one created, given listeners and loaded. The SDK's notifications
// come back with the view's id, which changeBannerBools matches to a slot to set its two flags.
// Hides work by position and clear the showing flag, while the pair around the app-open ad leaves
// the flags alone so that the same banners can return.
enum class Kind { standard, rectangle, full_adaptive, custom_adaptive, smart };

// The switch has no default, which lets the compiler warn when a new kind is left out; the return
// after it serves only values outside the enumerators.
Size size_of(Kind kind) {
    switch (kind) {
        case Kind::standard: return Size::standard();
        case Kind::rectangle: return Size::medium_rectangle();
        case Kind::full_adaptive: return Size::anchored_adaptive(Size::full_width);
        case Kind::custom_adaptive: return Size::anchored_adaptive(500);
        case Kind::smart: return Size::smart();
    }
    return Size::standard();
}

// One row per slot, in the order the fields are declared. A slot is hidden by the hide
// operation of its position.
struct BannerSlot {
    const char* field;
    Kind kind;
    Position position;
    const char* show_op;
    void (AdsManager::*show)();
    // Pointers to members, not to objects: the table stays constant and shared, and
    // this->*slot.view picks the view of the ad manager at hand.
    std::unique_ptr<BannerView> AdsManager::*view;
    // While false, a show requests a new view even if the slot already holds one.
    bool AdsManager::*loaded;
    // Set by a successful load or a repeated show, cleared by a hide or a failed load; it selects
    // the banners that step aside for the app-open ad.
    bool AdsManager::*showing;
};

// The slot's name is pasted into its members: Top gives the field "bannerViewTop" and the members
// bannerViewTop, bannerViewTopLoaded and bannerViewTopShowing. All three must exist in the class
// under exactly these names, or the row does not compile.
#define SLOT(name, kind, position, show_op)                                              \
    BannerSlot {                                                                         \
        "bannerView" #name, Kind::kind, Position::position, #show_op, &AdsManager::show_op, \
            &AdsManager::bannerView##name, &AdsManager::bannerView##name##Loaded,        \
            &AdsManager::bannerView##name##Showing                                       \
    }

// Rows can be reordered without breaking a show operation, since each finds its index by name; the
// order does decide the sequence of hides and traces within a position.
constexpr std::array banner_slots = {
    SLOT(Top, standard, top, showAdMobBannerTop),
    SLOT(Bottom, standard, bottom, showAdMobBannerBottom),
    SLOT(TopLeft, standard, top_left, showAdMobBannerTopLeft),
    SLOT(TopRight, standard, top_right, showAdMobBannerTopRight),
    SLOT(BottomLeft, standard, bottom_left, showAdMobBannerBottomLeft),
    SLOT(BottomRight, standard, bottom_right, showAdMobBannerBottomRight),
    SLOT(Center, standard, center, showAdMobBannerCenter),
    SLOT(RectangleTop, rectangle, top, showAdMobRectangleBannerTop),
    SLOT(RectangleBottom, rectangle, bottom, showAdMobRectangleBannerBottom),
    SLOT(RectangleTopLeft, rectangle, top_left, showAdMobRectangleBannerTopLeft),
    SLOT(RectangleTopRight, rectangle, top_right, showAdMobRectangleBannerTopRight),
    SLOT(RectangleBottomLeft, rectangle, bottom_left, showAdMobRectangleBannerBottomLeft),
    SLOT(RectangleBottomRight, rectangle, bottom_right, showAdMobRectangleBannerBottomRight),
    SLOT(RectangleCenter, rectangle, center, showAdMobRectangleBannerCenter),
    SLOT(FullAdaptiveCentre, full_adaptive, center, showAdmobAdpativeBannerCenter),
    SLOT(FullAdaptiveTop, full_adaptive, top, showAdmobAdpativeBannerTop),
    SLOT(FullAdaptiveBottom, full_adaptive, bottom, showAdmobAdpativeBannerBottom),
    SLOT(CustomWidthAdaptiveTop, custom_adaptive, top, showAdmobAdpativeBannerTopCustomWidth),
    SLOT(CustomWidthAdaptiveTopLeft, custom_adaptive, top_left,
         showAdmobAdpativeBannerTopLeftCustomWidth),
    SLOT(CustomWidthAdaptiveTopRight, custom_adaptive, top_right,
         showAdmobAdpativeBannerTopRightCustomWidth),
    SLOT(CustomWidthAdaptiveBottom, custom_adaptive, bottom,
         showAdmobAdpativeBannerBottomCustomWidth),
    SLOT(CustomWidthAdaptiveBottomLeft, custom_adaptive, bottom_left,
         showAdmobAdpativeBannerBottomLeftCustomWidth),
    SLOT(CustomWidthAdaptiveBottomRight, custom_adaptive, bottom_right,
         showAdmobAdpativeBannerBottomRightCustomWidth),
    SLOT(SmartTop, smart, top, showAdmobSmartBannerTop),
    SLOT(SmartBottom, smart, bottom, showAdmobSmartBannerBottom),
};

#undef SLOT

constexpr std::size_t slot_index(std::string_view show_op) {
    // The string_view operand makes this a comparison of characters, not of addresses:
    // "showAdMobBannerBottom" matches the second row and gives 1.
    for (std::size_t i = 0; i < banner_slots.size(); ++i)
        if (banner_slots[i].show_op == show_op) return i;
    throw "no such banner slot";  // a compile-time error where it is used
}

// The hide operations, in the order hideAllAdmobBanners runs them.
struct HideGroup {
    const char* op;
    Position position;
    // Called through the pointer, a virtual hide still reaches its override, both by name and from
    // hideAllAdmobBanners.
    void (AdsManager::*hide)();
};
constexpr std::array hide_groups = {
    HideGroup{"hideAdmobTopBanner", Position::top, &AdsManager::hideAdmobTopBanner},
    HideGroup{"hideAdmobBottomBanner", Position::bottom, &AdsManager::hideAdmobBottomBanner},
    HideGroup{"hideAdmobBottomLeftBanner", Position::bottom_left,
              &AdsManager::hideAdmobBottomLeftBanner},
    HideGroup{"hideAdmobBottomRightBanner", Position::bottom_right,
              &AdsManager::hideAdmobBottomRightBanner},
    HideGroup{"hideAdmobCenterBanner", Position::center, &AdsManager::hideAdmobCenterBanner},
    HideGroup{"hideAdmobTopLeftBanner", Position::top_left, &AdsManager::hideAdmobTopLeftBanner},
    HideGroup{"hideAdmobTopRightBanner", Position::top_right,
              &AdsManager::hideAdmobTopRightBanner},
};

}  // namespace

void AdsManager::describe_banners(snow::Schema<AdsManager>& s) {
    for (const BannerSlot& slot : banner_slots) s.op(slot.show_op, slot.show);
    s.op("hideAllAdmobBanners", &AdsManager::hideAllAdmobBanners);
    for (const HideGroup& g : hide_groups) s.op(g.op, g.hide);
}

bool AdsManager::is_banner_slot(std::string_view field) {
    for (const BannerSlot& slot : banner_slots)
        if (field == slot.field) return true;
    return false;
}

// Returns a snapshot: whether a view is held, then the loaded and showing flags. A known slot that
// was never shown gives a state without a view; only an unknown name gives nullopt.
std::optional<AdsManager::SlotState> AdsManager::banner_slot(std::string_view field) const {
    for (const BannerSlot& slot : banner_slots)
        if (field == slot.field)
            return SlotState{static_cast<bool>(this->*slot.view), this->*slot.loaded,
                             this->*slot.showing};
    return std::nullopt;
}

// ---------------------------------------------------------------- show

#define SHOW(op)                                          \
    void AdsManager::op() {                               \
        static constexpr std::size_t slot = slot_index(#op); \
        show_banner(slot);                                \
    }
// The constexpr index forces the lookup into compilation, so an operation missing from the table
// stops the build and a call at run time goes straight to its row.
SHOW(showAdMobBannerTop)
SHOW(showAdMobBannerBottom)
SHOW(showAdMobBannerTopLeft)
SHOW(showAdMobBannerTopRight)
SHOW(showAdMobBannerBottomLeft)
SHOW(showAdMobBannerBottomRight)
SHOW(showAdMobBannerCenter)
SHOW(showAdMobRectangleBannerTop)
SHOW(showAdMobRectangleBannerBottom)
SHOW(showAdMobRectangleBannerTopLeft)
SHOW(showAdMobRectangleBannerTopRight)
SHOW(showAdMobRectangleBannerBottomLeft)
SHOW(showAdMobRectangleBannerBottomRight)
SHOW(showAdMobRectangleBannerCenter)
SHOW(showAdmobAdpativeBannerCenter)
SHOW(showAdmobAdpativeBannerTop)
SHOW(showAdmobAdpativeBannerBottom)
SHOW(showAdmobAdpativeBannerTopCustomWidth)
SHOW(showAdmobAdpativeBannerTopLeftCustomWidth)
SHOW(showAdmobAdpativeBannerTopRightCustomWidth)
SHOW(showAdmobAdpativeBannerBottomCustomWidth)
SHOW(showAdmobAdpativeBannerBottomLeftCustomWidth)
SHOW(showAdmobAdpativeBannerBottomRightCustomWidth)
SHOW(showAdmobSmartBannerTop)
SHOW(showAdmobSmartBannerBottom)
#undef SHOW

void AdsManager::show_banner(std::size_t i) {
    if (!sdk() || low_memory()) return;
    const BannerSlot& slot = banner_slots[i];
    // A reference to the slot's own pointer, so the assignment below stores the new view in the ad
    // manager.
    std::unique_ptr<BannerView>& view = this->*slot.view;
    // True on the first show, while a load is still pending and after a failed one. The old view
    // moves into the call, which destroys it before creating its successor; a null result leaves
    // the slot empty, and the next show tries again.
    if (!(this->*slot.loaded) || !view) {
        // The flags wait for the new view's notifications.
        view = showAdmobBanner(std::move(view), size_of(slot.kind), slot.position, slot.field);
        return;
    }
    // The view has loaded before, so it appears again without a request and without using up a
    // turn in the id rotation.
    trace_ads("show", {{"slot", slot.field}});
    view->show();
    this->*slot.showing = true;
}

// Takes over the slot's old view and hands back the new one, already loading; the caller must
// store it, since the notifications find the slot by looking for the view there.
std::unique_ptr<BannerView> AdsManager::showAdmobBanner(std::unique_ptr<BannerView> current,
                                                        Size size, Position position,
                                                        std::string_view slot) {
    snow::ads::AdsSdk* sdk = this->sdk();
    if (!sdk || low_memory()) return nullptr;
    // The old view leaves the screen before the new one is created, so one slot does not have two
    // banners at the same position.
    if (current) {
        trace_ads("destroy", {{"slot", slot}, {"format", "banner"}});
        current->destroy();
        current.reset();
    }
    // Taken only once the gates are passed, so a refused show does not advance the rotation. A
    // failed creation does.
    std::string unit = next_banner_unit();
    std::string size_text = snow::ads::to_string(size);
    trace_ads("create_banner", {{"id", unit},
                                {"size", size_text},
                                {"pos", snow::ads::to_string(position)},
                                {"slot", slot}});
    std::unique_ptr<BannerView> view = sdk->create_banner(unit, size, position);
    // No view was created, so there is nothing to listen to or load.
    if (!view) return nullptr;
    // Listeners before the load, so that no notification can find the view without them.
    ListenToAdEvents(*view);
    trace_ads("load", {{"id", unit}, {"format", "banner"}, {"slot", slot}});
    view->load(CreateAdRequest());
    return view;
}

std::string AdsManager::next_banner_unit() {
    // Test mode returns early and leaves bannerInc where it was.
    if (ShowTestAds) return test_banner_id;
    const auto n = static_cast<std::int32_t>(admobBannerIds.size());
    std::string unit = test_banner_id;
    // An empty entry keeps the test unit but still uses its turn: with the ids A, empty, C,
    // successive calls give A, the test unit, C and then A again.
    if (bannerInc < n && !admobBannerIds.items[static_cast<std::size_t>(bannerInc)].empty())
        unit = admobBannerIds.items[static_cast<std::size_t>(bannerInc)];
    ++bannerInc;
    // Wraps after the last entry: with three ids, 2 becomes 3 and then 0. With an empty list, 1 >=
    // 0 also resets it, so each call gives the test unit.
    if (bannerInc >= n) bannerInc = 0;
    return unit;
}

void AdsManager::ListenToAdEvents(BannerView& view) {
    // The handlers keep the id instead of the view or its slot, because the view may have been
    // replaced by the time a notification arrives.
    const std::uint64_t id = view.id();
    view.on_loaded = [self = snow::Ref<AdsManager>(this), id] {
        if (AdsManager* m = self.get()) m->changeBannerBools(id, true);
    };
    // The error's details are not used: a failure only clears the flags, and the next show of the
    // slot requests a new view.
    view.on_load_failed = [self = snow::Ref<AdsManager>(this), id](const snow::ads::Error&) {
        if (AdsManager* m = self.get()) m->changeBannerBools(id, false);
    };
}

// A load sets both flags and a failure clears both, so a freshly loaded banner counts as showing
// without a separate show call.
void AdsManager::changeBannerBools(std::uint64_t view_id, bool value) {
    const char* op = value ? "loaded" : "load_failed";
    for (const BannerSlot& slot : banner_slots) {
        const std::unique_ptr<BannerView>& view = this->*slot.view;
        // Empty slots are skipped before the id is read. A notification from a replaced view
        // matches no row, so it cannot change the flags of its successor.
        if (!view || view->id() != view_id) continue;
        trace_ads(op, {{"slot", slot.field}, {"format", "banner"}});
        this->*slot.loaded = value;
        this->*slot.showing = value;
        return;
    }
    // No slot holds this view, so the event is traced without a slot name.
    trace_ads(op, {{"format", "banner"}});
}

// ---------------------------------------------------------------- hide

void AdsManager::hide_position(Position position) {
    // The low-memory gate is not tested here, unlike in the show path: taking a banner down is
    // still allowed.
    if (!sdk()) return;
    for (const BannerSlot& slot : banner_slots) {
        // Several kinds can share a position: for top these are the standard, rectangle, full
        // adaptive, custom width and smart slots, five rows in all.
        if (slot.position != position) continue;
        if (const std::unique_ptr<BannerView>& view = this->*slot.view) {
            trace_ads("hide", {{"slot", slot.field}});
            view->hide();
        }
        // Cleared even without a view, so a later restore after the app-open ad does not bring the
        // banner back. The view and its loaded flag stay, which lets the next show reuse it.
        this->*slot.showing = false;
    }
}

void AdsManager::hideAllAdmobBanners() {
    // Goes through the single operations instead of hide_position, so a test's override of one is
    // run here as well.
    for (const HideGroup& g : hide_groups) (this->*g.hide)();
}
void AdsManager::hideAdmobTopBanner() { hide_position(Position::top); }
void AdsManager::hideAdmobBottomBanner() { hide_position(Position::bottom); }
void AdsManager::hideAdmobTopLeftBanner() { hide_position(Position::top_left); }
void AdsManager::hideAdmobTopRightBanner() { hide_position(Position::top_right); }
void AdsManager::hideAdmobBottomLeftBanner() { hide_position(Position::bottom_left); }
void AdsManager::hideAdmobBottomRightBanner() { hide_position(Position::bottom_right); }
void AdsManager::hideAdmobCenterBanner() { hide_position(Position::center); }

// ---------------------------------------------------------------- around the app-open ad

void AdsManager::HideBannersForAppOpenAd() { show_or_hide_showing_banners(false); }
// Counterpart of the hide above: it shows the slots whose showing flag is set at the time of this
// call, so a banner hidden by its own operation in between stays hidden.
void AdsManager::ShowBannersForAppOpenAd() { show_or_hide_showing_banners(true); }

void AdsManager::show_or_hide_showing_banners(bool show) {
    // The flags stay as they are: they are what the restore brings back.
    if (!sdk() || low_memory()) return;
    for (const BannerSlot& slot : banner_slots) {
        const std::unique_ptr<BannerView>& view = this->*slot.view;
        // A slot with a view but a cleared flag was hidden on purpose or has not loaded, so
        // neither direction touches it.
        if (!view || !(this->*slot.showing)) continue;
        trace_ads(show ? "show" : "hide", {{"slot", slot.field}});
        if (show)
            view->show();
        else
            view->hide();
    }
}
