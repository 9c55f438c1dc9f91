// The overlay model without a window: stacked overlays route presses and keys to the service
// on top (a modal one swallows what it does not take), and the sandbox's services publish what
// they show so that a press on a button's rectangle reaches them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_overlay_source.h"
#include "platform/core/log.h"
#include "platform/core/main_thread.h"
#include "platform/sandbox/ad_network.h"
#include "platform/sandbox/consent_service.h"
#include "platform/sandbox/overlays.h"
#include "platform/sandbox/test_creatives.h"
#include "platform/sdk/overlay.h"
#include "temp_dir.h"

namespace {

using snow::overlay::Box;
using snow::overlay::Button;
using snow::overlay::Overlay;
using snow::overlay::Stack;
using snow::overlay::View;

using Fake = test::FakeOverlaySource;

Button button(Box box, std::string action, std::string key = {}) {
    Button b;
    b.box = box;
    b.action = std::move(action);
    b.key = std::move(key);
    return b;
}

// Presses at (x, y) as a player's click would: the hit, then its action.
bool click(const Stack& stack, float x, float y) {
    // hit only finds what lies under the point; fire runs the action and tells whether there was
    // one to run.
    return Stack::fire(stack.hit(x, y));
}

TEST(Overlay, APressOnAButtonFiresItsActionAndTheTopmostTakesIt) {
    Fake low, high;
    low.shows.z = 1;
    low.shows.items = {button({0, 0, 100, 100}, "low"), button({200, 0, 50, 50}, "low-right")};
    high.shows.z = 5;
    high.shows.items = {button({50, 50, 100, 100}, "high", "Escape")};
    // The sources' order does not decide the stacking; z does.
    std::vector<snow::overlay::Source*> sources{&high, nullptr, &low};
    // The null entry is skipped, so three sources give two layers. They are ordered from the
    // lowest z to the highest, which puts the z 5 overlay at the back of the list.
    const Stack stack(sources, {960, 540, 3.5});
    ASSERT_EQ(stack.layers().size(), 2u);
    EXPECT_EQ(stack.layers().back().source, &high);
    // Building the stack asks each source to publish for this view, and the fake keeps the view it
    // was asked with.
    EXPECT_EQ(high.asked->width, 960);
    EXPECT_EQ(high.asked->wall, 3.5);
    EXPECT_FALSE(stack.modal());

    // The boxes overlap between 50 and 100 on both axes, so (75, 75) goes to the upper one, while
    // (99, 40) lies above its top edge and falls through to the lower. Right and bottom edges are
    // outside a box: 149.9 hits the one ending at 150, but 150 itself does not, and neither does x
    // = 250 on the button spanning 200 to 250.
    struct Case {
        float x, y;
        const char* fires;  // null: nothing takes it
    } cases[] = {
        {10, 10, "low"}, {75, 75, "high"},       {149.9f, 149.9f, "high"}, {150, 150, nullptr},
        {99, 40, "low"}, {225, 25, "low-right"}, {250, 25, nullptr},       {-1, 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // The fakes add to these lists with each action, so they are emptied to let a case see its
        // own press alone.
        low.acted.clear();
        high.acted.clear();
        const snow::overlay::Hit hit = stack.hit(c.x, c.y);
        EXPECT_EQ(hit.taken, c.fires != nullptr);
        EXPECT_EQ(click(stack, c.x, c.y), c.fires != nullptr);
        std::vector<std::string> all = low.acted;
        all.insert(all.end(), high.acted.begin(), high.acted.end());
        // Both fakes' lists are joined, so this also catches a press that fires in two overlays,
        // or a plain hit that runs the action before click does.
        EXPECT_EQ(all, c.fires ? std::vector<std::string>{c.fires} : std::vector<std::string>{});
    }
    // The lookup gives the same topmost button as a press would, without firing it.
    EXPECT_EQ(stack.button_at(75, 75)->action, "high");

    EXPECT_TRUE(Stack::fire(stack.key("Escape")));
    EXPECT_EQ(high.acted.back(), "high");
    // Neither overlay is modal, so a key that no button claims is left untaken.
    EXPECT_FALSE(stack.key("Return").taken);
    EXPECT_FALSE(stack.key("").taken);
}

// The lower overlay has a button and a key of its own, so the checks can tell input that is
// swallowed by the dialog from input that simply meets nothing.
TEST(Overlay, AModalOverlayTakesEveryPressAndKeyButOnlyItsButtonsFire) {
    Fake game_side, dialog;
    game_side.shows.z = 10;
    game_side.shows.items = {button({0, 0, 100, 100}, "under", "Return")};
    dialog.shows.z = 20;
    dialog.shows.modal = true;
    dialog.shows.items = {button({300, 300, 100, 40}, "ok")};
    std::vector<snow::overlay::Source*> sources{&game_side, &dialog};
    const Stack stack(sources, {960, 540, 0});
    EXPECT_TRUE(stack.modal());

    // The point is inside the lower button's box but outside the dialog's. The hit counts as taken
    // and yet carries no action, so firing it returns false.
    const snow::overlay::Hit beside = stack.hit(50, 50);
    EXPECT_TRUE(beside.taken) << "the game below gets nothing";
    EXPECT_FALSE(Stack::fire(beside));
    EXPECT_EQ(stack.button_at(50, 50), nullptr) << "nothing below lights up";
    // Return belongs to the lower button; the modal layer takes the key without passing it down.
    EXPECT_TRUE(stack.key("Return").taken);
    EXPECT_FALSE(Stack::fire(stack.key("Return")));
    EXPECT_TRUE(game_side.acted.empty());

    // The dialog's button spans 300 to 400 across and 300 to 340 down, so this point is inside it.
    EXPECT_TRUE(click(stack, 350, 320));
    EXPECT_EQ(dialog.acted, std::vector<std::string>{"ok"});

    // A modal overlay with nothing in it still holds the input; an empty one is not stacked.
    dialog.shows.items.clear();
    // A stack holds what its sources published when it was built, so a change to a source shows
    // only in a new one.
    EXPECT_TRUE(Stack(sources, {960, 540, 0}).hit(50, 50).taken);
    dialog.shows.modal = false;
    // With neither items nor the modal flag the dialog drops out, and the lower overlay is the one
    // layer left.
    EXPECT_EQ(Stack(sources, {960, 540, 0}).layers().size(), 1u);
}

// ---------------------------------------------------------------- the sandbox's services

template <class T>
std::vector<const T*> all_of(const Overlay& o) {
    // The pointers lead into o.items, in the order of the items. The overlay must outlive them and
    // stay unchanged while they are used.
    std::vector<const T*> out;
    for (const auto& item : o.items)
        if (const T* t = std::get_if<T>(&item)) out.push_back(t);
    return out;
}

// The match is on the whole text of one item, so a caption split over two items would not be
// found.
bool shows_text(const Overlay& o, const std::string& text) {
    for (const auto* t : all_of<snow::overlay::Text>(o))
        if (t->text == text) return true;
    return false;
}

// Drives the ad network on a clock of its own. The queue is declared before the network, so it is
// built first and destroyed last, and the network never outlives the queue it is attached to.
struct Network {
    snow::MainThreadQueue queue;
    snow::sandbox::AdNetwork net;
    double now = 0;
    explicit Network(snow::sandbox::AdNetworkSettings s) : net(std::move(s)) { net.attach(queue); }
    void run_for(double seconds) {
        // Steps of 1/60 s: 0.2 s makes 12 of them. The 1e-9 keeps rounding in the sum from adding
        // one step too many.
        for (double end = now + seconds; now < end - 1e-9;) {
            now += 1.0 / 60;
            net.pump(now);
            // Draining right after the pump runs the callbacks posted by it within the same step.
            queue.drain([](snow::MainThreadQueue::Job& job) { job(); });
        }
    }
};

TEST(SandboxOverlays, TheAdNetworkPublishesBannersAndAFullScreenAdWithItsCloseButton) {
    snow::sandbox::AdNetworkSettings settings;
    settings.autoclose_seconds = 0;
    Network d(settings);
    snow::sandbox::AdNetworkOverlay published(d.net, 2);
    const View view{960, 540, 0};
    EXPECT_TRUE(published.publish(view).empty()) << "nothing on screen yet";

    auto banner = d.net.create_banner("ca-app-pub-0000000000000000/0000000003",
                                      snow::ads::Size::standard(), snow::ads::Position::top_right);
    banner->load({});
    // Filled by the load callback, which captures it by reference and takes over the loaded ad; it
    // stays null until the queue has run that callback.
    std::unique_ptr<snow::ads::InterstitialAd> ad;
    d.net.load_interstitial("ca-app-pub-0000000000000000/0000000005", {},
                            [&](auto loaded, auto) { ad = std::move(loaded); });
    // Both loads finish on the network's clock, so time has to pass before there is a banner to
    // publish or an ad to show.
    d.run_for(1.5);
    ASSERT_TRUE(ad);

    Overlay o = published.publish({960, 540, d.now});
    EXPECT_FALSE(o.modal);
    auto rects = all_of<snow::overlay::Rect>(o);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0]->kind, snow::overlay::RectKind::panel);
    // The left edge is the screen's width less the banner's: 960 - 320 = 640.
    EXPECT_EQ(rects[0]->box, (Box{960 - 320, 0, 320, 50})) << "anchored top right, 320x50 dp";
    // A creative that looks like an ad: a picture, the marker, a headline, a call to action,
    // all inside the banner.
    const auto& creative = snow::sandbox::test_creative(1);
    EXPECT_TRUE(shows_text(o, "Test Ad"));
    EXPECT_TRUE(shows_text(o, creative.headline));
    bool picture = false;
    // Checks each rectangle against the banner's left and bottom edges; the extra 0.01 below
    // allows for float rounding.
    for (const auto* r : rects) {
        picture = picture || r->kind == snow::overlay::RectKind::image;
        EXPECT_GE(r->box.x, 960 - 320);
        EXPECT_LE(r->box.bottom(), 50.01f);
    }
    EXPECT_TRUE(picture);
    auto ctas = all_of<Button>(o);
    ASSERT_EQ(ctas.size(), 1u);
    EXPECT_EQ(ctas[0]->label, creative.call_to_action);
    EXPECT_LE(ctas[0]->box.right(), 960.01f);
    // The screen's size reaches the network: a narrower screen moves the banner.
    o = published.publish({700, 540, d.now});
    EXPECT_EQ(all_of<snow::overlay::Rect>(o)[0]->box.x, 700 - 320);

