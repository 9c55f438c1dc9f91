// What the full-screen holders share (the interstitial slots, the two rewarded formats and the
// app-open ad): destroying the held ad, requesting a new one into the holder, and notification
// handlers that speak only for the ad the holder still holds or the ad on screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "ads/AdsCore.h"
#include "platform/sdk/ads_sdk.h"

namespace full_screen {

template <class Ad>
const char* format_of() {
    using snow::ads::Format;
    if constexpr (std::is_same_v<Ad, snow::ads::InterstitialAd>)
        return to_string(Format::interstitial);
    else if constexpr (std::is_same_v<Ad, snow::ads::RewardedInterstitialAd>)
        return to_string(Format::rewarded_interstitial);
    else if constexpr (std::is_same_v<Ad, snow::ads::RewardedAd>)
        return to_string(Format::rewarded);
    else
        return to_string(Format::app_open);
}

inline void start_load(snow::ads::AdsSdk& sdk, const std::string& unit, const snow::ads::Request& r,
                       snow::ads::Loaded<snow::ads::InterstitialAd> done) {
    sdk.load_interstitial(unit, r, std::move(done));
}
inline void start_load(snow::ads::AdsSdk& sdk, const std::string& unit, const snow::ads::Request& r,
                       snow::ads::Loaded<snow::ads::RewardedInterstitialAd> done) {
    sdk.load_rewarded_interstitial(unit, r, std::move(done));
}
inline void start_load(snow::ads::AdsSdk& sdk, const std::string& unit, const snow::ads::Request& r,
                       snow::ads::Loaded<snow::ads::RewardedAd> done) {
    sdk.load_rewarded(unit, r, std::move(done));
}
inline void start_load(snow::ads::AdsSdk& sdk, const std::string& unit, const snow::ads::Request& r,
                       snow::ads::Loaded<snow::ads::AppOpenAd> done) {
    sdk.load_app_open(unit, r, std::move(done));
}

// Held, and the SDK says it can be shown.
template <class Ad>
bool ready(const std::unique_ptr<Ad>& ad) {
    return ad && ad->can_show();
}

// A failed load waits for the holder's next load step.
constexpr auto no_retry = [](const std::optional<snow::ads::Error>&) {};
constexpr auto nothing = [] {};

// The ad on screen is not destroyed under the player: it is kept until it closes.
template <class Ad>
void destroy_held(AdsCore& core, std::unique_ptr<Ad>& held, const char* slot) {
    if (!held) return;
    if (core.on_screen(held->id())) {
        core.keep_until_closed(std::move(held), format_of<Ad>(), slot);
        return;
    }
    core.trace_ads("destroy", {{"format", format_of<Ad>()}, {"slot", slot}});
    held->destroy();
    core.retire(std::move(held));
}

// Asks the SDK for an ad for `holder`. A completion with an ad puts it there and runs
// `on_loaded(ad, unit)`; any other runs `on_failed(error)`. The holder belongs to a part of the
// ad manager, so it is there for as long as the ad manager's handle is.
template <class Ad, class OnLoaded, class OnFailed>
void request(AdsCore& core, std::unique_ptr<Ad>& holder, const char* slot, const std::string& unit,
             OnLoaded on_loaded, OnFailed on_failed) {
    snow::ads::AdsSdk* sdk = core.sdk();
    if (!sdk) return;
    core.trace_ads("load", {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
    auto done = [owner = core.self(), holder = &holder, slot, unit, on_loaded, on_failed](
                    std::unique_ptr<Ad> ad, std::optional<snow::ads::Error> error) {
        AdsCore* m = owner.get();
        if (!m) return;
        if (ad && !error && m->consent_withdrawn) {
            // Asked for before the player withdrew consent: not kept.
            m->trace_ads("destroy", {{"format", format_of<Ad>()}, {"slot", slot}});
            ad->destroy();
            return;
        }
        if (ad && !error) {
            m->trace_ads("loaded", {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
            // With two requests out, the later ad takes the holder; the earlier one is released
            // without a destroy (or kept, should it be on screen by now).
            if (*holder && m->on_screen((*holder)->id()))
                m->keep_until_closed(std::move(*holder), format_of<Ad>(), slot);
            *holder = std::move(ad);
            on_loaded(**holder, unit);
        } else {
            m->trace_ads("load_failed",
                         {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
            on_failed(error);
        }
    };
    start_load(*sdk, unit, core.CreateAdRequest(), std::move(done));
}

// Whether a notification of ad `id` still counts: its holder holds it, or it is on screen
// (wherever it is kept). An ad the manager has let go of reports nothing more.
template <class Ad>
bool counts(const AdsCore& m, const std::unique_ptr<Ad>& holder, std::uint64_t id) {
    return (holder && holder->id() == id) || m.on_screen(id);
}

// A notification handler that runs `fn` only while ad `id` counts.
template <class Ad, class F>
std::function<void()> guarded(AdsCore& core, std::unique_ptr<Ad>& holder, std::uint64_t id,
                              const char* slot, const std::string& unit, const char* op, F fn) {
    return [owner = core.self(), holder = &holder, id, slot, unit, op, fn] {
        AdsCore* m = owner.get();
        if (!m || !counts(*m, *holder, id)) return;
        m->trace_ads(op, {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
        fn();
    };
}

// The close: the ad is off screen before `fn` runs, so that a load step in `fn` destroys it.
template <class Ad, class F>
std::function<void()> guarded_close(AdsCore& core, std::unique_ptr<Ad>& holder, std::uint64_t id,
                                    const char* slot, const std::string& unit, F fn) {
    return [owner = core.self(), holder = &holder, id, slot, unit, fn] {
        AdsCore* m = owner.get();
        if (!m || !counts(*m, *holder, id)) return;
        m->trace_ads("closed", {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
        m->ended(id);
        fn();
    };
}

template <class Ad, class F>
std::function<void(const snow::ads::Error&)> guarded_failure(AdsCore& core,
                                                             std::unique_ptr<Ad>& holder,
                                                             std::uint64_t id, const char* slot,
                                                             const std::string& unit, F fn) {
    return [owner = core.self(), holder = &holder, id, slot, unit, fn](const snow::ads::Error&) {
        AdsCore* m = owner.get();
        if (!m || !counts(*m, *holder, id)) return;
        m->trace_ads("failed_to_show", {{"id", unit}, {"format", format_of<Ad>()}, {"slot", slot}});
        m->ended(id);
        fn();
    };
}

}  // namespace full_screen
