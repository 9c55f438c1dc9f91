/*
 * Builds, converts and compares quaternions in degrees. euler() and to_euler() are a pair: a
 * change of axis order in one must be matched in the other.
 */
#include "platform/core/math.h"

#include <numbers>

namespace snow {

namespace {
constexpr float deg = std::numbers::pi_v<float> / 180.0f;

float wrap_degrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    // Adding 360 to a tiny negative such as -1e-6 rounds to exactly 360, which this turns into 0.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}
}  // namespace

Quat Quat::axis_angle(const Vec3& axis, float degrees) {
    float len = axis.length();
    if (len == 0) return {};
    float half = degrees * deg * 0.5f;
    float s = std::sin(half) / len;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quat Quat::euler(const Vec3& d) {
    // Z first, then X, then Y, all about the fixed parent axes.
    return axis_angle({0, 1, 0}, d.y) * axis_angle({1, 0, 0}, d.x) * axis_angle({0, 0, 1}, d.z);
}

Vec3 Quat::to_euler() const {
    // Inverse of euler() above for the Y-X-Z composition.
    float sinx = 2.0f * (w * x - y * z);
    float ax;
    float ay;
    float az;
    // Near X = ±90 Y and Z turn about the same axis, so Y takes the whole turn and Z is 0.
    if (std::fabs(sinx) >= 0.99999f) {
        ax = std::copysign(90.0f, sinx);
        ay = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) / deg;
        az = 0;
    } else {
        ax = std::asin(sinx) / deg;
        ay = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) / deg;
        az = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) / deg;
    }
    return {wrap_degrees(ax), wrap_degrees(ay), wrap_degrees(az)};
}

Vec3 Quat::rotate(const Vec3& v) const {
    Vec3 u{x, y, z};
    Vec3 t = u.cross(v) * 2.0f;
    return v + t * w + u.cross(t);
}

Quat Quat::normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n == 0) return {};
    return {x / n, y / n, z / n, w / n};
}

bool Quat::near(const Quat& o, float eps) const {
    // For unit quaternions this is the cosine of half the angle between them; the default eps
    // accepts about half a degree.
    float d = std::fabs(x * o.x + y * o.y + z * o.z + w * o.w);
    return d >= 1.0f - eps;
}

}  // namespace snow
