// Small vector and rotation types for transforms. Rotations are unit quaternions; Euler angles
// are degrees, applied Z, then X, then Y (the usual game-engine convention), Y up.
#pragma once

#include <cmath>

namespace snow {

struct Vec2 {
    float x = 0, y = 0;

    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    friend bool operator==(const Vec2&, const Vec2&) = default;
};
inline float dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
inline float length(Vec2 a) {
    return std::sqrt(dot(a, a));
}

struct Vec3 {
    float x = 0, y = 0, z = 0;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 mul(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float length() const { return std::sqrt(dot(*this)); }
    friend bool operator==(const Vec3&, const Vec3&) = default;
};
// x and z of a world position: where it is on the ground's map.
inline Vec2 ground_xz(const Vec3& v) {
    return {v.x, v.z};
}

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    static Quat axis_angle(const Vec3& axis, float degrees);
    static Quat euler(const Vec3& degrees);
    Vec3 to_euler() const;  // degrees, each in [0, 360)

    Quat operator*(const Quat& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    Vec3 rotate(const Vec3& v) const;
    Quat inverse() const { return {-x, -y, -z, w}; }
    Quat normalized() const;
    // True when both describe the same orientation to within `eps` (q and -q are equal).
    bool near(const Quat& o, float eps = 1e-5f) const;
    friend bool operator==(const Quat&, const Quat&) = default;
};

}  // namespace snow
