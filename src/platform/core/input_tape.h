// What reaches a scene from outside the simulation, written down frame by frame where it
// enters: each frame's time, the driver's input as the fixed steps read it, and the presses,
// focus and background changes that came before the frame. Played back into an engine that
// starts from the same clock and loads the same scene, it makes the same run again: the frame
// loop, the fixed steps and the game code are deterministic, so a run is its inputs.
//
// The tape is compact (a byte a frame while nothing changes) because the game keeps the
// best run of every level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snow {

// The engine's clock at the start of a frame: what a played-back run starts from, so that its
// waits end at the same frames (they compare absolute game times) and its fixed steps fall as
// they fell.
struct ClockState {
    double time = 0;         // scaled game time
    double carry = 0;        // the compensated sum's carry
    double accumulator = 0;  // game time not yet stepped
    double time_scale = 1;
    double unscaled_time = 0;
    friend bool operator==(const ClockState&, const ClockState&) = default;
};

// Something from outside that came before a frame.
struct TapeEvent {
    enum class Kind : std::uint8_t { press = 0, focus_lost, focus_back, background, foreground };
    Kind kind = Kind::press;
    std::string path;  // a press: the button's object, from its scene's root ("Canvas/hud/x")
    friend bool operator==(const TapeEvent&, const TapeEvent&) = default;
};

struct TapeFrame {
    std::vector<TapeEvent> events;  // before the frame, in order
    double dt = 0;                  // the frame's real seconds
    // The driver's input as the frame's fixed steps read it: the format's own fields, filled
    // and read by the layer that keeps the input (EnginePart, physics/vehicle.h).
    float throttle = 0, steer = 0, brake = 0;
    bool handbrake = false;
};

// Little-endian bytes and unsigned LEB128 numbers; the reader checks every length against
// what is left, so a damaged or hostile file is a clean failure.
class ByteWriter {
  public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void varint(std::uint64_t v);
    void svarint(std::int64_t v) {
        varint((static_cast<std::uint64_t>(v) << 1) ^ (v < 0 ? ~0ULL : 0));
    }
    void f32(float v);
    void f64(double v);
    void text(std::string_view s);  // length, then the bytes
    void raw(std::string_view s) { out_.append(s); }
    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }
    std::size_t size() const { return out_.size(); }

  private:
    std::string out_;
};

class ByteReader {
  public:
    explicit ByteReader(std::string_view in) : in_(in) {}
    // Each returns false (and reads nothing more) past the end or on a malformed number.
    bool u8(std::uint8_t* v);
    bool varint(std::uint64_t* v);
    bool svarint(std::int64_t* v);
    bool f32(float* v);
    bool f64(double* v);
    bool text(std::string* s, std::size_t max_length);
    std::size_t left() const { return in_.size() - at_; }
    std::size_t at() const { return at_; }

  private:
    bool take(std::size_t n, const char** p);
    std::string_view in_;
    std::size_t at_ = 0;
};

class InputTape {
  public:
    // Longest button path a tape holds; longer ones are not the game's.
    static constexpr std::size_t max_path = 512;

    ClockState start;

    void add(const TapeFrame& frame);
    std::uint64_t frames() const { return frames_; }
    // The encoded frames (see docs/replays.md).
    const std::string& bytes() const { return writer_.bytes(); }

    // The frames from their encoding; nullopt with the reason (and the frame) when they are
    // not a tape of `frames` frames.
    static std::optional<InputTape> decode(std::string_view bytes, std::uint64_t frames,
                                           std::string* error);

    // Reads the frames in order.
    class Reader {
      public:
        explicit Reader(const InputTape& tape) : tape_(&tape), in_(tape.bytes()) {}
        // The next frame into `out`; false at the end (or, for a tape that was not decoded
        // first, on bad bytes: `error` says so).
        bool next(TapeFrame* out, std::string* error = nullptr);
        std::uint64_t read() const { return read_; }

      private:
        const InputTape* tape_;
        ByteReader in_;
        std::uint64_t read_ = 0;
        TapeFrame last_;
    };

  private:
    ByteWriter writer_;
    std::uint64_t frames_ = 0;
    TapeFrame last_;
};

// The engine's state while it records or plays a tape.
struct TapeRecording {
    InputTape tape;
    std::vector<TapeEvent> pending;  // since the last frame written
};
struct TapePlayback {
    std::shared_ptr<const InputTape> tape;
    InputTape::Reader reader;
    std::vector<std::string> allowed;  // presses the player may still make
    TapeFrame frame;                   // the one playing
    bool started = false;
    bool pressing = false;  // the tape's own press is running
    explicit TapePlayback(std::shared_ptr<const InputTape> t) : tape(std::move(t)), reader(*tape) {}
};

}  // namespace snow
