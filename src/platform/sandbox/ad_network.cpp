/*
 * Simulates an ad service in-process: loads, shows and banner refreshes become timed events,
 * answered with seeded random fills and delays. A request draws its outcome under the core's mutex
 * and queues an event; pump() moves the clock on, takes what is due, lets the worker run it and
 * waits, then reports cover changes itself, while completions go out through deliver(). Queued
 * events stay put until pump() runs. Objects held by the game share ownership of the core and are
 * named in events by id, so a late event for a destroyed one finds nothing to notify.
 */
#include "platform/sandbox/ad_network.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <tuple>

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace snow::sandbox {

namespace {

using ads::Format;

// The enum's value is used directly as an array index, so each format's value must stay below
// format_count, the size of fail_next.
std::size_t index(Format f) {
    return static_cast<std::size_t>(f);
}

}  // namespace

// Accepts exactly 38 characters: the 11 of the lead, 16 digits, a slash and 10 digits. Nothing is
// trimmed, so a stray space makes an id malformed.
bool well_formed_unit_id(std::string_view unit_id) {
    constexpr std::string_view lead = "ca-app-pub-";
    // The length is settled first, which keeps every index in the loop below in range.
    if (unit_id.size() != lead.size() + 16 + 1 + 10 || !unit_id.starts_with(lead)) return false;
    for (std::size_t i = lead.size(); i < unit_id.size(); ++i) {
        // Index 27, just past the lead and the first 16 digits, is the one place for the slash;
        // every other position must hold a digit.
        const bool slash = i == lead.size() + 16;
        if (slash ? unit_id[i] != '/' : (unit_id[i] < '0' || unit_id[i] > '9')) return false;
    }
    return true;
}

// The match is exact and case-sensitive against the names ads::to_string() gives, so the two
// directions cannot drift apart. An unknown or empty name gives nullopt.
std::optional<ads::Format> format_from_string(std::string_view name) {
    for (Format f : {Format::banner, Format::interstitial, Format::rewarded_interstitial,
                     Format::rewarded, Format::app_open})
        if (name == ads::to_string(f)) return f;
    return std::nullopt;
}

std::pair<int, int> banner_size_dp(const ads::Size& size, int screen_width, int screen_height) {
    switch (size.kind) {
        case ads::Size::Kind::standard:
            return {320, 50};
        case ads::Size::Kind::medium_rectangle:
            return {300, 250};
        // For example, a screen 400 dp tall gets 32, 401 to 720 gets 50, and 721 gets 90.
        case ads::Size::Kind::smart:
            // The service's three heights, by the screen's height.
            return {screen_width, screen_height <= 400 ? 32 : screen_height <= 720 ? 50 : 90};
        case ads::Size::Kind::anchored_adaptive: {
            // The full_width marker is tested before the clamp, so it is replaced by the screen's
            // width whatever its own value is. Other negative widths become 0 and end up 50 dp
            // tall.
            int width =
                size.width == ads::Size::full_width ? screen_width : std::max(0, size.width);
            // The shape of a 320x50 banner, at least 50 dp tall and at most 90 dp or 15% of the
            // screen's height, whichever is less (the floor wins on a very short screen).
            int cap = std::max(50, std::min(90, static_cast<int>(screen_height * 0.15)));
            // Width 360 gives 56.25, rounded to 56, and on a screen 800 dp tall the cap is 90, so
            // the banner is 360x56. Width 800 on a screen 500 dp tall gives 125, cut to the cap of
            // 75. The cap is at least 50, as std::clamp needs its bounds in order.
            int height = static_cast<int>(std::lround(width * 50.0 / 320.0));
            return {width, std::clamp(height, 50, cap)};
        }
    }
    return {320, 50};
}

// ---------------------------------------------------------------- the shared state

// What the worker hands back: notifications for the main-thread queue, cover changes for
// pump() to report, and log lines.
struct Output {
    // Collected under the core's mutex but passed on after it is released, so code behind these
    // calls may use the network again.
    std::vector<std::function<void()>> deliveries;
    // In event order: true when a full-screen ad opened, false when one closed.
    std::vector<bool> covers;
    std::vector<std::string> lines;
};

struct Event {
    double due = 0;
    // Breaks ties between events with the same due time, so they run in the order they were
    // scheduled.
    std::uint64_t order = 0;
    // On the worker, with the core's lock held; `due` is the event's own time.
    std::function<void(AdNetwork::Core&, Output&, double due)> run;
};

// Events already taken out of the core's list. Whatever they schedule while running goes to that
// list instead, and is picked up by the next take_due().
struct AdNetwork::Batch {
    std::vector<Event> events;
};

// `mutex` guards the simulation's state and `hand_mutex` the hand-over fields; the code takes them
// one at a time, never nested. Shared ownership lets notifications hold a weak reference and lets
// the worker give each new full-screen ad a strong one.
struct AdNetwork::Core : std::enable_shared_from_this<AdNetwork::Core> {
    explicit Core(const AdNetworkSettings& s) : settings(s), random(s.seed) {
        settings.on_cover = nullptr;  // the network keeps it; the core never calls out
    }

    // Created with the view and erased by forget(). The first five fields are filled by position
    // in create_banner(), so their order matters.
    struct Banner {
        std::string unit_id;
        ads::Size size;
        ads::Position position;
        int width = 0;
        int height = 0;
        // Stays true after a failed refresh, since the earlier creative is still there to show.
        bool loaded = false;
        // The SDK puts a view on screen when a load succeeds; hide() takes it down until
        // show(). A view hidden while its load is out shows all the same once it loads.
        bool visible = true;
        int creative = 0;            // loads that succeeded
        bool refresh_due = false;    // a refresh waits for the view to show again
        // Raised each time a refresh is scheduled; a timer carrying an older number does nothing
        // when it fires.
        int refresh_generation = 0;  // the one pending refresh timer
    };
    // The single full-screen slot. present() fills it, the opening event sets `open`, a queued
    // close sets `closing`, and close_now() empties it. From the moment it is filled, other shows
    // are refused and banner refreshes wait.
    struct Presenting {
        std::uint64_t id = 0;
        Format format = Format::interstitial;
        std::string unit_id;
        std::function<void(const ads::Reward&)> earned;
        bool open = false;
        // Keeps a second close from being queued between asking for one and its running.
        bool closing = false;
        double opened_at = 0;
    };
    // A request's outcome is settled when it is made and merely reported `latency` seconds later,
    // so settings changed meanwhile do not affect it.
    struct Draw {
        std::optional<ads::Error> error;
        double latency = 0;
    };

    // Not recursive, and held while the may_request and in_foreground callbacks run, so those must
    // not call back into the network. It is mutable so that const queries can lock it.
    mutable std::mutex mutex;
    AdNetworkSettings settings;
    std::mt19937_64 random;
    std::array<bool, format_count> fail_next{};
    // The time of the latest pump, not a running clock: requests made between two pumps all count
    // their delays from here.
    double now = 0;
    // Banners and full-screen ads share this counter, so an id names one object across all
    // formats. The first id is 1.
    std::uint64_t last_id = 0;
    std::uint64_t last_order = 0;
    // Unsorted; take_due() puts the due ones in order.
    std::vector<Event> events;
    std::map<std::uint64_t, Banner> banners;
    // The SDK objects the game holds, by id: a notification for one that is gone is dropped.
    std::map<std::uint64_t, ads::Object*> live;
    // Empty when no full-screen ad is showing or about to open.
    std::optional<Presenting> presenting;
    // Impression times (device time) by ad unit, for the frequency caps.
    std::map<std::string, std::deque<double>, std::less<>> impressions;

    // The hand-over to the worker.
    std::mutex hand_mutex;
    // Serves both directions, worker and caller, so each side waits on its own condition and wakes
    // with notify_all().
    std::condition_variable hand_cv;
    std::optional<Batch> handed;
    // Optional because an empty list is a valid result: having a value is what says the batch is
    // finished.
    std::optional<std::vector<bool>> handed_back;
    bool stop = false;

    // ---- with `mutex` held
    double uniform() { return static_cast<double>(random() >> 11) * 0x1.0p-53; }

    // Both numbers are drawn for every request, so a failure made on purpose does not shift
    // what later requests get.
    double latency() {
        // With limits 0.5 and 2.0, a roll of 0.5 gives 1.25 seconds. Equal limits still use up a
        // roll, which keeps the random sequence in step.
        return settings.latency_min + uniform() * (settings.latency_max - settings.latency_min);
    }
    // The checks run from outright refusal to plain luck, and the first that applies decides the
    // error. Code 1 is an invalid or disallowed request, 0 an injected failure, 3 no fill.
    Draw draw(Format f, const std::string& unit_id) {
        double fill_roll = uniform();
        Draw d;
        d.latency = latency();
        if (!well_formed_unit_id(unit_id)) {
            // The service refuses it outright, before it looks at anything else.
            d.error = ads::Error{
                1, unit_id.empty() ? "invalid request: the ad-unit id is empty"
                                   : "invalid request: malformed ad-unit id \"" + unit_id + "\""};
            trace("invalid_request", f, unit_id);
        } else if (settings.may_request && !settings.may_request()) {
            // As the real service does: without the player's consent no ad is requested.
            d.error = ads::Error{1, "the player's consent does not allow ad requests"};
        } else if (fail_next[index(f)]) {
            // Spent by one request. A malformed id or a missing consent is caught earlier and
            // leaves the flag set for the next request of this format.
            fail_next[index(f)] = false;
            d.error = ads::Error{0, "internal error (injected)"};
        } else if (capped(unit_id)) {
            // The game sees the same error as for an unlucky roll; the trace entry is what tells
            // the two apart.
            d.error = ads::Error{3, "no fill"};
            trace("capped", f, unit_id);
        } else if (!(fill_roll < settings.fill[index(f)])) {
            // The roll is at least 0 and below 1, so a rate of 1 always fills and 0 never does. At
            // 0.75, a roll of 0.74 fills and 0.75 does not.
            d.error = ads::Error{3, "no fill"};
        }
        return d;
    }
    // Whether the unit has had as many impressions as its cap allows within the cap's time.
    bool capped(const std::string& unit_id) {
        // The first cap for this unit with a positive count decides; later entries for the same
        // unit are not looked at.
        for (const FrequencyCap& cap : settings.caps) {
            if (cap.unit_id != unit_id || cap.impressions <= 0) continue;
            auto it = impressions.find(unit_id);
            if (it == impressions.end()) return false;
            auto& times = it->second;
            // Impressions are appended in time order, so the expired ones are at the front. With a
            // cap of 2 per 60 seconds and impressions at 10 and 50, the unit is capped at 69; at
            // 70 the first drops out and one remains, so it may load again.
            while (!times.empty() && times.front() + cap.per_seconds <= now)
                times.pop_front();
            return static_cast<int>(times.size()) >= cap.impressions;
        }
        return false;
    }
    // Units without a cap are not recorded, so the lists do not grow for them, and a cap set later
    // counts from then on. Returning at the first match records the impression once even if the
    // unit is listed twice.
    void impression(const std::string& unit_id, double at) {
        for (const FrequencyCap& cap : settings.caps)
            if (cap.unit_id == unit_id) {
                impressions[unit_id].push_back(at);
                return;
            }
    }
    void trace(const char* op, Format f, const std::string& unit_id, int creative = 0) {
        if (!settings.trace) return;
        if (creative > 0)
            settings.trace->event("ad_network", {{"op", op},
                                                 {"format", ads::to_string(f)},
                                                 {"unit", unit_id},
                                                 {"creative", creative}});
        else
            settings.trace->event("ad_network",
                                  {{"op", op}, {"format", ads::to_string(f)}, {"unit", unit_id}});
    }
    // A delay of 0 makes the event due at the present `now`, so it runs in the next round of
    // pump() rather than inside the caller.
    void schedule(double delay, std::function<void(Core&, Output&, double)> run) {
        events.push_back({now + delay, ++last_order, std::move(run)});
    }
    void schedule_at(double due, std::function<void(Core&, Output&, double)> run) {
        events.push_back({due, ++last_order, std::move(run)});
    }

    // A banner's request, its first load or a refresh.
    void request_banner(std::uint64_t id, bool refresh) {
        // The view may have been destroyed, in which case there is nothing to ask for.
        auto it = banners.find(id);
        if (it == banners.end()) return;
        Draw d = draw(Format::banner, it->second.unit_id);
        // The event carries the id, not a reference, because the banner can be erased before the
        // answer is due; banner_answered() looks it up again.
        schedule(d.latency, [id, refresh, error = d.error](Core& c, Output& out, double due) {
            c.banner_answered(id, refresh, error, out, due);
        });
    }
    void banner_answered(std::uint64_t id, bool refresh, const std::optional<ads::Error>& error,
                         Output& out, double due) {
        auto it = banners.find(id);
        if (it == banners.end()) return;
        Banner& b = it->second;
        if (error) {
            // A failed refresh leaves the creative it had on screen; the view reports the
            // failure all the same, as the service's do.
            out.deliveries.push_back(notify(id, [error = *error](ads::Object& o) {
                fire_failed(static_cast<ads::BannerView&>(o), error);
            }));
            log(out, std::string(refresh ? "banner refresh failed: " : "banner failed to load: ") +
                         error->message + " (" + b.unit_id + ")");
            // Only a failed refresh sets up another try. A failed load sets no timer, so the game
            // has to call load() again itself.
            if (refresh) {
                trace("refresh_failed", Format::banner, b.unit_id, b.creative);
                schedule_refresh(id, due);
            }
            return;
        }
        b.loaded = true;
        b.visible = true;
        ++b.creative;
        // Every successful load counts, refreshes included, so a banner's own refreshes can use up
        // its unit's cap and then fail with no fill.
        impression(b.unit_id, due);
        out.deliveries.push_back(
            notify(id, [](ads::Object& o) { fire_loaded(static_cast<ads::BannerView&>(o)); }));
        log(out, std::string(refresh ? "banner refreshed (" : "banner loaded (") + b.unit_id + ")");
        if (refresh) trace("refresh", Format::banner, b.unit_id, b.creative);
        schedule_refresh(id, due);
    }
    // The next refresh of a loaded banner, `banner_refresh_seconds` after `from`.
    void schedule_refresh(std::uint64_t id, double from) {
        // Zero turns refreshing off for banners that load or refresh from now on; a timer already
        // queued still fires.
        if (settings.banner_refresh_seconds <= 0) return;
        auto it = banners.find(id);
        if (it == banners.end()) return;
        // If the game loads again while timer 1 is pending, the new answer schedules timer 2.
        // Timer 1 then finds 2 in the banner and returns, so two chains of refreshes never run
        // side by side.
        const int generation = ++it->second.refresh_generation;
        // Counted from the answer's own due time, so late pumps do not add up: an answer due at
        // 100 with a 60-second interval refreshes at 160 even if it was handled at 103.
        schedule_at(from + settings.banner_refresh_seconds,
                    [id, generation](Core& c, Output&, double) {
                        auto b = c.banners.find(id);
                        if (b == c.banners.end() || b->second.refresh_generation != generation)
                            return;
                        // The mark outlasts this attempt: if the view cannot refresh now,
                        // take_due() tries again on each round.
                        b->second.refresh_due = true;
                        c.refresh_waiting();
                    });
    }
    // Refreshes that fell due go out while their view is on screen and the app shows: none
    // while it is in the background or under a full-screen ad, nor for a hidden view.
    void refresh_waiting() {
        // An ad still waiting to open already counts as presenting. Without an in_foreground
        // callback the app is taken to be in front.
        if (presenting || (settings.in_foreground && !settings.in_foreground())) return;
        for (auto& [id, b] : banners) {
            if (!b.refresh_due || !b.visible || !b.loaded) continue;
            // Cleared before the request, or every round until the answer came would send another
            // one.
            b.refresh_due = false;
            // Changes neither the keys nor the size of `banners`, which is what makes calling it
            // inside this loop valid.
            request_banner(id, true);
        }
    }
    static void fire_loaded(ads::BannerView& view) {
        auto handler = view.on_loaded;
        if (handler) handler();
    }
    static void fire_failed(ads::BannerView& view, const ads::Error& error) {
        auto handler = view.on_load_failed;
        if (handler) handler(error);
    }
    std::uint64_t new_id() { return ++last_id; }

    // A notification for the object `id`, looked up when it runs on the main thread.
    std::function<void()> notify(std::uint64_t id, std::function<void(ads::Object&)> fn) {
        // The weak reference keeps a queued notification from prolonging the core's life; once the
        // core is gone, the call does nothing.
        return [core = weak_from_this(), id, fn = std::move(fn)] {
            auto c = core.lock();
            if (!c) return;
            ads::Object* object = nullptr;
            {
                // Held for the lookup alone. The handler must run unlocked, since it may call
                // load(), show() or destroy(), which take this same mutex.
                std::lock_guard lock(c->mutex);
                if (auto it = c->live.find(id); it != c->live.end()) object = it->second;
            }
            // Only the main thread destroys objects, so it stays until fn returns.
            if (object) fn(*object);
        };
    }
    void log(Output& out, std::string line) {
        // Lines are kept only when there is a logger, which is why work() can use settings.log for
        // each line without testing it.
        if (settings.log) out.lines.push_back("[ads-sandbox] " + std::move(line));
    }

    // ---- taking the lock
    void forget(std::uint64_t id) {
        // Harmless to repeat, as happens when destroy() is followed by the destructor. It leaves
        // `presenting` alone: an ad destroyed while showing still holds the slot until it closes,
        // though its handlers are no longer called.
        std::lock_guard lock(mutex);
        live.erase(id);
        banners.erase(id);
    }

    // Everything due at `wall_now`, in time order; an open ad past its time closes.
    Batch take_due(double wall_now) {
        std::lock_guard lock(mutex);
        // Time never runs backwards here, even if the caller's clock does.
        now = std::max(now, wall_now);
        // Done before events are picked, so a refresh request with no latency can be answered in
        // this same round.
        refresh_waiting();
        if (presenting && presenting->open && !presenting->closing &&
            settings.autoclose_seconds > 0 &&
            presenting->opened_at + settings.autoclose_seconds <= now) {
            presenting->closing = true;
            // Due at the moment the ad should have closed, not at `now`. Opened at 10 with a
            // 5-second limit and pumped at 20, the close is due at 15 and runs ahead of an event
            // due at 16.
            events.push_back(
                {presenting->opened_at + settings.autoclose_seconds, ++last_order,
                 [id = presenting->id](Core& c, Output& out, double) { c.close_now(id, out); }});
        }
        Batch batch;
        // Events still in the future stay at the front; those due, including exactly at `now`, are
        // moved from the tail into the batch.
        auto due = std::stable_partition(events.begin(), events.end(),
                                         [&](const Event& e) { return e.due > now; });
        std::move(due, events.end(), std::back_inserter(batch.events));
        events.erase(due, events.end());
        std::sort(batch.events.begin(), batch.events.end(), [](const Event& a, const Event& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        return batch;
    }

    // The whole batch runs under one lock, and each event gets its own due time, so results do not
    // depend on how late the pump came.
    Output run(Batch& batch) {
        Output out;
        std::lock_guard lock(mutex);
        for (Event& e : batch.events)
            e.run(*this, out, e.due);
        return out;
    }

    // ---- on the worker, with the lock held
    void close_now(std::uint64_t id, Output& out) {
        // The id check keeps a leftover close from shutting an ad that was shown afterwards.
        if (!presenting || presenting->id != id || !presenting->open) return;
        Presenting p = std::move(*presenting);
        presenting.reset();
        // The reward is queued ahead of on_closed, so the game has granted it by the time it hears
        // of the close. It is earned by closing the ad, however short the view was.
        if (p.format == Format::rewarded || p.format == Format::rewarded_interstitial) {
            out.deliveries.push_back(
                notify(id, [earned = p.earned, reward = settings.reward](ads::Object&) {
                    if (earned) earned(reward);
                }));
            log(out, std::string(ads::to_string(p.format)) + " reward earned (" + p.unit_id + ")");
        }
        out.deliveries.push_back(notify(id, [](ads::Object& o) {
            auto handler = static_cast<ads::FullScreenAd&>(o).on_closed;
            if (handler) handler();
        }));
        out.covers.push_back(false);
        log(out, std::string(ads::to_string(p.format)) + " closed (" + p.unit_id + ")");
    }
};

// ---------------------------------------------------------------- the objects the game holds

namespace {

using Core = AdNetwork::Core;

// Handlers are copied before they run: one may drop the object it belongs to.
template <class... A>
void fire(std::function<void(A...)> handler, A... args) {
    if (handler) handler(args...);
}

// A thin handle: the banner's state lives in the core under its id, so after destroy() the other
// calls find no entry and do nothing.
class Banner final : public ads::BannerView {
  public:
    Banner(std::shared_ptr<Core> core, std::uint64_t id) : BannerView(id), core_(std::move(core)) {}
    // Takes the pointer out of `live` before the object is gone, so no queued notification can
    // reach it.
    ~Banner() override { core_->forget(id()); }

    void load(const ads::Request&) override {
        std::lock_guard lock(core_->mutex);
        core_->request_banner(id(), false);
    }
    void show() override { set_visible(true); }
    void hide() override { set_visible(false); }
    void destroy() override { core_->forget(id()); }

  private:
    void set_visible(bool visible) {
        std::lock_guard lock(core_->mutex);
        auto it = core_->banners.find(id());
        if (it == core_->banners.end()) return;
        it->second.visible = visible;  // a refresh that fell due meanwhile waits for the pump
    }

    // Shared, so a view held past the network's end can still lock the core and unregister itself.
    std::shared_ptr<Core> core_;
};

// Holds all the behaviour common to the four full-screen formats; the derived classes add just the
// show() their interface asks for. An ad can be shown once, before it expires.
template <class Base>
class FullScreen : public Base {
  public:
    FullScreen(std::shared_ptr<Core> core, std::uint64_t id, Format format, std::string unit_id,
               double loaded_at)
        : Base(id),
          core_(std::move(core)),
          format_(format),
          unit_id_(std::move(unit_id)),
          loaded_at_(loaded_at) {}
    ~FullScreen() override { core_->forget(this->id()); }

    // Says nothing about other ads: it can be true while another one is on screen, and show() then
    // fails. `shown_` and `destroyed_` are read without the lock, so calls on an ad belong on one
    // thread.
    bool can_show() const override {
        if (shown_ || destroyed_) return false;
        std::lock_guard lock(core_->mutex);
        return !expired();
    }
    void destroy() override {
        // Makes a later show() fail. As the id is forgotten too, on_failed_to_show is not called
        // for it and the refusal appears in the log alone.
        destroyed_ = true;
        core_->forget(this->id());
    }

  protected:
    // Either refuses or claims the slot at once, and leaves the handlers to later events, so none
    // of them runs inside the game's own call to show().
    void present(std::function<void(const ads::Reward&)> earned) {
        std::lock_guard lock(core_->mutex);
        // The first reason that applies is reported. They are string literals, so the event can
        // keep the bare pointer.
        const char* why = destroyed_          ? "the ad was destroyed"
                          : shown_            ? "the ad has already been shown"
                          : expired()         ? "the ad has expired"
                          : core_->presenting ? "another full-screen ad is showing"
                                              : nullptr;
        const std::uint64_t id = this->id();
        if (why) {
            core_->schedule(0, [id, why, format = format_](Core& c, Output& out, double) {
                out.deliveries.push_back(c.notify(id, [why](ads::Object& o) {
                    fire<const ads::Error&>(static_cast<ads::FullScreenAd&>(o).on_failed_to_show,
                                            ads::Error{1, why});
                }));
                c.log(out, std::string(ads::to_string(format)) + " failed to show: " + why);
            });
            return;
        }
        // Set only once the show is accepted, so an ad refused because another was showing can be
        // tried again later.
        shown_ = true;
        // Claimed before the opening delay starts, so a second ad shown during that delay is
        // refused rather than opened on top.
        core_->presenting = Core::Presenting{id, format_, unit_id_, std::move(earned)};
        core_->schedule(core_->settings.open_delay, [id](Core& c, Output& out, double due) {
            if (!c.presenting || c.presenting->id != id) return;
            c.presenting->open = true;
            // The due time, not the pump's, so that automatic closing is measured from when the ad
            // should have opened.
            c.presenting->opened_at = due;
            c.impression(c.presenting->unit_id, due);
            out.covers.push_back(true);
            out.deliveries.push_back(c.notify(id, [](ads::Object& o) {
                fire(static_cast<ads::FullScreenAd&>(o).on_impression);
            }));
            c.log(out, std::string(ads::to_string(c.presenting->format)) + " opened (" +
                           c.presenting->unit_id + ")");
        });
    }

  private:
    // With the core's lock held.
    bool expired() const {
        // A life of 0 or less means no expiry. Loaded at 100 with a life of 3600, the ad is good
        // at 3699 and expired at 3700, by the time of the latest pump.
        const double life = core_->settings.expiry_seconds[index(format_)];
        return life > 0 && core_->now >= loaded_at_ + life;
    }

    std::shared_ptr<Core> core_;
    Format format_;
    std::string unit_id_;
    double loaded_at_;  // device time
    bool shown_ = false;
    bool destroyed_ = false;
};

class Interstitial final : public FullScreen<ads::InterstitialAd> {
  public:
    using FullScreen::FullScreen;
    // Passes an empty function, as this format has no reward to hand out.
    void show() override { present({}); }
};

class AppOpen final : public FullScreen<ads::AppOpenAd> {
  public:
    using FullScreen::FullScreen;
    void show() override { present({}); }
};

class Rewarded final : public FullScreen<ads::RewardedAd> {
  public:
    using FullScreen::FullScreen;
    // The callback is kept in the core until the ad closes; if the show is refused, it is dropped
    // without being called.
    void show(std::function<void(const ads::Reward&)> earned) override {
        present(std::move(earned));
    }
};

class RewardedInterstitial final : public FullScreen<ads::RewardedInterstitialAd> {
  public:
    using FullScreen::FullScreen;
    void show(std::function<void(const ads::Reward&)> earned) override {
        present(std::move(earned));
    }
};

// A full-screen load: the ad is made on the worker, as a real SDK's is, and handed over with
// the completion.
template <class Ad, class Impl>
void load_full_screen(Core& core, Format format, const std::string& unit_id, ads::Loaded<Ad> done) {
    std::lock_guard lock(core.mutex);
    // Drawn at the time of the call, so the order of requests, not of answers, fixes what each one
    // gets.
    Core::Draw d = core.draw(format, unit_id);
    core.schedule(d.latency, [format, unit_id, error = d.error, done = std::move(done)](
                                 Core& c, Output& out, double due) {
        std::string name = ads::to_string(format);
        if (error) {
            // Goes out without notify(), since no ad object exists yet to look up.
            out.deliveries.push_back([done, error] { done(nullptr, error); });
            c.log(out, name + " failed to load: " + error->message + " (" + unit_id + ")");
            return;
        }
        // This runs with the core's mutex held, so the constructor of the ad made here must not
        // lock it.
        std::uint64_t id = c.new_id();
        // Shared: a std::function must be copyable. Should the completion never run, the ad
        // goes with it.
        auto ad = std::make_shared<std::unique_ptr<Ad>>(
            std::make_unique<Impl>(c.shared_from_this(), id, format, unit_id, due));
        // Registered before the hand-over, so the ad can be notified as soon as the game has it.
        // The pointer does not own; the ad's destructor removes it.
        c.live[id] = ad->get();
        // Moves the ad out to the game, so this delivery must run at most once: a second call
        // would pass null with no error.
        out.deliveries.push_back([done, ad] { done(std::move(*ad), std::nullopt); });
        c.log(out, name + " loaded (" + unit_id + ")");
    });
}

}  // namespace

// ---------------------------------------------------------------- the network

AdNetwork::AdNetwork(AdNetworkSettings settings)
    : core_(std::make_shared<Core>(settings)), on_cover_(std::move(settings.on_cover)) {
    // Started in the body, once the core it uses has been constructed.
    worker_ = std::thread([this] { work(); });
}

AdNetwork::~AdNetwork() {
    {
        // Set under the lock, so the worker cannot check the flag, miss the change and then sleep
        // through the wake-up.
        std::lock_guard lock(core_->hand_mutex);
        core_->stop = true;
    }
    core_->hand_cv.notify_all();
    worker_.join();
}

void AdNetwork::work() {
    Core& core = *core_;
    std::unique_lock lock(core.hand_mutex);
    for (;;) {
        core.hand_cv.wait(lock, [&] { return core.stop || core.handed; });
        // Reached without a batch only when stopping, so a batch already handed over is finished
        // before the thread ends.
        if (!core.handed) return;
        Batch batch = std::move(*core.handed);
        core.handed.reset();
        // Released while the batch runs, so the core's mutex is never taken on top of this one.
        lock.unlock();
        Output out = core.run(batch);
        for (auto& line : out.lines)
            core.settings.log->info(line);
        // Passed on before the result is handed back, so when pump() continues, the batch's
        // notifications are already with deliver().
        for (auto& fn : out.deliveries)
            deliver(std::move(fn));
        // Clears what is left while neither lock is held: a delivery can own an ad, and the ad's
        // destructor takes the core's mutex.
        out.deliveries.clear();
        lock.lock();
        core.handed_back = std::move(out.covers);
        core.hand_cv.notify_all();
    }
}

// Blocks until the worker is done. There is one slot in each direction, so calls must not overlap.
std::vector<bool> AdNetwork::run_on_worker(Batch batch) {
    std::unique_lock lock(core_->hand_mutex);
    core_->handed = std::move(batch);
    core_->hand_cv.notify_all();
    core_->hand_cv.wait(lock, [&] { return core_->handed_back.has_value(); });
    std::vector<bool> covers = std::move(*core_->handed_back);
    // Must be emptied, or the next call would find this old result and return before its own batch
    // had run.
    core_->handed_back.reset();
    return covers;
}

void AdNetwork::pump(double wall_now) {
    // An ad that opens and closes within one pump takes two rounds.
    for (int round = 0; round < 8; ++round) {
        // With no opening delay and a short automatic close, the first round opens the ad and the
        // second finds its time is up and closes it. The limit of eight rounds keeps events that
        // schedule each other without delay from holding the caller; the rest wait for the next
        // pump.
        Batch batch = core_->take_due(wall_now);
        if (batch.events.empty()) return;
        // The callback runs on the caller's thread with no lock held, so it may use the network.
        for (bool covered : run_on_worker(std::move(batch)))
            if (on_cover_) on_cover_(covered);
    }
}

void AdNetwork::set_fill(ads::Format format, double rate) {
    std::lock_guard lock(core_->mutex);
    core_->settings.fill[index(format)] = std::clamp(rate, 0.0, 1.0);
}

void AdNetwork::set_latency(double min_seconds, double max_seconds) {
    std::lock_guard lock(core_->mutex);
    // The minimum is settled first and the maximum raised to meet it: 2 and 1 give a fixed latency
    // of 2 seconds.
    core_->settings.latency_min = std::max(0.0, min_seconds);
    core_->settings.latency_max = std::max(core_->settings.latency_min, max_seconds);
}

void AdNetwork::fail_next(ads::Format format) {
    std::lock_guard lock(core_->mutex);
    // A flag, not a count: setting it twice before a request still fails just one.
    core_->fail_next[index(format)] = true;
}

void AdNetwork::set_autoclose(double seconds) {
    std::lock_guard lock(core_->mutex);
    // Read on every round, so it also applies to an ad that is already open. Zero leaves ads open
    // until close().
    core_->settings.autoclose_seconds = std::max(0.0, seconds);
}

void AdNetwork::set_screen_dp(int width, int height) {
    std::lock_guard lock(core_->mutex);
    // Compared after clamping, so repeating a size of 0, stored as 1, also counts as no change.
    if (core_->settings.screen_width_dp == std::max(1, width) &&
        core_->settings.screen_height_dp == std::max(1, height))
        return;
    core_->settings.screen_width_dp = std::max(1, width);
    core_->settings.screen_height_dp = std::max(1, height);
    // Full-width and smart banners follow the screen, as they do when a phone turns.
    for (auto& [id, b] : core_->banners)
        std::tie(b.width, b.height) = banner_size_dp(b.size, core_->settings.screen_width_dp,
                                                     core_->settings.screen_height_dp);
}

void AdNetwork::set_cap(const FrequencyCap& cap) {
    std::lock_guard lock(core_->mutex);
    auto& caps = core_->settings.caps;
    // Replaces whatever the unit had, and a count of 0 or less just removes it. Impressions
    // already recorded are kept and count towards the new cap.
    std::erase_if(caps, [&](const FrequencyCap& c) { return c.unit_id == cap.unit_id; });
    if (cap.impressions > 0) caps.push_back(cap);
}

void AdNetwork::set_banner_refresh(double seconds) {
    std::lock_guard lock(core_->mutex);
    core_->settings.banner_refresh_seconds = std::max(0.0, seconds);
}

// Gives false when no ad is open yet or a close is already queued. Otherwise the close has run by
// the time it returns, though the handlers are called when their deliveries run.
bool AdNetwork::close() {
    double now = 0;
    {
        std::lock_guard lock(core_->mutex);
        auto& p = core_->presenting;
        if (!p || !p->open || p->closing) return false;
        p->closing = true;
        // The core's own time is reused, so closing by hand does not advance the clock.
        now = core_->now;
        core_->schedule(0, [id = p->id](Core& c, Output& out, double) { c.close_now(id, out); });
    }
    // Called after the lock is released, because take_due() locks the same mutex. Anything else
    // due at this time runs too.
    pump(now);
    return true;
}

Screen AdNetwork::screen() const {
    std::lock_guard lock(core_->mutex);
    const int sw = core_->settings.screen_width_dp;
    const int sh = core_->settings.screen_height_dp;
    Screen s;
    for (auto& [id, b] : core_->banners) {
        if (!b.loaded || !b.visible) continue;
        BannerOnScreen on{
            id,
            b.unit_id,
            b.position,
            b.size,
            0,
            0,
            b.width,
            b.height,
            "Test Ad: banner " + std::to_string(b.width) + "x" + std::to_string(b.height),
            b.creative};
        using P = ads::Position;
        const P p = b.position;
        // A 320x50 banner at the bottom of a 360x640 screen gets x = (360 - 320) / 2 = 20 and y =
        // 640 - 50 = 590. Positions that are not corners are centred across.
        on.x = p == P::top_left || p == P::bottom_left     ? 0
               : p == P::top_right || p == P::bottom_right ? sw - b.width
                                                           : (sw - b.width) / 2;
        on.y = p == P::top || p == P::top_left || p == P::top_right ? 0
               : p == P::center                                     ? (sh - b.height) / 2
                                                                    : sh - b.height;
        s.banners.push_back(std::move(on));
    }
    // An ad waiting out its opening delay is left out. Its creative number comes from the id and
    // runs from 1 to 4: id 6 gives 3.
    if (auto& p = core_->presenting; p && p->open)
        s.full_screen =
            FullScreenOnScreen{p->id,        p->format,
                               p->unit_id,   std::string("Test Ad: ") + ads::to_string(p->format),
                               p->opened_at, static_cast<int>(p->id % 4) + 1};
    return s;
}

std::vector<BannerViewState> AdNetwork::banner_views() const {
    // Lists every banner that exists, including those not loaded or hidden, which screen() leaves
    // out.
    std::lock_guard lock(core_->mutex);
    std::vector<BannerViewState> out;
    for (auto& [id, b] : core_->banners)
        out.push_back({id, b.unit_id, b.position, b.size, b.loaded, b.visible});
    return out;
}

void AdNetwork::initialize(std::function<void()> done) {
    std::lock_guard lock(core_->mutex);
    // The delay uses up one random roll, so calling this or not shifts what later requests draw.
    core_->schedule(core_->latency(), [done = std::move(done)](Core& c, Output& out, double) {
        if (done) out.deliveries.push_back(done);
        c.log(out, "initialised");
    });
}

std::unique_ptr<ads::BannerView> AdNetwork::create_banner(const std::string& unit_id,
                                                          ads::Size size, ads::Position position) {
    std::lock_guard lock(core_->mutex);
    std::uint64_t id = core_->new_id();
    auto [w, h] =
        banner_size_dp(size, core_->settings.screen_width_dp, core_->settings.screen_height_dp);
    // Creating the view requests nothing; loading starts with load(). The size follows the screen
    // as it is now, and set_screen_dp() works it out again when that changes.
    core_->banners[id] = Core::Banner{unit_id, size, position, w, h};
    auto banner = std::make_unique<Banner>(core_, id);
    core_->live[id] = banner.get();
    return banner;
}

void AdNetwork::load_interstitial(const std::string& unit_id, const ads::Request&,
                                  ads::Loaded<ads::InterstitialAd> done) {
    // The format and the class must agree: the format decides fill, expiry and whether closing
    // gives a reward, the class which show() the game gets. The request's own settings are not
    // used.
    load_full_screen<ads::InterstitialAd, Interstitial>(*core_, Format::interstitial, unit_id,
                                                        std::move(done));
}

void AdNetwork::load_rewarded(const std::string& unit_id, const ads::Request&,
                              ads::Loaded<ads::RewardedAd> done) {
    load_full_screen<ads::RewardedAd, Rewarded>(*core_, Format::rewarded, unit_id, std::move(done));
}

void AdNetwork::load_rewarded_interstitial(const std::string& unit_id, const ads::Request&,
                                           ads::Loaded<ads::RewardedInterstitialAd> done) {
    load_full_screen<ads::RewardedInterstitialAd, RewardedInterstitial>(
        *core_, Format::rewarded_interstitial, unit_id, std::move(done));
}

void AdNetwork::load_app_open(const std::string& unit_id, const ads::Request&,
                              ads::Loaded<ads::AppOpenAd> done) {
    load_full_screen<ads::AppOpenAd, AppOpen>(*core_, Format::app_open, unit_id, std::move(done));
}

}  // namespace snow::sandbox
