/*
 * Lets the player try colours on the truck and its cover, and buy them. Body and Cover both go
 * through pick, which paints the truck and then either saves an owned colour or leaves it in
 * offered_ for Buy. After paying, Buy runs pick again, while Close drops what was only tried by
 * reading the saved choices back. Once pick has accepted an index it ends in show, as Close does,
 * to redraw the labels from the prefs and offered_.
 */
#include "frontend/PaintShop.h"

#include "flow/paint.h"
#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

void PaintShop::describe(snow::Schema<PaintShop>& s) {
    s.field("paint", &PaintShop::paint);
    s.field("body_labels", &PaintShop::body_labels);
    s.field("cover_labels", &PaintShop::cover_labels);
    s.field("coins_label", &PaintShop::coins_label);
    s.field("offer", &PaintShop::offer);
    s.field("buy_button", &PaintShop::buy_button);
    s.field("buy_label", &PaintShop::buy_label);
    s.op("Body", &PaintShop::Body);
    s.op("Cover", &PaintShop::Cover);
    s.op("Buy", &PaintShop::Buy);
    s.op("Close", &PaintShop::Close);
}

void PaintShop::start() {
    Close();
}

void PaintShop::Body(std::int32_t index) {
    pick(true, index);
}

void PaintShop::Cover(std::int32_t index) {
    pick(false, index);
}

void PaintShop::pick(bool body, std::int32_t index) {
    // An index outside 0 to count - 1 is dropped here, before it can change the paint or reach the
    // palette lookup.
    if (index < 0 || index >= paint::count) return;
    auto& prefs = engine().prefs();
    (body ? body_ : cover_) = index;
    paint::apply(*paint, body_, cover_);
    offer_body_ = body;
    const auto& c = paint::palette[static_cast<std::size_t>(index)];
    const std::string what = !body && index == 0 ? std::string("The load's own colour") : c.name;
    if (paint::owned(prefs, index)) {
        (body ? saved::body_paint : saved::cover_paint).set(prefs, index);
        // With -1 an earlier offer is withdrawn, so Buy does nothing until an unowned colour is
        // picked.
        offered_ = -1;
        offer->set_text(what + (body ? " on the truck" : " on the cover"));
    } else {
        offered_ = index;
        offer->set_text(what + ": " + std::to_string(c.price) + " coins");
    }
    show();
}

void PaintShop::Buy() {
    if (offered_ < 0) return;
    auto& prefs = engine().prefs();
    const std::int32_t index = offered_;
    if (!paint::buy(prefs, index)) return;
    // The same pick again, for the side the offer was made on, so that its owned branch can save
    // the choice and clear the offer.
    pick(offer_body_, index);
}

void PaintShop::Close() {
    auto& prefs = engine().prefs();
    body_ = paint::body_choice(prefs);
    cover_ = paint::cover_choice(prefs);
    if (auto* p = paint.get()) paint::apply(*p, body_, cover_);
    offered_ = -1;
    if (auto* t = offer.get()) t->set_text("Pick a colour for the truck or its cover");
    show();
}

void PaintShop::show() {
    auto& prefs = engine().prefs();
    for (int side = 0; side < 2; ++side) {
        const auto& labels = side == 0 ? body_labels : cover_labels;
        // The saved choice, not body_ or cover_: a colour only being tried keeps its price, while
        // ON stays at the chosen one.
        const std::int32_t chosen =
            side == 0 ? paint::body_choice(prefs) : paint::cover_choice(prefs);
        for (std::size_t i = 0; i < labels.size() && i < paint::palette.size(); ++i) {
            snow::Text* t = labels.items[i].get();
            if (!t) continue;
            const auto index = static_cast<std::int32_t>(i);
            std::string words = index == chosen ? "ON"
                                : paint::owned(prefs, index)
                                    ? "OWNED"
                                    : std::to_string(paint::palette[i].price);
            t->set_text(words);
        }
    }
    if (auto* t = coins_label.get())
        t->set_text("TO SPEND: " + std::to_string(paint::spendable(prefs)));
    if (snow::GameObject* b = buy_button.get()) {
        b->set_active(offered_ >= 0);
        if (offered_ >= 0) {
            // With 250 to spend and a price of 300 the button shows but cannot be pressed, and its
            // label reads NOT ENOUGH COINS.
            const bool can =
                paint::spendable(prefs) >= paint::palette[static_cast<std::size_t>(offered_)].price;
            if (auto* btn = b->find<snow::Button>()) btn->interactable = can;
            if (auto* t = buy_label.get()) t->set_text(can ? "BUY" : "NOT ENOUGH COINS");
        }
    }
}
