/*
 * Every banner operation runs off one compile-time table, whose rows reach a slot's view and its
 * two flags through member pointers. A show request either puts a loaded view back on screen or
 * hands the slot's view to the create step, which replaces it, attaches the listeners and starts
 * the load. The SDK's answer comes back later with a view id, and the slot holding that view gets
 * its flags set. Hiding, dropping and the app-open pass walk the same table and read or write the
 * same flags.
 */
#include "ads/BannerSlots.h"

#include <array>
#include <utility>

using snow::ads::BannerView;
using snow::ads::Position;
using snow::ads::Size;

namespace {

using Kind = BannerSlots::Kind;

Size size_of(Kind kind) {
    switch (kind) {
        case Kind::standard:
            return Size::standard();
        case Kind::rectangle:
            return Size::medium_rectangle();
        case Kind::full_adaptive:
            return Size::anchored_adaptive(Size::full_width);
        case Kind::custom_adaptive:
            return Size::anchored_adaptive(500);
        case Kind::smart:
            return Size::smart();
    }
    // Reached only by a value outside the enumerators.
    return Size::standard();
}

// One row per slot, in the order the fields are declared. A slot is hidden by the hide
// operation of its position.
struct SlotRow {
    // Must equal the row's index in slot_rows; the static_assert below checks it.
    BannerSlots::Slot slot;
    const char* field;
    Kind kind;
    Position position;
    // Member pointers are tied to no object, so the table can be constexpr and is applied with
    // this->*.
    std::unique_ptr<BannerView> BannerSlots::*view;
    bool BannerSlots::*loaded;
    bool BannerSlots::*showing;
};

// An entry named Top yields "bannerViewTop" and the members bannerViewTop, bannerViewTopLoaded and
// bannerViewTopShowing. The op argument is not used here.
#define SNOWHAUL_SLOT_ROW(name, id, kind, position, op) \
    SlotRow{BannerSlots::Slot::id,                      \
            "bannerView" #name,                         \
            Kind::kind,                                 \
            Position::position,                         \
            &BannerSlots::bannerView##name,             \
            &BannerSlots::bannerView##name##Loaded,     \
            &BannerSlots::bannerView##name##Showing},
constexpr std::array slot_rows = {SNOWHAUL_BANNER_SLOTS(SNOWHAUL_SLOT_ROW)};
#undef SNOWHAUL_SLOT_ROW

// show() finds a slot's row by its number.
constexpr bool rows_in_slot_order() {
    for (std::size_t i = 0; i < slot_rows.size(); ++i)
        if (static_cast<std::size_t>(slot_rows[i].slot) != i) return false;
    return true;
}
static_assert(slot_rows.size() == BannerSlots::slot_count && rows_in_slot_order());

}  // namespace

// ---------------------------------------------------------------- show

void BannerSlots::show(Slot id) {
    if (!core_.sdk() || core_.ads_off()) return;
    // The id must be a real slot: Slot::slots is the count and would index one past the last row.
    const SlotRow& slot = slot_rows[static_cast<std::size_t>(id)];
    std::unique_ptr<BannerView>& view = this->*slot.view;
    // A view that is still loading also lands here, so a second call destroys it and requests
    // another.
    if (!(this->*slot.loaded) || !view) {
        // The flags wait for the new view's notifications.
        view = showAdmobBanner(std::move(view), size_of(slot.kind), slot.position, slot.field);
        return;
    }
    core_.trace_ads("show", {{"slot", slot.field}});
    view->show();
    this->*slot.showing = true;
}

// Takes the old view by value, so the caller has given it up whatever the outcome.
std::unique_ptr<BannerView> BannerSlots::showAdmobBanner(std::unique_ptr<BannerView> current,
                                                         Size size, Position position,
                                                         std::string_view slot) {
    snow::ads::AdsSdk* sdk = core_.sdk();
    if (!sdk || core_.ads_off()) return nullptr;
    if (current) {
        core_.trace_ads("destroy", {{"slot", slot}, {"format", "banner"}});
        // The old view goes before the new one is created, so one slot never has two.
        current->destroy();
        current.reset();
    }
    // Taken before the view exists, so a failed creation uses up a rotation entry too.
    std::string unit = next_banner_unit();
    std::string size_text = snow::ads::to_string(size);
    core_.trace_ads("create_banner", {{"id", unit},
                                      {"size", size_text},
                                      {"pos", snow::ads::to_string(position)},
                                      {"slot", slot}});
    std::unique_ptr<BannerView> view = sdk->create_banner(unit, size, position);
    if (!view) return nullptr;
    // Listeners before the load, so that no notification can find the view without them.
    ListenToAdEvents(*view);
    core_.trace_ads("load", {{"id", unit}, {"format", "banner"}, {"slot", slot}});
    view->load(core_.CreateAdRequest());
    return view;
}

std::string BannerSlots::next_banner_unit() {
    // Test mode leaves the rotation where it was.
    if (core_.ShowTestAds) return AdsCore::test_banner_id;
    const snow::ValueList<std::string>& ids = core_.admobBannerIds;
    std::int32_t& next = core_.bannerInc;
    const auto n = static_cast<std::int32_t>(ids.size());
    // Stays the result when the list is empty or the entry at the counter is blank.
    std::string unit = AdsCore::test_banner_id;
    if (next < n && !ids.items[static_cast<std::size_t>(next)].empty())
        unit = ids.items[static_cast<std::size_t>(next)];
    // With three ids and the counter at 2, the third id is returned, the counter becomes 3 and
    // wraps to 0. A blank entry is stepped past in the same way.
    ++next;
    if (next >= n) next = 0;
    return unit;
}

void BannerSlots::ListenToAdEvents(BannerView& view) {
    // The handlers carry the id instead of the view, so a late notification never touches a view
    // that has been destroyed.
    const std::uint64_t id = view.id();
    // This part lives as long as the ad manager; its handle says whether both are still there.
    view.on_loaded = [owner = core_.self(), this, id] {
        if (owner.get()) changeBannerBools(id, true);
    };
    view.on_load_failed = [owner = core_.self(), this, id](const snow::ads::Error&) {
        if (owner.get()) changeBannerBools(id, false);
    };
}

void BannerSlots::changeBannerBools(std::uint64_t view_id, bool value) {
    const char* op = value ? "loaded" : "load_failed";
    for (const SlotRow& slot : slot_rows) {
        const std::unique_ptr<BannerView>& view = this->*slot.view;
        if (!view || view->id() != view_id) continue;
        core_.trace_ads(op, {{"slot", slot.field}, {"format", "banner"}});
        this->*slot.loaded = value;
        // A load marks the banner as showing without a call to show(). A failure clears both
        // flags, which makes the next show() request a new view.
        this->*slot.showing = value;
        return;
    }
    // No slot holds the view any more, so the event is traced without a slot and no flag changes.
    core_.trace_ads(op, {{"format", "banner"}});
}

// ---------------------------------------------------------------- hide

void BannerSlots::hide(Position position) {
    if (!core_.sdk()) return;
    for (const SlotRow& slot : slot_rows) {
        if (slot.position != position) continue;
        if (const std::unique_ptr<BannerView>& view = this->*slot.view) {
            core_.trace_ads("hide", {{"slot", slot.field}});
            view->hide();
        }
        // Clearing this keeps the app-open restore from bringing the banner back. The loaded flag
        // stays, so show() can reuse the view.
        this->*slot.showing = false;
    }
}

void BannerSlots::drop_all() {
    for (const SlotRow& slot : slot_rows) {
        if (std::unique_ptr<BannerView>& view = this->*slot.view) {
            core_.trace_ads("destroy", {{"slot", slot.field}, {"format", "banner"}});
            view->destroy();
            view.reset();
        }
        // Cleared together with the view, so that show() cannot take an empty slot for a loaded
        // one.
        this->*slot.loaded = false;
        this->*slot.showing = false;
    }
}

// ---------------------------------------------------------------- around the app-open ad

void BannerSlots::HideBannersForAppOpenAd() {
    show_or_hide_showing_banners(false);
}
void BannerSlots::ShowBannersForAppOpenAd() {
    show_or_hide_showing_banners(true);
}

void BannerSlots::show_or_hide_showing_banners(bool show) {
    // The flags stay as they are: they are what the restore brings back.
    if (!core_.sdk() || core_.low_memory()) return;
    for (const SlotRow& slot : slot_rows) {
        const std::unique_ptr<BannerView>& view = this->*slot.view;
        // The flag is read again on the restore, so a banner hidden by hide() in between stays
        // hidden.
        if (!view || !(this->*slot.showing)) continue;
        core_.trace_ads(show ? "show" : "hide", {{"slot", slot.field}});
        if (show)
            view->show();
        else
            view->hide();
    }
}

// ---------------------------------------------------------------- by name

bool BannerSlots::is_banner_slot(std::string_view field) {
    for (const SlotRow& slot : slot_rows)
        if (field == slot.field) return true;
    return false;
}

// An unknown name gives nullopt, while a known slot without a view gives a state with view false
// and id 0.
std::optional<BannerSlots::SlotState> BannerSlots::slot_state(std::string_view field) const {
    for (const SlotRow& slot : slot_rows)
        if (field == slot.field)
            return SlotState{static_cast<bool>(this->*slot.view), this->*slot.loaded,
                             this->*slot.showing, this->*slot.view ? (this->*slot.view)->id() : 0};
    return std::nullopt;
}
