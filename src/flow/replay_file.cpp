/*
 * Packs a run's header, starting clock, result and input tape into a compressed body behind a
 * plain mark, and reads it back. The body holds no field names: encode() and decode(), and
 * put_result() and get_result() within them, must go through the same fields in the same order, so
 * a change to one needs its match in the other. decode() stops at the first value that fails its
 * check and returns no replay; load() adds the reading of the file and puts its name before the
 * error.
 */
#include "flow/replay_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/checksum.h"
#include "platform/core/files.h"
#include "platform/core/zip.h"

namespace replay {

namespace {

// Seven letters and one more byte. decode() compares the seven alone to tell a replay of another
// format from a file that is no replay.
constexpr std::string_view magic = "SNOWRPL\x01";
constexpr std::size_t max_text = 256;  // a version, a scene name, a tag

// Maps -1 to 1 onto -32767 to 32767, so 0.5 becomes 16384. Without the clamp, a larger value could
// leave the 16 bits.
std::int16_t unit(float v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// The clamp keeps the result within 2,000,000,000 either way, below the 2,147,483,647 that 32 bits
// hold.
std::int32_t centimetres(float m) {
    return static_cast<std::int32_t>(std::lround(std::clamp(m, -2.0e7f, 2.0e7f) * 100.0f));
}

void put_result(snow::ByteWriter& w, const RunResult& r) {
    w.u8(r.finished ? 1 : 0);
    w.varint(r.steps);
    w.f64(r.seconds);
    w.f32(r.distance);
    w.f64(r.off_road);
    // A negative count cast to unsigned would become a huge number that get_result() refuses, so
    // it is written as 0.
    w.varint(static_cast<std::uint64_t>(std::max(r.knocks, 0)));
    w.u8(r.belt_at_start ? 1 : 0);
    w.f64(r.belt_open);
    w.varint(static_cast<std::uint64_t>(std::max(r.coins, 0)));
    w.varint(r.splits.size());
    for (const RunResult::Split& s : r.splits) {
        w.text(s.tag);
        w.varint(s.step);
    }
    w.varint(r.poses.size());
    // The first pose is stored as its difference from zero, and get_result() has to start from the
    // same zeros. Positions 1000, 1250 and 1240 are written as 1000, 250 and -10.
    GhostPose last{0, 0, 0, 0, 0, 0, 0};
    for (const GhostPose& p : r.poses) {
        // Each from the one before: a tenth of a second moves a truck a few metres at most.
        w.svarint(p.x - last.x);
        w.svarint(p.y - last.y);
        w.svarint(p.z - last.z);
        w.svarint(p.qx - last.qx);
        w.svarint(p.qy - last.qy);
        w.svarint(p.qz - last.qz);
        w.svarint(p.qw - last.qw);
        last = p;
    }
}

bool get_count(snow::ByteReader& in, std::uint64_t limit, std::uint64_t* n) {
    return in.varint(n) && *n <= limit;
}

// Undoes one difference written by put_result(). The sum has to fit the field: for a 16-bit part,
// 32000 and a difference of 1000 make 33000, which is refused instead of wrapping round.
template <class T>
bool get_delta(snow::ByteReader& in, T last, T* out) {
    std::int64_t d = 0;
    if (!in.svarint(&d)) return false;
    const std::int64_t v = static_cast<std::int64_t>(last) + d;
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    *out = static_cast<T>(v);
    return true;
}

bool get_result(snow::ByteReader& in, RunResult* r, std::string* why) {
    std::uint8_t finished = 0, belt = 0;
    std::uint64_t steps = 0, knocks = 0, coins = 0, n = 0;
    // The counts are read as 64 bits and limited here, so the casts further down lose nothing.
    if (!in.u8(&finished) || finished > 1 || !in.varint(&steps) || steps > 0xffffffffULL ||
        !in.f64(&r->seconds) || !in.f32(&r->distance) || !in.f64(&r->off_road) ||
        !in.varint(&knocks) || knocks > 1000000 || !in.u8(&belt) || belt > 1 ||
        !in.f64(&r->belt_open) || !in.varint(&coins) || coins > 0x7fffffffULL) {
        *why = "a bad result";
        return false;
    }
    // Written as "not at least 0" because NaN fails that comparison too, while `< 0` would let it
    // through.
    if (!(r->seconds >= 0) || !(r->distance >= 0) || !(r->off_road >= 0) || !(r->belt_open >= 0)) {
        *why = "a bad result";
        return false;
    }
    r->finished = finished == 1;
    r->steps = static_cast<std::uint32_t>(steps);
    r->knocks = static_cast<std::int32_t>(knocks);
    r->belt_at_start = belt == 1;
    r->coins = static_cast<std::int32_t>(coins);
    if (!get_count(in, max_splits, &n)) {
        *why = "a bad count of splits";
        return false;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        RunResult::Split s;
        std::uint64_t step = 0;
        // No split may come after the run's last step, so r->steps must be filled in before this
        // loop.
        if (!in.text(&s.tag, max_text) || !in.varint(&step) || step > r->steps) {
            *why = "a bad split";
            return false;
        }
        s.step = static_cast<std::uint32_t>(step);
        r->splits.push_back(std::move(s));
    }
    // A pose every pose_stride steps and one at the finish: no more.
    if (!get_count(in, r->steps / pose_stride + 2, &n)) {
        *why = "a bad count of poses";
        return false;
    }
    r->poses.reserve(static_cast<std::size_t>(n));
    GhostPose last{0, 0, 0, 0, 0, 0, 0};
    for (std::uint64_t i = 0; i < n; ++i) {
        GhostPose p;
        if (!get_delta(in, last.x, &p.x) || !get_delta(in, last.y, &p.y) ||
            !get_delta(in, last.z, &p.z) || !get_delta(in, last.qx, &p.qx) ||
            !get_delta(in, last.qy, &p.qy) || !get_delta(in, last.qz, &p.qz) ||
            !get_delta(in, last.qw, &p.qw)) {
            *why = "a bad pose";
            return false;
        }
        r->poses.push_back(p);
        last = p;
    }
    return true;
}

}  // namespace

GhostPose GhostPose::of(const snow::Vec3& at, const snow::Quat& turn) {
    // Brought to length 1 first, so that the parts lie in the range unit() can hold.
    snow::Quat q = turn.normalized();
    // q and -q are the same turn: keep w positive so that neighbours stay close.
    if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
    return {centimetres(at.x), centimetres(at.y), centimetres(at.z), unit(q.x),
            unit(q.y),         unit(q.z),         unit(q.w)};
}

snow::Vec3 GhostPose::position() const {
    return {static_cast<float>(x) / 100.0f, static_cast<float>(y) / 100.0f,
            static_cast<float>(z) / 100.0f};
}

snow::Quat GhostPose::rotation() const {
    snow::Quat q{static_cast<float>(qx) / 32767.0f, static_cast<float>(qy) / 32767.0f,
                 static_cast<float>(qz) / 32767.0f, static_cast<float>(qw) / 32767.0f};
    // Rounding to 16 bits leaves the length slightly off 1, which this puts right.
    return q.normalized();
}

std::string encode(const Replay& r) {
    snow::ByteWriter w;
    w.varint(format);
    w.text(r.game_version);
    w.text(r.scene);
    w.varint(r.scene_checksum);
    w.varint(static_cast<std::uint64_t>(r.level));
    w.f64(r.fixed_dt);
    const snow::ClockState& c = r.tape.start;
    for (double v : {c.time, c.carry, c.accumulator, c.time_scale, c.unscaled_time})
        w.f64(v);
    put_result(w, r.result);
    w.varint(r.tape.frames());
    w.text(r.tape.bytes());
    // The mark stays outside the compressed part, so decode() can turn down a foreign file before
    // unpacking it.
    std::string out(magic);
    out += snow::deflate_bytes(w.bytes());
    return out;
}

std::optional<Replay> decode(std::string_view bytes, std::string* error) {
    if (!bytes.starts_with(magic)) {
        *error =
            bytes.starts_with(magic.substr(0, 7)) ? "a replay of another format" : "not a replay";
        return std::nullopt;
    }
    std::string why;
    // A small compressed body can unpack to far more than its own size, hence the limit passed
    // along.
    const auto body = snow::inflate_bytes(bytes.substr(magic.size()), max_unpacked, &why);
    if (!body) {
        *error = "damaged (" + why + ")";
        return std::nullopt;
    }
    snow::ByteReader in(*body);
    Replay r;
    std::uint64_t version = 0, level = 0, frames = 0;
    auto bad = [&](const std::string& what) {
        *error = what;
        return std::nullopt;
    };
    if (!in.varint(&version)) return bad("damaged (no format)");
    // Tested before the other fields are read, since another format may lay them out differently.
    if (version != format)
        return bad("a replay of another format (" + std::to_string(version) + ")");
    if (!in.text(&r.game_version, max_text) || !in.text(&r.scene, max_text) ||
        !in.varint(&r.scene_checksum) || !in.varint(&level) || level > 9 || !in.f64(&r.fixed_dt) ||
        !(r.fixed_dt > 0 && r.fixed_dt <= 1))
        return bad("a bad header");
    r.level = static_cast<std::int32_t>(level);
    snow::ClockState& c = r.tape.start;
    for (double* v : {&c.time, &c.carry, &c.accumulator, &c.time_scale, &c.unscaled_time})
        if (!in.f64(v) || !std::isfinite(*v)) return bad("a bad clock");
    if (!get_result(in, &r.result, &why)) return bad(why);
    std::string tape_bytes;
    if (!in.varint(&frames) || !in.text(&tape_bytes, max_unpacked)) return bad("a bad tape");
    // Bytes left over mean that the body was not laid out as this reader expects, so the whole
    // replay is refused.
    if (in.left() != 0) return bad("bytes after the tape");
    auto tape = snow::InputTape::decode(tape_bytes, frames, &why);
    if (!tape) return bad("a bad tape: " + why);
    // `c` refers to the clock inside r.tape. It has to be copied into the new tape before the next
    // line moves that tape over it, or the clock read above would be lost.
    tape->start = c;
    r.tape = std::move(*tape);
    return r;
}

std::optional<Replay> load(const std::filesystem::path& file, std::string* error) {
    const snow::FileText text = snow::read_regular_file(file, max_file_size);
    if (text.state != snow::FileText::State::read) {
        *error = file.filename().string() + ": " + text.error;
        return std::nullopt;
    }
    std::string why;
    auto r = decode(text.text, &why);
    if (!r) *error = file.filename().string() + ": " + why;
    return r;
}

// Level index 2 at 87.4 seconds gives "level03-1m27.40s-", then the low 32 bits of the checksum of
// `bytes` as eight digits, which tell apart runs with equal times. The ending ".replay" is what
// prune_replays() looks for.
std::string file_name(const Replay& r, std::string_view bytes) {
    const double s = std::max(r.result.seconds, 0.0);
    const long centis = std::lround(s * 100);
    char name[96];
    std::snprintf(name, sizeof name, "level%02d-%ldm%02ld.%02lds-%08llx.replay", r.level + 1,
                  centis / 6000, centis / 100 % 60, centis % 100,
                  static_cast<unsigned long long>(snow::checksum64(bytes) & 0xffffffffULL));
    return name;
}

}  // namespace replay
