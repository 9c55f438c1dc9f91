// The consent service and the analytics sink on their own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/main_thread.h"
#include "platform/sandbox/analytics_sink.h"
#include "platform/sandbox/consent_service.h"
#include "temp_dir.h"

namespace {

using snow::consent::Region;
using snow::consent::Status;

// Drives a ConsentService and an AnalyticsSink directly, each on a temporary directory. Most
// consent cases go through Service, which keeps the directory, log and job queue while the service
// object itself can be replaced. The usual path is an update request, a form, an answer and a
// drain of the queue, because completion callbacks arrive as queued jobs; a reopen on the same
// directory then plays the next run of the game. Cases with bad files write consent.json between
// construction and reopen, so the second service is the one that meets it. The id below is the one
// Service gives as the device's own, and debug settings are matched against it.
constexpr const char* test_device = "0123456789ABCDEF0123456789ABCDEF";

// How many decision files were moved aside in `dir` (consent.json.corrupt-...).
int kept_aside(const std::filesystem::path& dir) {
    int n = 0;
    // The bool adds as 0 or 1, so other files in the directory leave the count alone.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().starts_with("consent.json.corrupt-");
    return n;
}

// Member order matters: consent is declared after dir, log and queue, so it is destroyed before
// the objects it was given.
struct Service {
    // Read only inside reopen(), so a changed address takes effect with the next reopen.
    std::string privacy_url = "https://snowhaul.example/privacy";
    // Addresses the service asked to open, in order; nothing reaches a browser.
    std::vector<std::string> opened;
    test::TempDir dir;
    snow::Log log;
    snow::MainThreadQueue queue;
    std::unique_ptr<snow::sandbox::ConsentService> consent;
    explicit Service(Region region = Region::eea) { reopen(region); }
    // Starts a new service on the same directory, as a restart of the game would. The log and
    // queue carry over, so lines from the earlier service can still be found afterwards. The new
    // service is constructed before the assignment destroys the old one.
    void reopen(Region region) {
        snow::sandbox::ConsentSettings settings;
        settings.device_hashed_id = test_device;
        settings.privacy_url = privacy_url;
        settings.open_url = [this](const std::string& url) { opened.push_back(url); };
        consent = std::make_unique<snow::sandbox::ConsentService>(dir.path(), region, log, nullptr,
                                                                  settings);
        consent->attach(queue);
    }
    void run() {
        queue.drain([](auto& job) { job(); });
    }
    // Update, then the form if required; returns whether the flow completed (and its error).
    // The result lives here: a form left open completes after flow() has returned.
    std::optional<std::optional<snow::consent::FormError>> result;
    // Three outcomes: empty means the form is still waiting, a value holding nothing means
    // completed without an error, and a value holding an error means the update or the form
    // failed. What comes back is a copy, so a completion after a later answer() shows only in
    // `result`.
    std::optional<std::optional<snow::consent::FormError>> flow() {
        // Without this, a second flow() on the same Service could report the outcome of the first.
        result.reset();
        consent->request_info_update({}, [this](auto e) {
            // A failed update ends the flow here; no form is requested.
            if (e) {
                result = e;
                return;
            }
            // Assigning an empty e2 still fills the outer optional, so success reads as
            // "completed, no error" and not as "not completed".
            consent->load_and_show_form_if_required([this](auto e2) { result = e2; });
        });
        run();
        // The first pass runs the update's callback, which asks for the form; this pass is for
        // what that request queued in turn.
        run();
        return result;
    }
};

TEST(ConsentService, OutsideTheEeaNothingIsAsked) {
    Service s(Region::other);
    auto r = s.flow();
    ASSERT_TRUE(r);
    // The outer value was asserted above; this looks at the inner one, the error.
    EXPECT_FALSE(*r);
    EXPECT_EQ(s.consent->status(), Status::not_required);
    EXPECT_TRUE(s.consent->can_request_ads());
    EXPECT_FALSE(s.consent->form_available());
}

TEST(ConsentService, TheEeaAsksOnceAndRemembers) {
    Service s;
    EXPECT_FALSE(s.flow()) << "the form waits for the player";
    EXPECT_TRUE(s.consent->form_open());
    EXPECT_EQ(s.consent->status(), Status::required);
    EXPECT_FALSE(s.consent->can_request_ads());
    EXPECT_TRUE(s.consent->answer(true));
    // The answer is taken at once, but the completion callback waits in the queue until this
    // drain.
    s.run();
    ASSERT_TRUE(s.result) << "the flow completes once the player answers";
    EXPECT_EQ(s.consent->status(), Status::obtained);
    EXPECT_TRUE(s.consent->can_request_ads());
    // The next run finds the decision and asks nothing.
    s.reopen(Region::eea);
    auto r = s.flow();
    // Completion without an answer() call shows that the stored decision was used.
    ASSERT_TRUE(r);
    EXPECT_FALSE(s.consent->form_open());
    EXPECT_EQ(s.consent->status(), Status::obtained);
    EXPECT_TRUE(s.consent->can_request_ads());
}

TEST(ConsentService, RefusalMeansNoAdsAndADebugRegionOverrides) {
    Service s(Region::other);
    snow::consent::RequestParameters p;
    // The id must equal test_device, or the debug region would be ignored and the status would
    // stay not_required.
    p.debug = snow::consent::DebugSettings{Region::eea, {"0123456789ABCDEF0123456789ABCDEF"}};
    s.consent->request_info_update(p, [](auto) {});
    s.run();
    EXPECT_EQ(s.consent->status(), Status::required);
    s.consent->load_and_show_form_if_required([](auto) {});
    s.consent->answer(false);
    s.run();
    // "obtained" means that the player has answered, not that the answer was yes;
    // can_request_ads() tells the two apart.
    EXPECT_EQ(s.consent->status(), Status::obtained);
    EXPECT_FALSE(s.consent->can_request_ads());
}

TEST(ConsentService, TheDebugRegionHoldsOnlyOnATestDevice) {
    struct Case {
        std::vector<std::string> ids;
        Status status;
    };
    // The real region is outside the EEA throughout, so "required" can only come from the debug
    // region. The last case puts the device's id second, so the whole list has to be searched.
    for (const Case& c :
         {Case{{test_device}, Status::required}, Case{{}, Status::not_required},
          Case{{"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}, Status::not_required},
          Case{{"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", test_device}, Status::required}}) {
        SCOPED_TRACE(c.ids.size());
        Service s(Region::other);
        snow::consent::RequestParameters p;
        p.debug = snow::consent::DebugSettings{Region::eea, c.ids};
        s.consent->request_info_update(p, [](auto) {});
        s.run();
        EXPECT_EQ(s.consent->status(), c.status);
        // The log line must appear exactly when the override was ignored, an empty id list
        // included.
        EXPECT_EQ(s.log.contains("the debug region applies to test devices only"),
                  c.status == Status::not_required);
    }
}

TEST(ConsentService, TheUpdateTakesItsTime) {
    test::TempDir dir;
    snow::Log log;
    snow::MainThreadQueue queue;
    snow::sandbox::ConsentSettings settings;
    settings.update_latency = 0.2;
    // Built without Service, whose reopen() leaves update_latency at its default.
    snow::sandbox::ConsentService consent(dir.path(), Region::eea, log, nullptr, settings);
    consent.attach(queue);
    bool done = false;
    consent.request_info_update({}, [&](auto) { done = true; });
    auto run = [&] { queue.drain([](auto& job) { job(); }); };
    // 0.19 falls short of the 0.2 latency, so the drain that follows finds no callback and the
    // status is still unknown.
    consent.pump(0.19);
    run();
    EXPECT_FALSE(done);
    EXPECT_EQ(consent.status(), Status::unknown);
    consent.pump(0.2);
    run();
    EXPECT_TRUE(done);
    EXPECT_EQ(consent.status(), Status::required);
}

TEST(ConsentService, PrivacyOptionsReopenTheFormAndTheNewDecisionHoldsAtOnce) {
    Service s(Region::other);
    ASSERT_TRUE(s.flow());
    EXPECT_TRUE(s.consent->can_request_ads()) << "outside the EEA, without a decision";
    std::optional<std::optional<snow::consent::FormError>> answered;
    s.consent->show_privacy_options_form([&](auto e) { answered = e; });
    ASSERT_TRUE(s.consent->form_open());
    EXPECT_TRUE(s.consent->open_privacy_policy());
    EXPECT_EQ(s.opened, std::vector<std::string>{"https://snowhaul.example/privacy"});
    ASSERT_TRUE(s.consent->answer(false));
    s.run();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(*answered);
    EXPECT_FALSE(s.consent->can_request_ads()) << "a refusal holds from the next request";
    s.reopen(Region::other);
    // No update has been requested since the reopen, so the refusal can only come from the stored
    // file.
    EXPECT_FALSE(s.consent->can_request_ads()) << "and is kept for the next run";
    s.consent->show_privacy_options_form([](auto) {});
    ASSERT_TRUE(s.consent->answer(true));
    // Checked without draining the queue: the decision counts as soon as answer() returns, and
    // only the callback waits.
    EXPECT_TRUE(s.consent->can_request_ads());
    // A policy address that is not https is never opened.
    Service plain(Region::other);
    plain.privacy_url = "http://snowhaul.example/privacy";
    // The constructor has already built a service with the https address; this one replaces it
    // with the changed address.
    plain.reopen(Region::other);
    EXPECT_TRUE(plain.consent->form_content().policy_url.empty());
    EXPECT_FALSE(plain.consent->open_privacy_policy());
    EXPECT_TRUE(plain.opened.empty());
    EXPECT_TRUE(plain.log.contains("not https"));
}

TEST(ConsentService, InjectedErrorsAndACorruptDecisionFile) {
    Service s;
    s.consent->fail_next_update();
    auto r = s.flow();
    // Both levels must be filled: the flow completed, and it completed with an error.
    ASSERT_TRUE(r && *r);
    s.consent->fail_next_form();
    r = s.flow();
    ASSERT_TRUE(r && *r);
    EXPECT_FALSE(s.consent->form_open());

    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before reopen() reads it.
    std::ofstream(s.dir.path() / "consent.json") << "{not json";
    s.reopen(Region::eea);
    EXPECT_FALSE(s.consent->decision());
    EXPECT_EQ(kept_aside(s.dir.path()), 1);
    EXPECT_TRUE(s.log.contains("consent.json: not JSON; kept as consent.json.corrupt-"));
    EXPECT_FALSE(s.flow());
    EXPECT_TRUE(s.consent->form_open()) << "a corrupt file counts as no decision";
}

TEST(ConsentService, ABadDecisionFileIsNamedAndKeptAside) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* why;
    };
    // Each case fails at a different check: the kind of file, its size (5000 bytes against 4096),
    // its format, its decision.
    const Case cases[] = {
        {"a pipe", [](auto& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, "not a regular file"},
        {"too large", [](auto& f) { std::ofstream(f) << std::string(5000, ' '); },
         "larger than 4096 bytes"},
        {"another file", [](auto& f) { std::ofstream(f) << R"({"format": "prefs"})"; },
         "not a consent file"},
        {"an odd decision",
         [](auto& f) {
             // The format is right here, so the decision is the only thing left to object to.
             std::ofstream(f) << R"({"format": "snowhaul-consent", "decision": "maybe"})";
         },
         "\"decision\" is neither \"accept\" nor \"refuse\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This first service sees an empty directory; the bad file is made afterwards and met by
        // the reopen below.
        Service s;
        const auto file = s.dir.path() / "consent.json";
        c.make(file);
        s.reopen(Region::eea);  // would hang on the pipe if it read it
        EXPECT_FALSE(s.consent->decision());
        EXPECT_TRUE(
            s.log.contains(file.string() + ": " + c.why + "; kept as consent.json.corrupt-"));
        // The file was moved, not copied, so its old name is free again.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST(ConsentService, AFieldOfTheWrongTypeIsAnUnreadableDecision) {
    const char* not_consent = "not a consent file";
    const char* bad_decision = "\"decision\" is neither \"accept\" nor \"refuse\"";
    struct Case {
        const char* text;
        const char* why;
    };
    // Every text is valid JSON, so each must be turned down by a type or value check and not by
    // the parser. {"format": true} also lacks a decision, yet the format is what gets named. In
    // the last two a wrong "version" is enough to discard an otherwise valid "accept".
    const Case cases[] = {
        {R"({"format": 5, "decision": "accept"})", not_consent},
        {R"({"format": null, "decision": "accept"})", not_consent},
        {R"({"format": ["snowhaul-consent"], "decision": "accept"})", not_consent},
        {R"({"format": {"snowhaul-consent": 1}, "decision": "accept"})", not_consent},
        {R"({"format": true})", not_consent},
        {"null", not_consent},
        {R"(["snowhaul-consent", "accept"])", not_consent},
        {R"("snowhaul-consent")", not_consent},
        {"5", not_consent},
        {R"({"format": "snowhaul-consent", "decision": 1})", bad_decision},
        {R"({"format": "snowhaul-consent", "decision": true})", bad_decision},
        {R"({"format": "snowhaul-consent", "decision": null})", bad_decision},
        {R"({"format": "snowhaul-consent", "decision": ["accept"]})", bad_decision},
        {R"({"format": "snowhaul-consent", "decision": {"accept": true}})", bad_decision},
        {R"({"format": "snowhaul-consent", "version": "1", "decision": "accept"})",
         "\"version\" is not an integer"},
        {R"({"format": "snowhaul-consent", "version": [1], "decision": "accept"})",
         "\"version\" is not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Service s;
        const auto file = s.dir.path() / "consent.json";
        std::ofstream(file) << c.text;
        s.reopen(Region::eea);
        EXPECT_FALSE(s.consent->decision());
        EXPECT_TRUE(
            s.log.contains(file.string() + ": " + c.why + "; kept as consent.json.corrupt-"))
            << (s.log.lines().empty() ? "" : s.log.lines()[0].text);
        // One line per bad file: the first reason found is reported and nothing is added to it.
        EXPECT_EQ(s.log.lines().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(s.flow());
        EXPECT_TRUE(s.consent->form_open()) << "the player is asked again";
    }
    // The file as the game writes it, and as earlier versions without "version" wrote it.
    for (const char* text :
         {R"({"format": "snowhaul-consent", "version": 1, "decision": "refuse"})",
          R"({"format": "snowhaul-consent", "decision": "refuse"})"}) {
        SCOPED_TRACE(text);
        Service s;
        std::ofstream(s.dir.path() / "consent.json") << text;
        s.reopen(Region::eea);
        // Compared with false on purpose: an empty optional is not equal to false, whereas
        // EXPECT_FALSE would also pass if no decision had been read.
        EXPECT_EQ(s.consent->decision(), false);
        EXPECT_TRUE(s.log.lines().empty());
    }
}

TEST(AnalyticsSink, ChecksOnAWorkerThreadAndAppendsEvents) {
    test::TempDir dir;
    // Atomic because the sink may call the clock from whichever thread logs an event.
    std::atomic<double> clock{12.5};
    std::thread::id worker;
    std::optional<snow::analytics::DependencyStatus> got;
    {
        // The inner scope destroys the sink before the file is read below. The clock is declared
        // outside it because the sink's lambda refers to it.
        snow::sandbox::AnalyticsSink sink(dir.path(), nullptr, [&] { return clock.load(); });
        std::atomic<bool> done{false};
        sink.check_and_fix_dependencies([&](auto status) {
            worker = std::this_thread::get_id();
            got = status;
            // Logging from inside the callback must work, and it makes this the first line of the
            // file, since the logger threads start only after `done`.
            sink.log_event("Game_Started");
            // Set last: once the waiting loop sees it, `worker` and `got` have been written and
            // can be read from the test's thread.
            done = true;
        });
        while (!done)
            std::this_thread::yield();
        std::vector<std::thread> loggers;
        loggers.reserve(4);
        for (int t = 0; t < 4; ++t)
            loggers.emplace_back([&] {
                for (int i = 0; i < 50; ++i)
                    sink.log_event("tick");
            });
        for (auto& l : loggers)
            l.join();
        // Replaces the outcome of the next check, so the second callback must receive this status
        // and not "available".
        sink.force_status(snow::analytics::DependencyStatus::unavailable_updating);
        std::atomic<bool> again{false};
        sink.check_and_fix_dependencies([&](auto status) {
            EXPECT_EQ(status, snow::analytics::DependencyStatus::unavailable_updating);
            again = true;
        });
        while (!again)
            std::this_thread::yield();
    }
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(got, snow::analytics::DependencyStatus::available);
    std::ifstream in(dir.path() / "analytics.jsonl");
    std::string line;
    int lines = 0;
    std::getline(in, line);
    EXPECT_NE(line.find("\"event\":\"Game_Started\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"time\":12.5"), std::string::npos) << line;
    // Counting starts at 1 because the first line was already taken by the getline above.
    for (lines = 1; std::getline(in, line); ++lines)
        EXPECT_EQ(line.back(), '}');
    // 1 from the callback plus 4 threads times 50 events: 201, so no event was lost or split when
    // the threads logged together.
    EXPECT_EQ(lines, 201);
    EXPECT_STREQ(
        snow::analytics::to_string(snow::analytics::DependencyStatus::unavailable_permission),
        "UnavailablePermission");
}

}  // namespace
