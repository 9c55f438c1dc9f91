/*
 * Holds the fixed table of test creatives and picks one by number, wrapping round at the end.
 */
#include "platform/sandbox/test_creatives.h"

#include <array>

namespace snow::sandbox {

namespace {

const std::array<TestCreative, 4> creatives = {{
    {"Fjell Outdoor", "Winter boots that grip", "Free delivery on your first order", "SHOP NOW",
     0x9ec9e8, 0xf4f7fa, 0x3b4a5a, 0x2a9d8f},
    {"Pocket Harbour", "Build the busiest port", "A free game of cranes and ships", "INSTALL",
     0xffc07a, 0x2f6690, 0xd1495b, 0xe76f51},
    {"Northline Rail", "Ride the night train north", "Sleeper seats from 39 a night", "BOOK",
     0x22304a, 0xdfe7ee, 0xf6bd60, 0x457b9d},
    {"Tundra Tea", "Warm up in a minute", "Loose-leaf blends, sent each month", "LEARN MORE",
     0xcfe1b9, 0x718355, 0x6a4c93, 0x6d597a},
}};

}  // namespace

// Numbers start at 1, and 0 is taken as 1 so the subtraction cannot wrap. With four entries, 5
// gives index 0, the first again.
const TestCreative& test_creative(std::uint64_t n) {
    return creatives[(n == 0 ? 0 : n - 1) % creatives.size()];
}

}  // namespace snow::sandbox
