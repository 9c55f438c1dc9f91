/*
 * Works out from the saved preferences which colours are owned, what can still be bought and which
 * two the truck wears. Coins earned and coins spent are separate totals: buying raises the second
 * and leaves the first alone. A saved choice passes through owned() before apply() gets it, so an
 * index out of range or not bought falls back to 0.
 */
#include "flow/paint.h"

#include <algorithm>

#include "flow/saved_state.h"
#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "platform/core/schema.h"

namespace paint {

snow::Color color(int index) {
    const Colour& c = palette[static_cast<std::size_t>(std::clamp(index, 0, count - 1))];
    // Two digits from `at` on give one channel: "d8" is 13 * 16 + 8 = 216, and 216 / 255 is about
    // 0.85.
    auto hex = [&](int at) {
        auto digit = [](char d) { return d <= '9' ? d - '0' : d - 'a' + 10; };
        return static_cast<float>(digit(c.hex[at]) * 16 + digit(c.hex[at + 1])) / 255.0f;
    };
    return {hex(1), hex(3), hex(5), 1};
}

std::int32_t spendable(const snow::PrefsStore& prefs) {
    // A count spent below 0 (a hand-edited file) spends nothing: it never adds coins.
    const std::int64_t spent = std::max(saved::coins_spent.get(prefs), 0);
    // In 64 bits, as a negative count less a large one could overflow 32. Earned 500 and spent 600
    // gives 0.
    const std::int64_t left = static_cast<std::int64_t>(saved::coins.get(prefs)) - spent;
    return static_cast<std::int32_t>(std::max<std::int64_t>(left, 0));
}

bool owned(const snow::PrefsStore& prefs, int index) {
    if (index == 0) return true;
    if (index < 0 || index >= count) return false;
    // One bit for each colour: a saved 5 (binary 101) holds colours 0 and 2.
    return (saved::paints_owned.get(prefs) >> index & 1) != 0;
}

bool buy(snow::PrefsStore& prefs, int index) {
    if (index < 0 || index >= count || owned(prefs, index)) return false;
    const std::int32_t price = palette[static_cast<std::size_t>(index)].price;
    if (spendable(prefs) < price) return false;
    saved::coins_spent.set(prefs, saved::saturating_add(saved::coins_spent.get(prefs), price));
    // Buying colour 3 with nothing saved stores 8 | 1 = 9.
    saved::paints_owned.set(prefs, saved::paints_owned.get(prefs) | 1 << index | 1);
    return true;
}

int body_choice(const snow::PrefsStore& prefs) {
    const int i = saved::body_paint.get(prefs);
    return owned(prefs, i) ? i : 0;
}

int cover_choice(const snow::PrefsStore& prefs) {
    const int i = saved::cover_paint.get(prefs);
    return owned(prefs, i) ? i : 0;
}

void apply(snow::Paint& p, int body, int cover) {
    // The first colour is the model's own.
    p.body = body == 0 ? snow::Color{0, 0, 0, 0} : color(body);
    p.cover = cover == 0 ? snow::Color{0, 0, 0, 0} : color(cover);
}

}  // namespace paint

void TruckPaint::describe(snow::Schema<TruckPaint>&) {}

void TruckPaint::start() {
    auto& prefs = engine().prefs();
    if (auto* p = game_object().find<snow::Paint>())
        paint::apply(*p, paint::body_choice(prefs), paint::cover_choice(prefs));
}
