/*
 * Packs the input of each frame into bytes as changes from the frame before, and unpacks and
 * checks them again. InputTape::add compares with `last_` and writes; Reader::next applies the
 * changes to a `last_` of its own, so frames must be read in order from the first. The frame count
 * is kept beside the bytes, not in them. InputTape::decode reads a whole tape through once before
 * accepting it.
 */
#include "platform/core/input_tape.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace snow {

// ---------------------------------------------------------------- bytes

void ByteWriter::varint(std::uint64_t v) {
    // Seven bits go in each byte, lowest first, and the top bit says more follow: 300 becomes 0xAC
    // 0x02. Values below 128 take one byte.
    while (v >= 0x80) {
        u8(static_cast<std::uint8_t>(v | 0x80));
        v >>= 7;
    }
    u8(static_cast<std::uint8_t>(v));
}

void ByteWriter::f32(float v) {
    // Written by bits, low byte first, so the bytes do not depend on the machine's byte order and
    // NaN or -0 keeps its exact form.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        u8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void ByteWriter::f64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        u8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void ByteWriter::text(std::string_view s) {
    // The length goes first, so the text may hold any byte, zero included.
    varint(s.size());
    out_.append(s);
}

bool ByteReader::take(std::size_t n, const char** p) {
    // A read past the end also uses up what is left, so that later reads fail too rather than
    // resume at the wrong place. Comparing with left() avoids a sum that a huge `n` could
    // overflow.
    if (n > left()) {
        at_ = in_.size();
        return false;
    }
    *p = in_.data() + at_;
    at_ += n;
    return true;
}

bool ByteReader::u8(std::uint8_t* v) {
    const char* p = nullptr;
    if (!take(1, &p)) return false;
    *v = static_cast<std::uint8_t>(*p);
    return true;
}

bool ByteReader::varint(std::uint64_t* v) {
    // Collected apart, so `*v` is untouched unless the whole number is good.
    std::uint64_t out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        std::uint8_t b = 0;
        if (!u8(&b)) return false;
        // The tenth byte holds one bit; anything more is not a 64-bit number.
        if (shift == 63 && b > 1) return false;
        out |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            *v = out;
            return true;
        }
    }
    return false;
}

bool ByteReader::svarint(std::int64_t* v) {
    std::uint64_t u = 0;
    // The lowest bit holds the sign: 0, 1, 2, 3 stand for 0, -1, 1, -2. For 3, 1 ^ -1 gives -2.
    if (!varint(&u)) return false;
    *v = static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
    return true;
}

bool ByteReader::f32(float* v) {
    const char* p = nullptr;
    if (!take(4, &p)) return false;
    // Each char passes through uint8_t first; where char is signed, a byte from 0x80 up would
    // otherwise spread ones over the higher bits.
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
    *v = std::bit_cast<float>(bits);
    return true;
}

bool ByteReader::f64(double* v) {
    const char* p = nullptr;
    if (!take(8, &p)) return false;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(p[i])) << (8 * i);
    *v = std::bit_cast<double>(bits);
    return true;
}

bool ByteReader::text(std::string* s, std::size_t max_length) {
    std::uint64_t n = 0;
    // The length is checked against the bound before it is narrowed to size_t or used to take
    // bytes.
    if (!varint(&n) || n > max_length) return false;
    const char* p = nullptr;
    if (!take(static_cast<std::size_t>(n), &p)) return false;
    s->assign(p, static_cast<std::size_t>(n));
    return true;
}

// ---------------------------------------------------------------- frames
//
// A frame is a byte of flags, then what they say changed since the frame before (the first
// frame compares with a zero frame):
//   bit 0: events follow (a count, then each: its kind, a press its path)
//   bit 1: the frame time changed; bit 2 says how it follows: whole microseconds (a varint,
//          what the window's clock gives) or the exact double (any other time)
//   bits 3, 4, 5: the throttle, the steer, the brake changed (each a float)
//   bit 6: the handbrake is held

