// What is on the device's screen, for the ad-experience report (tools/ad_report.py): the UI
// rectangles a player uses or reads (buttons, sliders, texts, small images) and the ad network's
// banners and full-screen ad, traced as `ui` and `ad_screen` events whenever they change.
//
// UI rectangles are in reference pixels (build.json's ui_reference) and banners in dp of the
// network's screen with their anchor and size, so that the report can lay both out for any
// window shape. A UI element under an opaque image drawn after it is not listed.
#pragma once

#include <string>

namespace snow {
class Engine;
class Trace;
}  // namespace snow

namespace snow::sandbox {

class AdNetwork;

class ScreenTrace {
  public:
    explicit ScreenTrace(Trace& trace) : trace_(trace) {}
    // Main thread, after every frame slot (in the background too).
    void after_slot(Engine& engine, const AdNetwork& network);

    // The `items` of a `ui` event for what the engine shows now (a JSON list as text).
    static std::string ui_items(Engine& engine);

  private:
    Trace& trace_;
    std::string last_layout_;  // the cheap signature of the UI, to skip unchanged frames
    std::string last_ui_;
    std::string last_ads_;
    std::string last_scene_;
};

}  // namespace snow::sandbox
