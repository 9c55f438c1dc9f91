// What the sandbox's services show on the device's screen, published as overlays
// (platform/sdk/overlay.h) for a backend to draw: the ad network's test banners and full-screen
// ads, and the consent service's form.
#pragma once

#include <string_view>

#include "platform/sdk/overlay.h"

namespace snow::sandbox {

class AdNetwork;
class ConsentService;

// The banners on screen (not modal: presses around them reach the game) and the full-screen
// ad, which covers the screen and takes every press; its close button ("close", key Escape)
// shows once the ad has been up `close_button_after` seconds, a countdown until then.
// Publishing also tells the network the screen's size (whole dp), so banners keep their
// anchors as the window changes.
class AdNetworkOverlay final : public overlay::Source {
  public:
    static constexpr int banner_z = 10;
    static constexpr int full_screen_z = 20;

    explicit AdNetworkOverlay(AdNetwork& ads, double close_button_after = 2)
        : ads_(ads), close_button_after_(close_button_after) {}
    overlay::Overlay publish(const overlay::View& view) override;
    void act(std::string_view action) override;

  private:
    AdNetwork& ads_;
    double close_button_after_;
};

// The consent form while it is open: a modal dialog with two buttons, "consent" and "refuse".
class ConsentFormOverlay final : public overlay::Source {
  public:
    static constexpr int z = 30;

    explicit ConsentFormOverlay(ConsentService& consent) : consent_(consent) {}
    overlay::Overlay publish(const overlay::View& view) override;
    void act(std::string_view action) override;

  private:
    ConsentService& consent_;
};

}  // namespace snow::sandbox
