// The sandbox network's test creatives: made-up advertisers with a picture, a headline, a line
// of copy and a call to action, as a real network's test ads have, each marked "Test Ad". A
// banner's refresh moves it on to the next creative.
#pragma once

#include <cstdint>
#include <string>

namespace snow::sandbox {

struct TestCreative {
    std::string advertiser;
    std::string headline;
    std::string body;
    std::string call_to_action;
    // The picture's colours (0xRRGGBB): sky and ground of a small scene, and the shape on it.
    std::uint32_t sky = 0;
    std::uint32_t ground = 0;
    std::uint32_t shape = 0;
    // The call-to-action button's colour.
    std::uint32_t accent = 0;
};

constexpr const char* test_ad_label = "Test Ad";

// The creative number `n` (1 for a view's first load), counting through a fixed set.
const TestCreative& test_creative(std::uint64_t n);

}  // namespace snow::sandbox
