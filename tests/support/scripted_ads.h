// A scripted ads SDK for unit tests: it records every call, and the test decides when loads
// complete or fail and when ads fire their notifications, from any thread. Everything it
// delivers goes through the main-thread queue, as a real SDK's callbacks do in the game, and a
// notification for an object that is gone by then is dropped.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdk/ads_sdk.h"

namespace test {

// Splits each ad request into two halves that a test drives separately. A load call logs itself
// and parks a closure in pending_; complete() takes that closure out and hands it to deliver(),
// and only when it runs is the ad built and passed to the game. Banners and ads enter themselves
// in objects_ when constructed and leave when destroyed, so notifications can name them by id
// instead of by pointer. mutex_ guards the pending loads, the object table, the can-show answers
// and the init callback; calls has no lock and belongs to the main thread.
class ScriptedAds : public snow::ads::AdsSdk {
  public:
    using Format = snow::ads::Format;
    using Error = snow::ads::Error;

    // For create_banner and load the target is the ad unit; for calls made on an object it is that
    // object's id. initialize leaves both target and detail empty.
    struct Call {
        std::string op;  // "initialize", "create_banner", "load", "show", "hide", "destroy", ...
        std::string target;  // ad-unit id, or the object's id as text
        std::string detail;  // size and position, format, ...
    };

    // ---- what the game asked (main thread)
    std::vector<Call> calls;
    // Keeps call order and joins target and detail with one space, so showing the rewarded ad with
    // id 2 reads "2 rewarded". An empty detail adds no trailing space.
    std::vector<std::string> ops(const std::string& op) const {
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c.op == op) out.push_back(c.target + (c.detail.empty() ? "" : " " + c.detail));
        return out;
    }

    // ---- what the SDK does (any thread): results arrive at the game's next frame
    void finish_initialize() {
        // Copied under the lock and delivered after it is released. The callback stays stored, so
        // a second call delivers it again; before initialize() nothing is delivered.
        std::function<void()> done;
        {
            std::lock_guard lock(mutex_);
            done = init_done_;
        }
        if (done) deliver(done);
    }
    // Completes the oldest pending load of `format` (with an ad unless `error`); false if none.
    bool complete(Format format, std::optional<Error> error = std::nullopt, bool with_ad = true);
    std::size_t pending(Format format) const;
    std::string pending_unit(Format format, std::size_t i = 0) const;

    // Banner notifications, by view id.
    void banner_loaded(std::uint64_t id) {
        // The cast is unchecked, so the id must be a banner's.
        notify(id, [](Object& o) { fire(static_cast<Banner&>(o).on_loaded); });
    }
    void banner_failed(std::uint64_t id) {
        notify(id, [](Object& o) {
            auto& b = static_cast<Banner&>(o);
            if (b.on_load_failed) b.on_load_failed(Error{3, "no fill"});
        });
    }
    // Full-screen notifications, by ad id.
    void impression(std::uint64_t id) {
        notify(id, [](Object& o) { fire(screen(o).on_impression); });
    }
    void closed(std::uint64_t id) {
        notify(id, [](Object& o) { fire(screen(o).on_closed); });
    }
    void failed_to_show(std::uint64_t id) {
        notify(id, [](Object& o) {
            auto& a = screen(o);
            if (a.on_failed_to_show) a.on_failed_to_show(Error{1, "cannot show"});
        });
    }
    // Whether an ad still says it can be shown (default true).
    void set_can_show(std::uint64_t id, bool can) {
        // Kept by id outside the ad, so the answer can be changed from any thread without touching
        // the object.
        std::lock_guard lock(mutex_);
        can_show_[id] = can;
    }
    // Ids of the live objects the game holds, newest last (main thread).
    std::vector<std::uint64_t> live(const std::string& kind) const {
        std::lock_guard lock(mutex_);
        std::vector<std::uint64_t> out;
        // The map is ordered by id and ids only grow, so this walk gives creation order without
        // sorting.
        for (auto& [id, o] : objects_)
            if (o.kind == kind) out.push_back(id);
        return out;
    }

