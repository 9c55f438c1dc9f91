// The menu's paint shop, on the truck turning on its stand: a swatch per colour for the truck
// and for its load's cover, each showing its price until bought. A press shows the colour on
// the truck; an owned colour is chosen at once (and saved), another waits for BUY, which pays
// from the coins not yet spent (flow/paint.h). Leaving puts the chosen paint back on.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/scene/model.h"
#include "platform/scene/ui.h"

class PaintShop : public snow::Component {
  public:
    static constexpr const char* type_name = "PaintShop";
    static void describe(snow::Schema<PaintShop>& s);

    snow::Ref<snow::Paint> paint;                  // the stand's truck
    snow::ComponentList<snow::Text> body_labels;   // one per colour: its price, or OWNED, ON
    snow::ComponentList<snow::Text> cover_labels;  // the same for the cover (0: the load's own)
    snow::Ref<snow::Text> coins_label;             // "TO SPEND: 900"
    snow::Ref<snow::Text> offer;                   // "Harbour blue: 300 coins"
    snow::ObjectRef buy_button;
    snow::Ref<snow::Text> buy_label;

    void start() override;

    // Bound to the swatches (the colour's index) and the shop's buttons.
    void Body(std::int32_t index);
    void Cover(std::int32_t index);
    void Buy();
    void Close();

  private:
    void pick(bool body, std::int32_t index);
    void show();
    bool offer_body_ = true;
    std::int32_t offered_ = -1;          // waiting for BUY, or -1
    std::int32_t body_ = 0, cover_ = 0;  // on the truck now
};