namespace {

// `known_flags` is the sum of the seven bits, so a byte with the top bit set is refused by the
// reader.
constexpr std::uint8_t has_events = 1, new_dt = 2, dt_micros = 4, new_throttle = 8, new_steer = 16,
                       new_brake = 32, handbrake = 64, known_flags = 127;
constexpr std::uint64_t max_events = 1024;  // before one frame

// The whole number of microseconds that `dt` is exactly, if it is one.
std::optional<std::uint64_t> micros(double dt) {
    // Written as a negation so that NaN is turned away along with negatives. The cap of 1e6
    // seconds is the reader's bound of 1e12 microseconds.
    if (!(dt >= 0) || dt > 1e6) return std::nullopt;
    const double m = std::round(dt * 1e6);
    const auto k = static_cast<std::uint64_t>(m);
    // Divides just as the reader will, so only a time that comes back exactly is sent this way:
    // 0.016667 goes as 16667, while 1.0 / 60 rounds to the same number, differs, and goes as a
    // double.
    if (static_cast<double>(k) / 1e6 != dt) return std::nullopt;
    return k;
}

// Floats compare by their bits: -0 and NaN are inputs like any other.
bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
// With ==, a NaN would differ from itself and be written again each frame.
bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

void InputTape::add(const TapeFrame& f) {
    std::uint8_t flags = 0;
    if (!f.events.empty()) flags |= has_events;
    std::optional<std::uint64_t> us;
    if (!same(f.dt, last_.dt)) {
        flags |= new_dt;
        us = micros(f.dt);
        if (us) flags |= dt_micros;
    }
    if (!same(f.throttle, last_.throttle)) flags |= new_throttle;
    if (!same(f.steer, last_.steer)) flags |= new_steer;
    if (!same(f.brake, last_.brake)) flags |= new_brake;
    // This bit is the state itself, not a change, so holding the handbrake adds no bytes.
    if (f.handbrake) flags |= handbrake;
    // The fields below must follow in the order Reader::next takes them. A frame with no events
    // and no change is this one byte.
    writer_.u8(flags);
    if (flags & has_events) {
        writer_.varint(f.events.size());
        for (const TapeEvent& e : f.events) {
            writer_.u8(static_cast<std::uint8_t>(e.kind));
            if (e.kind == TapeEvent::Kind::press) writer_.text(e.path);
        }
    }
    if (flags & new_dt) {
        if (us)
            writer_.varint(*us);
        else
            writer_.f64(f.dt);
    }
    if (flags & new_throttle) writer_.f32(f.throttle);
    if (flags & new_steer) writer_.f32(f.steer);
    if (flags & new_brake) writer_.f32(f.brake);
    // Events and the handbrake are not copied, since they are never compared with the frame
    // before.
    last_.dt = f.dt;
    last_.throttle = f.throttle;
    last_.steer = f.steer;
    last_.brake = f.brake;
    ++frames_;
}

bool InputTape::Reader::next(TapeFrame* out, std::string* error) {
    // The normal end leaves `error` alone, which is how decode tells it from a failure.
    if (read_ >= tape_->frames_) return false;
    auto fail = [&](const char* what) {
        if (error) *error = "frame " + std::to_string(read_) + ": " + what;
        // Ends the reading: later calls return false at the check above, because the position of
        // the next frame is no longer known.
        read_ = tape_->frames_;
        return false;
    };
    std::uint8_t flags = 0;
    if (!in_.u8(&flags)) return fail("cut short");
    if (flags & ~known_flags) return fail("unknown flags");
    // A reference, so a field without its flag keeps the value of the frame before. Events belong
    // to one frame and are cleared.
    TapeFrame& f = last_;
    f.events.clear();
    if (flags & has_events) {
        std::uint64_t n = 0;
        // The flag is written only when there are events, so a count of zero is as bad as one too
        // high.
        if (!in_.varint(&n) || n == 0 || n > max_events) return fail("a bad count of events");
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint8_t kind = 0;
            // Checked before the cast below, so no event gets a kind past `foreground`.
            if (!in_.u8(&kind) || kind > static_cast<std::uint8_t>(TapeEvent::Kind::foreground))
                return fail("an unknown event");
            TapeEvent e{static_cast<TapeEvent::Kind>(kind), {}};
            if (e.kind == TapeEvent::Kind::press &&
                (!in_.text(&e.path, max_path) || e.path.empty()))
                return fail("a bad button path");
            f.events.push_back(std::move(e));
        }
    }
    if (flags & new_dt) {
        if (flags & dt_micros) {
            std::uint64_t us = 0;
            if (!in_.varint(&us) || us > 1000000000000ULL) return fail("a bad frame time");
            f.dt = static_cast<double>(us) / 1e6;
        } else if (!in_.f64(&f.dt) || !(f.dt >= 0)) {
            // The negated test refuses NaN as well as negative times.
            return fail("a bad frame time");
        }
    }
    if ((flags & new_throttle) && !in_.f32(&f.throttle)) return fail("cut short");
    if ((flags & new_steer) && !in_.f32(&f.steer)) return fail("cut short");
    if ((flags & new_brake) && !in_.f32(&f.brake)) return fail("cut short");
    f.handbrake = (flags & handbrake) != 0;
    ++read_;
    // Whatever is left after the last frame means the count and the bytes disagree. `*out` is set
    // only for a good frame.
    if (read_ == tape_->frames_ && in_.left() != 0) return fail("bytes after the last frame");
    *out = f;
    return true;
}

// `error` must not be null, as failures are written through it unchecked.
std::optional<InputTape> InputTape::decode(std::string_view bytes, std::uint64_t frames,
                                           std::string* error) {
    // Each frame takes a byte at least: a count past the bytes is a lie, found before any work.
    if (frames > bytes.size()) {
        *error = "it claims more frames than it has bytes";
        return std::nullopt;
    }
    InputTape tape;
    tape.writer_.raw(bytes);
    tape.frames_ = frames;
    Reader r(tape);
    TapeFrame f;
    std::string why;
    // The frames themselves are dropped; the loop is there to check each one and to leave the last
    // in `f`.
    while (r.next(&f, &why)) {
    }
    if (!why.empty()) {
        *error = why;
        return std::nullopt;
    }
    // With no frames next() returns before it looks at the bytes, so leftovers are caught here.
    if (r.read() != frames || (frames == 0 && !bytes.empty())) {
        *error = "bytes after the last frame";
        return std::nullopt;
    }
    // Lets add() continue the tape, comparing with the last frame decoded.
    tape.last_ = f;
    return tape;
}

}  // namespace snow