    ad->show();
    d.run_for(0.2);
    // Taken after the ad has had 0.2 s to open, so a view at opened + 2 is no less than two
    // seconds into it.
    const double opened = d.now;
    snow::overlay::Source* sources[] = {&published};
    // Only the view's clock moves one second on; the network is not pumped. With two seconds to
    // wait before closing, the countdown reads 1.
    Stack stack(sources, {960, 540, opened + 1});
    ASSERT_EQ(stack.layers().size(), 1u);
    o = stack.layers()[0].overlay;
    EXPECT_TRUE(o.modal);
    EXPECT_GT(o.z, snow::sandbox::AdNetworkOverlay::banner_z);
    EXPECT_TRUE(shows_text(o, "Test Ad"));
    EXPECT_TRUE(shows_text(o, "1")) << "the countdown";
    // The returned pointer leads into the overlay passed in, so the stack that holds it has to
    // stay alive and unassigned while the button is used.
    auto close_button = [](const Overlay& ov) {
        const Button* close = nullptr;
        for (const Button* b : all_of<Button>(ov))
            if (b->action == "close") close = b;
        return close;
    };
    EXPECT_FALSE(close_button(o)) << "no close button for the first 2 s";
    EXPECT_EQ(all_of<Button>(o).size(), 1u) << "its call to action";
    // Escape must not be a way round the wait: the modal ad takes the key, but nothing fires and
    // the ad stays up.
    EXPECT_FALSE(Stack::fire(stack.key("Escape")));
    EXPECT_TRUE(d.net.screen().full_screen);