    // ---- the SDK interface
    void initialize(std::function<void()> done) override {
        {
            std::lock_guard lock(mutex_);
            init_done_ = std::move(done);
        }
        calls.push_back({"initialize", "", ""});
    }
    std::unique_ptr<snow::ads::BannerView> create_banner(const std::string& unit,
                                                         snow::ads::Size size,
                                                         snow::ads::Position pos) override {
        // The banner is handed over at once. Its own load() only logs; the outcome comes from
        // banner_loaded or banner_failed.
        auto b = std::make_unique<Banner>(*this, next_id());
        calls.push_back(
            {"create_banner", unit, snow::ads::to_string(size) + " " + snow::ads::to_string(pos)});
        return b;
    }
    // The request is ignored here and in the other three loads: only the unit and the format reach
    // the log and the pending list.
    void load_interstitial(const std::string& unit, const snow::ads::Request&,
                           snow::ads::Loaded<snow::ads::InterstitialAd> done) override {
        queue_load<Interstitial>(Format::interstitial, unit, std::move(done));
    }
    void load_rewarded(const std::string& unit, const snow::ads::Request&,
                       snow::ads::Loaded<snow::ads::RewardedAd> done) override {
        queue_load<Rewarded>(Format::rewarded, unit, std::move(done));
    }
    void load_rewarded_interstitial(
        const std::string& unit, const snow::ads::Request&,
        snow::ads::Loaded<snow::ads::RewardedInterstitialAd> done) override {
        queue_load<RewardedInterstitial>(Format::rewarded_interstitial, unit, std::move(done));
    }
    void load_app_open(const std::string& unit, const snow::ads::Request&,
                       snow::ads::Loaded<snow::ads::AppOpenAd> done) override {
        queue_load<AppOpen>(Format::app_open, unit, std::move(done));
    }

  private:
    using Object = snow::ads::Object;

    // Calling an empty std::function throws, so a notification the game has not subscribed to is
    // skipped.
    static void fire(const std::function<void()>& f) {
        if (f) f();
    }
    // A cast to a reference throws std::bad_cast when the object is not a full-screen ad, so a
    // wrong id shows up at once.
    static snow::ads::FullScreenAd& screen(Object& o) {
        return dynamic_cast<snow::ads::FullScreenAd&>(o);
    }

    // The first id is 1, and banners and full-screen ads share the sequence. A loaded ad gets its
    // id when its result is delivered, not when it is requested: of two loads, the one completed
    // first has the lower id.
    std::uint64_t next_id() { return ++last_id_; }

