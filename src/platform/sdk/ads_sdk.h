// The mobile ads SDK as the ad manager uses it: initialisation, ad requests, banner views and
// the four full-screen formats (interstitial, rewarded interstitial, rewarded, app open).
//
// Threads: an implementation may produce completions and notifications on any thread. It never
// calls game code itself: every completion and notification is handed to the main-thread queue
// (AdsSdk::deliver) and runs there, at the next frame, one at a time with the rest of the game.
//
// Ownership: every SDK object is held through a std::unique_ptr. destroy() is the SDK's own
// destroy operation (the object can do nothing more afterwards); dropping the handle without it
// releases the object quietly. Either way nothing leaks, and a notification still queued for an
// object that is gone by the time it runs is not delivered.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/main_thread.h"

namespace snow {

namespace ads {

// The seven anchored positions of banner views.
enum class Position { top, bottom, top_left, top_right, bottom_left, bottom_right, center };
const char* to_string(Position p);

// Banner sizes. Adaptive banners take a width in dp, or full_width for the screen's width.
struct Size {
    enum class Kind { standard, medium_rectangle, smart, anchored_adaptive };
    static constexpr int full_width = -1;

    Kind kind = Kind::standard;
    int width = 0;  // anchored adaptive only

    static Size standard() { return {Kind::standard, 0}; }
    static Size medium_rectangle() { return {Kind::medium_rectangle, 0}; }
    static Size smart() { return {Kind::smart, 0}; }
    // The anchored adaptive size for the current orientation at `width` dp (or full_width).
    static Size anchored_adaptive(int width) { return {Kind::anchored_adaptive, width}; }
};
std::string to_string(const Size& s);

// An ad request. The game adds nothing to one.
struct Request {};

struct Error {
    int code = 0;
    std::string message;
};

enum class Format { banner, interstitial, rewarded_interstitial, rewarded, app_open };
const char* to_string(Format f);

struct Reward {
    std::string type;
    double amount = 0;
};

// Every SDK object has an identity that notifications name, so that a notification can be
// matched to the holder it belongs to (or to none, once the holder has moved on).
class Object {
  public:
    virtual ~Object() = default;
    std::uint64_t id() const { return id_; }

  protected:
    explicit Object(std::uint64_t id) : id_(id) {}

  private:
    std::uint64_t id_;
};

class BannerView : public Object {
  public:
    // Main thread. The handlers run on the main thread; either may be empty.
    std::function<void()> on_loaded;
    std::function<void(const Error&)> on_load_failed;

    virtual void load(const Request& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;

  protected:
    using Object::Object;
};

// What the full-screen formats share: whether the ad can still be shown, showing it, and its
// notifications (main thread, each may be empty).
class FullScreenAd : public Object {
  public:
    std::function<void()> on_impression;
    std::function<void()> on_closed;
    std::function<void(const Error&)> on_failed_to_show;

    virtual bool can_show() const = 0;
    virtual void destroy() = 0;

  protected:
    using Object::Object;
};

class InterstitialAd : public FullScreenAd {
  public:
    virtual void show() = 0;

  protected:
    using FullScreenAd::FullScreenAd;
};

class AppOpenAd : public FullScreenAd {
  public:
    virtual void show() = 0;

  protected:
    using FullScreenAd::FullScreenAd;
};

// Rewarded formats: the earned-reward handler runs on the main thread.
class RewardedAd : public FullScreenAd {
  public:
    virtual void show(std::function<void(const Reward&)> earned) = 0;

  protected:
    using FullScreenAd::FullScreenAd;
};

class RewardedInterstitialAd : public FullScreenAd {
  public:
    virtual void show(std::function<void(const Reward&)> earned) = 0;

  protected:
    using FullScreenAd::FullScreenAd;
};

// A load completion: the ad, or an error (or, as SDKs do, neither).
template <class Ad>
using Loaded = std::function<void(std::unique_ptr<Ad> ad, std::optional<Error> error)>;

// The engine hands over its main-thread queue when it starts (MainThreadClient); deliveries go
// there. Implementations hand every completion and notification over through deliver(), and
// nothing else.
class AdsSdk : public MainThreadClient {
  public:
    AdsSdk() = default;
    virtual ~AdsSdk() = default;
    AdsSdk(const AdsSdk&) = delete;
    AdsSdk& operator=(const AdsSdk&) = delete;

    // Main thread. `done` runs on the main thread when the SDK is ready.
    virtual void initialize(std::function<void()> done) = 0;
    Request create_request() const { return {}; }

    virtual std::unique_ptr<BannerView> create_banner(const std::string& unit_id, Size size,
                                                      Position position) = 0;
    virtual void load_interstitial(const std::string& unit_id, const Request& request,
                                   Loaded<InterstitialAd> done) = 0;
    virtual void load_rewarded(const std::string& unit_id, const Request& request,
                               Loaded<RewardedAd> done) = 0;
    virtual void load_rewarded_interstitial(const std::string& unit_id, const Request& request,
                                            Loaded<RewardedInterstitialAd> done) = 0;
    virtual void load_app_open(const std::string& unit_id, const Request& request,
                               Loaded<AppOpenAd> done) = 0;
};

}  // namespace ads
}  // namespace snow
