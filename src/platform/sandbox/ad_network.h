// The sandbox ad network: the game's ads SDK until a real one is linked in. It serves test
// creatives only, with the fill, latency and failures it is told to have, and shows what a real
// network would put on the device's screen so that a backend can draw it.
//
// Time is the device's wall clock as the backend passes it to pump(). A request made between
// two pumps counts its latency from the last pump.
//
// Threads: completions and notifications come from a worker thread the network owns, as a real
// SDK's do, and go through the main-thread queue (AdsSdk::deliver). pump() hands everything
// due to the worker and returns once the worker has delivered it, so a delivery lands in the
// same frame on every run: the frame after the pump that found it due. Random draws (fill,
// latency) are made on the main thread, in the order of the game's requests, so a seed gives
// one sequence whatever the threads do.
//
// Full-screen ads cover the game: as on a phone, the app goes to the background when one opens
// and comes back when it closes. The network reports that through `on_cover`, called from
// pump() or close() on the main thread; it is the OS's doing, not a notification, so it does
// not wait for a frame (none runs in the background).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/ads_sdk.h"

namespace snow {
class Log;
class Trace;
}  // namespace snow

namespace snow::sandbox {

constexpr std::size_t format_count = 5;
// Whether `unit_id` has the shape of the service's ad-unit ids, "ca-app-pub-" then 16 digits,
// "/" and 10 digits; an id that does not is refused with an invalid-request error.
bool well_formed_unit_id(std::string_view unit_id);

// A frequency cap on one ad unit, as the networks let a publisher set: at most `impressions`
// impressions in any `per_seconds` of device time; a request beyond it is answered no-fill.
struct FrequencyCap {
    std::string unit_id;
    int impressions = 1;
    double per_seconds = 60;
};

// Format from its name ("banner", "interstitial", "rewarded", "rewarded_interstitial",
// "app_open"); none for another word.
std::optional<ads::Format> format_from_string(std::string_view name);

struct AdNetworkSettings {
    std::uint64_t seed = 0x5ee'dad5;
    // Chance that a request gets an ad, by format (index: ads::Format).
    std::array<double, format_count> fill{1, 1, 1, 1, 1};
    // Seconds of device time from a request (or initialize) to its completion; drawn evenly.
    double latency_min = 0.3;
    double latency_max = 1.0;
    // From show() to the ad covering the screen.
    double open_delay = 0.1;
    // A full-screen ad closes by itself this long after it opened; 0 keeps it up until close().
    double autoclose_seconds = 3;
    // A loaded full-screen ad can be shown for this long after its load (index: ads::Format;
    // the banner's entry is unused): an hour, four for an app-open ad, as the service's.
    // Past it the ad reports that it cannot be shown. 0: never expires.
    std::array<double, format_count> expiry_seconds{0, 3600, 3600, 3600, 4 * 3600};
    // A banner on screen loads a new creative this often (0: never), as the service's do; a
    // hidden one waits until it shows again.
    double banner_refresh_seconds = 60;
    std::vector<FrequencyCap> caps;  // none by default
    // What a rewarded format grants, delivered just before it closes.
    ads::Reward reward{"coins", 10};
    // The device's screen in dp: a phone in landscape.
    int screen_width_dp = 800;
    int screen_height_dp = 360;
    // Main thread, at every request: whether the player's consent allows ad requests; a
    // request it refuses fails. Unset: always.
    std::function<bool()> may_request;
    // Main thread, or the worker while the main thread waits for it: whether the app is in the
    // foreground; banner refreshes wait while it is not. Unset: always.
    std::function<bool()> in_foreground;
    // Main thread: a full-screen ad now covers the game (true) or has gone (false).
    std::function<void(bool covered)> on_cover;
    Log* log = nullptr;      // may be null
    Trace* trace = nullptr;  // may be null: `ad_network` events (refreshes, refusals, expiry)
};

// The network's settings from its file (data/ad_network.json): expiry, banner refresh and
// frequency caps over the defaults above. Throws std::runtime_error with one line naming the
// file and the member on a bad file; a missing file keeps the defaults.
void load_ad_network_settings(const std::string& path, AdNetworkSettings* settings);
// The same from the file's text; `path` names it in errors.
void parse_ad_network_settings(std::string_view text, const std::string& path,
                               AdNetworkSettings* settings);

// What the network has on screen, in dp from the screen's top left corner.
struct BannerOnScreen {
    std::uint64_t id = 0;  // the view's
    std::string unit_id;
    ads::Position position = ads::Position::top;
    ads::Size size;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string title;
    int creative = 1;  // 1 for the first load, then one more at every refresh
};

struct FullScreenOnScreen {
    std::uint64_t id = 0;  // the ad's
    ads::Format format = ads::Format::interstitial;
    std::string unit_id;
    std::string title;
    double opened_at = 0;  // device time
    int creative = 1;      // which test creative it shows (test_creatives.h)
};

struct Screen {
    std::vector<BannerOnScreen> banners;  // in creation order
    std::optional<FullScreenOnScreen> full_screen;
};

// A banner view the game holds (made and not destroyed), on screen or not.
struct BannerViewState {
    std::uint64_t id = 0;
    std::string unit_id;
    ads::Position position = ads::Position::top;
    ads::Size size;
    bool loaded = false;
    bool visible = true;
};

// Width and height in dp of a banner of `size` on a screen of that many dp.
std::pair<int, int> banner_size_dp(const ads::Size& size, int screen_width, int screen_height);

class AdNetwork final : public ads::AdsSdk {
  public:
    explicit AdNetwork(AdNetworkSettings settings = {});
    ~AdNetwork() override;

