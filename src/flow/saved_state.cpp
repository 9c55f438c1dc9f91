#include "flow/saved_state.h"

#include <limits>

#include "platform/core/prefs.h"

namespace saved {

std::string level_key(std::int32_t level) {
    if (level < 0 || level >= level_count) return {};
    return "l" + std::to_string(level + 1);
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
    std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

void add_coin_reward(snow::PrefsStore& prefs) {
    prefs.set_int(coins, saturating_add(prefs.get_int(coins), coin_reward));
}

}  // namespace saved