    void enrol(std::uint64_t id, Object* o, const char* kind) {
        std::lock_guard lock(mutex_);
        objects_[id] = {o, kind};
    }
    void leave(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        objects_.erase(id);
    }
    // An id with no entry counts as showable, which gives new ads their default.
    bool can_show(std::uint64_t id) const {
        std::lock_guard lock(mutex_);
        auto it = can_show_.find(id);
        return it == can_show_.end() || it->second;
    }
    // Looks the object up when the notification runs, on the main thread.
    template <class F>
    void notify(std::uint64_t id, F fn) {
        deliver([this, id, fn] {
            Object* o = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (auto it = objects_.find(id); it != objects_.end()) o = it->second.object;
            }
            // Runs after the lock is released, because the callback may drop the ad or start
            // another load, and both lock mutex_, which is not recursive. The bare pointer relies
            // on objects being destroyed on the main thread.
            if (o) fn(*o);
        });
    }

    template <class Base, const char* Kind>
    struct Tracked : Base {
        Tracked(ScriptedAds& sdk, std::uint64_t id) : Base(id), sdk_(sdk) {
            sdk_.enrol(id, this, Kind);
        }
        ~Tracked() override { sdk_.leave(this->id()); }
        void record(const char* op) {
            sdk_.calls.push_back({op, std::to_string(this->id()), Kind});
        }
        // The destructor calls leave() through this reference, so the ScriptedAds must outlive the
        // objects it handed out.
        ScriptedAds& sdk_;
    };
    // These are static arrays because a string literal cannot be a template argument. The same
    // text is what live() matches and what record() logs as the detail.
    static constexpr char banner_kind[] = "banner";
    static constexpr char interstitial_kind[] = "interstitial";
    static constexpr char rewarded_kind[] = "rewarded";
    static constexpr char rewarded_interstitial_kind[] = "rewarded_interstitial";
    static constexpr char app_open_kind[] = "app_open";

    struct Banner : Tracked<snow::ads::BannerView, banner_kind> {
        using Tracked::Tracked;
        void load(const snow::ads::Request&) override { record("load"); }
        void show() override { record("show"); }
        void hide() override { record("hide"); }
        // Only logs: the object stays enrolled, and can still be notified, until its owner
        // releases it and the destructor runs.
        void destroy() override { record("destroy"); }
    };
    // Holds what the full-screen kinds share. show() is left to the derived structs because the
    // rewarded kinds take a reward callback and the others take nothing.
    template <class Base, const char* Kind>
    struct Screen : Tracked<Base, Kind> {
        using Tracked<Base, Kind>::Tracked;
        bool can_show() const override { return this->sdk_.can_show(this->id()); }
        void destroy() override { this->record("destroy"); }
    };
    struct Interstitial : Screen<snow::ads::InterstitialAd, interstitial_kind> {
        using Screen::Screen;
        void show() override { record("show"); }
    };
    struct AppOpen : Screen<snow::ads::AppOpenAd, app_open_kind> {
        using Screen::Screen;
        void show() override { record("show"); }
    };
    struct Rewarded : Screen<snow::ads::RewardedAd, rewarded_kind> {
        using Screen::Screen;
        // The reward callback is not kept, so showing is logged but grants no reward.
        void show(std::function<void(const snow::ads::Reward&)>) override { record("show"); }
    };
    struct RewardedInterstitial
        : Screen<snow::ads::RewardedInterstitialAd, rewarded_interstitial_kind> {
        using Screen::Screen;
        void show(std::function<void(const snow::ads::Reward&)>) override { record("show"); }
    };

    // finish hides the ad's type, which lets loads of all four formats wait in one vector.
    struct PendingLoad {
        Format format;
        std::string unit;
        // Delivers the result; run on the main thread.
        std::function<void(bool with_ad, std::optional<Error>)> finish;
    };

    template <class Ad, class Done>
    void queue_load(Format format, const std::string& unit, Done done) {
        calls.push_back({"load", unit, snow::ads::to_string(format)});
        std::lock_guard lock(mutex_);
        pending_.push_back(
            {format, unit,
             [this, done = std::move(done)](bool with_ad, std::optional<Error> error) {
                 std::unique_ptr<Ad> ad;
                 // An error wins over with_ad. With no error and with_ad false, the game receives
                 // a null ad and no error either.
                 if (with_ad && !error) ad = std::make_unique<Ad>(*this, next_id());
                 done(std::move(ad), error);
             }});
    }

    struct Entry {
        // Not owned: whoever holds the unique_ptr owns the object, and its destructor removes this
        // entry.
        Object* object;
        const char* kind;
    };
    mutable std::mutex mutex_;
    std::function<void()> init_done_;
    std::map<std::uint64_t, Entry> objects_;
    std::map<std::uint64_t, bool> can_show_;
    std::vector<PendingLoad> pending_;
    // Atomic because next_id() takes no lock.
    std::atomic<std::uint64_t> last_id_{0};
};

inline bool ScriptedAds::complete(Format format, std::optional<Error> error, bool with_ad) {
    std::function<void(bool, std::optional<Error>)> finish;
    {
        std::lock_guard lock(mutex_);
        // Loads are appended as they are requested, so the first match is the oldest. Erasing
        // invalidates the iterator, hence the break right after it.
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->format != format) continue;
            finish = std::move(it->finish);
            pending_.erase(it);
            break;
        }
    }
    if (!finish) return false;
    // Delivered outside the lock, since finish builds an ad and that locks mutex_ to enrol it. The
    // true returned below means the result was handed over, not that the game has seen it.
    deliver([finish = std::move(finish), error, with_ad] { finish(with_ad, error); });
    return true;
}

// A load stops counting as soon as complete() takes it, even if its result has not been delivered
// yet.
inline std::size_t ScriptedAds::pending(Format format) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (auto& p : pending_)
        n += p.format == format;
    return n;
}

inline std::string ScriptedAds::pending_unit(Format format, std::size_t i) const {
    std::lock_guard lock(mutex_);
    // i drops only on a format match. With interstitial a, rewarded b and interstitial c pending,
    // index 1 for interstitials passes a, skips b and returns c. An index past the end gives an
    // empty string.
    for (auto& p : pending_)
        if (p.format == format && i-- == 0) return p.unit;
    return {};
}

}  // namespace test