    // Main thread, once per frame slot of the device's clock (in the background too), before
    // the frame: delivers what is due at `wall_now` and opens and closes full-screen ads.
    void pump(double wall_now);

    // Main thread: how the network behaves from now on.
    void set_fill(ads::Format format, double rate);
    void set_latency(double min_seconds, double max_seconds);
    // The next request of that format fails (with an internal error) whatever the fill rate.
    void fail_next(ads::Format format);
    void set_autoclose(double seconds);
    // Frequency caps from now on: replaces the cap of `unit_id` (impressions 0: removes it).
    void set_cap(const FrequencyCap& cap);
    void set_banner_refresh(double seconds);
    // The device's screen in dp, as a window's size changes (banners keep their anchors).
    void set_screen_dp(int width, int height);
    // Closes the full-screen ad on screen, as the player's close button does, at once; false
    // when there is none.
    bool close();

    // Any thread.
    Screen screen() const;
    std::vector<BannerViewState> banner_views() const;  // in creation order

    // ---- the SDK interface (main thread)
    void initialize(std::function<void()> done) override;
    std::unique_ptr<ads::BannerView> create_banner(const std::string& unit_id, ads::Size size,
                                                   ads::Position position) override;
    void load_interstitial(const std::string& unit_id, const ads::Request& request,
                           ads::Loaded<ads::InterstitialAd> done) override;
    void load_rewarded(const std::string& unit_id, const ads::Request& request,
                       ads::Loaded<ads::RewardedAd> done) override;
    void load_rewarded_interstitial(const std::string& unit_id, const ads::Request& request,
                                    ads::Loaded<ads::RewardedInterstitialAd> done) override;
    void load_app_open(const std::string& unit_id, const ads::Request& request,
                       ads::Loaded<ads::AppOpenAd> done) override;

    struct Core;

  private:
    struct Batch;
    // Runs `batch` on the worker and waits for it; returns the cover changes it made.
    std::vector<bool> run_on_worker(Batch batch);
    void work();

    std::shared_ptr<Core> core_;  // shared with the objects the game holds
    std::function<void(bool)> on_cover_;
    std::thread worker_;
};

}  // namespace snow::sandbox
