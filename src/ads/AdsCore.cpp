#include "ads/AdsCore.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/main_thread.h"

bool AdsCore::low_memory() const {
    return StopShowingAdsOnLowEndDevices && deviceRam < static_cast<float>(minRamSize);
}

snow::ads::Request AdsCore::CreateAdRequest() const {
    const snow::ads::AdsSdk* sdk = engine().ads();
    return sdk ? sdk->create_request() : snow::ads::Request{};
}

snow::ads::AdsSdk* AdsCore::sdk() {
    snow::ads::AdsSdk* sdk = engine().ads();
    if (!sdk && !no_sdk_logged_) {
        no_sdk_logged_ = true;
        engine().log().info("[ads] this build has no ads SDK; ads are off");
    }
    return sdk;
}

void AdsCore::trace_ads(std::string_view op, std::initializer_list<TraceField> fields) const {
    snow::Trace* trace = engine().trace();
    if (!trace) return;
    // The trace takes a braced list, so the few shapes an ad event has are spelled out here.
    const TraceField* f = fields.begin();
    switch (fields.size()) {
        case 0:
            trace->event("ads", {{"op", op}});
            break;
        case 1:
            trace->event("ads", {{"op", op}, f[0]});
            break;
        case 2:
            trace->event("ads", {{"op", op}, f[0], f[1]});
            break;
        case 3:
            trace->event("ads", {{"op", op}, f[0], f[1], f[2]});
            break;
        default:
            trace->event("ads", {{"op", op}, f[0], f[1], f[2], f[3]});
            break;
    }
}

void AdsCore::retire(std::unique_ptr<snow::ads::Object> ad) {
    if (!ad) return;
    // A close handler reloads its own slot, which lets go of the very ad whose handler is
    // running; the object goes at the next drain of the queue, after that handler returned.
    engine().main_thread().post([ad = std::shared_ptr<snow::ads::Object>(std::move(ad))] {});
}

bool AdsCore::on_screen(std::uint64_t ad_id) const {
    return std::find(on_screen_.begin(), on_screen_.end(), ad_id) != on_screen_.end();
}

void AdsCore::keep_until_closed(std::unique_ptr<snow::ads::FullScreenAd> ad, const char* format,
                                const char* slot) {
    if (ad) kept_.push_back({std::move(ad), format, slot});
}

void AdsCore::ended(std::uint64_t ad_id) {
    std::erase(on_screen_, ad_id);
    auto kept = std::find_if(kept_.begin(), kept_.end(),
                             [ad_id](const Kept& k) { return k.ad->id() == ad_id; });
    if (kept == kept_.end()) return;
    Kept k = std::move(*kept);
    kept_.erase(kept);
    trace_ads("destroy", {{"format", k.format}, {"slot", k.slot}});
    k.ad->destroy();
    retire(std::move(k.ad));
}
