// A service for the overlay tests: it shows what it is told and notes the actions it gets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/overlay.h"

namespace test {

struct FakeOverlaySource final : snow::overlay::Source {
    snow::overlay::Overlay shows;
    std::vector<std::string> acted;
    std::optional<snow::overlay::View> asked;
    snow::overlay::Overlay publish(const snow::overlay::View& view) override {
        asked = view;
        return shows;
    }
    void act(std::string_view action) override { acted.emplace_back(action); }
};

}  // namespace test