    // The new stack publishes again with the later time, which is what brings the close button in.
    stack = Stack(sources, {960, 540, opened + 2});
    const Button* close_now = close_button(stack.layers()[0].overlay);
    ASSERT_TRUE(close_now);
    // A copy of the box, so the presses below do not depend on the pointer into the stack.
    const Box close = close_now->box;
    EXPECT_GT(close.x, 960 - 80) << "top right";
    EXPECT_LT(close.y, 40);
    // Five units left of the button is still on the ad, and a press there must not close it.
    EXPECT_FALSE(Stack::fire(stack.hit(close.x - 5, close.y + 5))) << "beside it";
    EXPECT_TRUE(d.net.screen().full_screen);
    EXPECT_TRUE(Stack::fire(stack.hit(close.x + 1, close.y + 1)));
    EXPECT_FALSE(d.net.screen().full_screen) << "closed by the press";
    // Closing changes the network, not a stack already built, so a fresh one is asked whether
    // anything modal remains.
    EXPECT_FALSE(Stack(sources, {960, 540, opened + 2}).modal());
}

TEST(SandboxOverlays, TheConsentFormIsAModalDialogWhoseButtonsAnswerIt) {
    // Each answer by its button and by its key: Enter consents, Escape refuses.
    const struct {
        bool accept;
        const char* key;  // null: the button is pressed
    } answers[] = {{true, nullptr}, {false, nullptr}, {true, "Return"}, {false, "Escape"}};
    for (const auto& [accept, key] : answers) {
        SCOPED_TRACE(std::string(accept ? "consent" : "refuse") + (key ? " by key" : ""));
        // Directory, log, queue and service are made anew for each answer, so no decision carries
        // over to the next round.
        test::TempDir dir;
        snow::Log log;
        snow::MainThreadQueue queue;
        snow::sandbox::ConsentService consent(dir.path(), snow::consent::Region::eea, log, nullptr);
        consent.attach(queue);
        snow::sandbox::ConsentFormOverlay published(consent);
        snow::overlay::Source* sources[] = {&published};
        EXPECT_TRUE(Stack(sources, {960, 540, 0}).layers().empty()) << "no form yet";

        // The outer optional tells whether the callback ran at all; the inner one is the error it
        // was given, empty when there is none.
        std::optional<std::optional<snow::consent::FormError>> done;
        // The form is asked for inside the callback of the info update, so the second request
        // starts only when the first has been answered.
        consent.request_info_update(
            {}, [&](auto) { consent.load_and_show_form_if_required([&](auto e) { done = e; }); });
        // Callbacks arrive through the queue and one of them starts further work, so several
        // drains give the later jobs their turn.
        for (int i = 0; i < 3; ++i)
            queue.drain([](auto& job) { job(); });
        ASSERT_TRUE(consent.form_open());

        const Stack stack(sources, {960, 540, 0});
        ASSERT_EQ(stack.layers().size(), 1u);
        // A reference into the stack, which lives to the end of the round; the answer button found
        // below points into the same overlay.
        const Overlay& form = stack.layers()[0].overlay;
        EXPECT_TRUE(form.modal);
        EXPECT_GT(form.z, snow::sandbox::AdNetworkOverlay::full_screen_z) << "over an ad";
        EXPECT_TRUE(stack.hit(5, 5).taken) << "the game gets no press";
        EXPECT_EQ(all_of<snow::overlay::Rect>(form)[0]->kind, snow::overlay::RectKind::backdrop)
            << "the game behind is dimmed";
        // Each purpose in the form's content must appear word for word as a text item of its own.
        for (const auto& purpose : consent.form_content().purposes)
            EXPECT_TRUE(shows_text(form, purpose));
        const Button* answer = nullptr;
        for (const Button* b : all_of<Button>(form))
            if (b->action == (accept ? "consent" : "refuse")) answer = b;
        ASSERT_TRUE(answer);
        EXPECT_GE(answer->box.x, 0);
        EXPECT_LE(answer->box.right(), 960);
        // Without a key, the press goes to the centre of the button's box. Both ways end in the
        // same action.
        EXPECT_TRUE(Stack::fire(key ? stack.key(key)
                                    : stack.hit(answer->box.x + answer->box.width / 2,
                                                answer->box.y + answer->box.height / 2)));
        // The answer's callback also comes through the queue, so done is not checked until after
        // this drain.
        queue.drain([](auto& job) { job(); });
        EXPECT_FALSE(consent.form_open());
        EXPECT_EQ(consent.decision(), accept);
        EXPECT_TRUE(done.has_value());
        EXPECT_TRUE(Stack(sources, {960, 540, 0}).layers().empty()) << "gone once answered";
    }
}

