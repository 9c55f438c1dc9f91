// The ad manager's full-screen ads: five interstitial slots, the rewarded interstitial and the
// rewarded ad. Each holder destroys what it holds before it requests a replacement, and keeps
// an ad after it was shown until its next load step. Every impression and close writes the two
// flags through which the app-open ad keeps from following a full-screen ad.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "ads/AdsCore.h"
#include "platform/sdk/ads_sdk.h"

class FullScreenSlots {
  public:
    static constexpr std::size_t interstitial_count = 5;

    explicit FullScreenSlots(AdsCore& core) : core_(core) {}
    FullScreenSlots(const FullScreenSlots&) = delete;
    FullScreenSlots& operator=(const FullScreenSlots&) = delete;

    // ---- holders
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd0;
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd1;
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd2;
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd3;
    std::unique_ptr<snow::ads::InterstitialAd> interstitialAd4;
    std::unique_ptr<snow::ads::RewardedInterstitialAd> rewardedInterstitialAD;
    std::unique_ptr<snow::ads::RewardedAd> videoAD;

    // ---- interstitials
    // The lowest ready slot, then the staggered reload of all five.
    void showAdmobInterstitial();
    // Delayed calls of the ad manager's loadAdMobInterstital0 to 4, 0.5 s apart.
    void tryToLoadAllInterstitials();
    // Slot i's load step (loadAdMobInterstital0 to 4).
    void load_interstitial(std::size_t i);
    void loadInterstitialAdCustom(std::size_t i, const std::string& unit);
    void RegisterInterEvents(std::size_t i, snow::ads::InterstitialAd& ad, const std::string& unit);
    bool showAdmobInter(std::size_t i);

    // ---- rewarded formats
    bool checkIfAdmobRewardedInterstitialIsLoaded();
    void ShowAdmobRewardedInterstitial();
    void loadAdmobRewardedInterstitial();
    void RegisterRewardedInterEventHandlers(snow::ads::RewardedInterstitialAd& ad,
                                            const std::string& unit);
    bool CheckIfAdmobRewardedVideoIsReady();
    void ShowAdmobRewardedVideoAd();
    void LoadVideoAD();
    void RegisterRewardedVideoEventHandlers(snow::ads::RewardedAd& ad, const std::string& unit);
    bool CheckIfAdmobRewardVideoRewardInterIsLoaded();
    void ShowAdmobRewardVideoRewardInter();

    // Consent withdrawn: every held ad destroyed (one on screen stays there until it closes).
    void drop_all();

  private:
    std::unique_ptr<snow::ads::InterstitialAd>& interstitial(std::size_t i);
    std::function<void(const snow::ads::Reward&)> reward_handler(const char* format,
                                                                 const char* slot);

    AdsCore& core_;
};
