// The tyre tracks pass: each vehicle seen leaves a track under its last axle's two tyres
// (tyre_track.h), drawn over the terrain as strips that darken what is under them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/desktop/render/frame.h"
#include "platform/desktop/render/gl.h"
#include "platform/desktop/render/tyre_track.h"

namespace snow {
class CarController;
}

namespace snow::desktop {

class TracksPass {
  public:
    TracksPass();
    // The vehicles shown this frame, as the scene is walked.
    void clear() { seen_cars_.clear(); }
    void add(const CarController& car) { seen_cars_.push_back(&car); }
    // Adds this frame's tyre contacts to the tracks of the vehicles seen; forgets the tracks of
    // vehicles gone for a while (an unloaded scene's).
    void update(std::uint64_t frame);
    // The tracks of the vehicles seen this frame: multiplied into the picture's colour (its
    // alpha stays), tested against the depth, not written to it.
    void draw(const View& view, std::uint64_t frame, FrameCounts& counts);

  private:
    struct VehicleTracks {
        const CarController* car = nullptr;
        std::array<TyreTrack, 2> tyres;
        std::uint64_t seen = 0;  // the frame
    };
    std::vector<VehicleTracks> tracks_;
    std::vector<const CarController*> seen_cars_;
    std::vector<float> vertices_;
    gl::Program program_;
    Lighting light_;
    gl::VertexArray vao_;
    gl::Buffer vbo_;
};

}  // namespace snow::desktop
