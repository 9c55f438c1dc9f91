/*
 * These helpers build a level's completion key and add the completion reward to the stored coin
 * total.
 */
#include "flow/saved_state.h"

#include <limits>

#include "platform/core/prefs.h"

namespace saved {

std::string level_key(std::int32_t level) {
    return level_done.key(level);
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
    // Two int32 values cannot overflow 64 bits, so the limits are tested on the true sum:
    // 2147483600 + 300 gives 2147483647.
    std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

void add_coin_reward(snow::PrefsStore& prefs) {
    coins.set(prefs, saturating_add(coins.get(prefs), coin_reward));
}

}  // namespace saved