// The form's privacy-policy link opens the policy as the menu's links are, and only an https one.
TEST(SandboxOverlays, TheConsentFormLinksToThePrivacyPolicy) {
    // The two addresses differ only in their scheme, so that alone decides whether the link
    // appears.
    for (const char* url :
         {"https://snowhaul.example/privacy", "http://snowhaul.example/privacy"}) {
        SCOPED_TRACE(url);
        test::TempDir dir;
        snow::Log log;
        snow::MainThreadQueue queue;
        std::vector<std::string> opened;
        snow::sandbox::ConsentSettings settings;
        settings.privacy_url = url;
        // Records the address instead of opening it. The list is declared before the service, so
        // it outlives the callback that refers to it.
        settings.open_url = [&](const std::string& u) { opened.push_back(u); };
        snow::sandbox::ConsentService consent(dir.path(), snow::consent::Region::other, log,
                                              nullptr, settings);
        consent.attach(queue);
        // Opens the form directly, with no info update first, and the overlay can publish it
        // without a drain of the queue.
        consent.show_privacy_options_form([](auto) {});
        snow::sandbox::ConsentFormOverlay published(consent);
        snow::overlay::Source* sources[] = {&published};
        const Stack stack(sources, {960, 540, 0});
        ASSERT_EQ(stack.layers().size(), 1u);
        const Button* link = nullptr;
        for (const Button* b : all_of<Button>(stack.layers()[0].overlay))
            if (b->action == "policy") link = b;
        const bool https = std::string(url).starts_with("https://");
        // Holds both ways: the https address must give a link and the http one must not.
        ASSERT_EQ(link != nullptr, https) << "no link to a plain http address";
        // The http round ends here, since there is no link to press.
        if (!link) continue;
        EXPECT_EQ(link->label, "Privacy policy");
        EXPECT_TRUE(Stack::fire(stack.hit(link->box.x + 2, link->box.y + 2)));
        EXPECT_EQ(opened, std::vector<std::string>{url});
        // Unlike the consent and refuse buttons, the link is not an answer, so the player can come
        // back and still decide.
        EXPECT_TRUE(consent.form_open()) << "the form stays open";
    }
}

}  // namespace
