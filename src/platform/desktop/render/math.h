// The renderer's matrices and view-volume tests. Matrices are column-major, as GL takes them.
//
// A camera looks along its object's local +z with +y up and +x to the right of the picture;
// the view matrix maps that onto GL's eye space (looking down -z). Going through that mirror,
// a triangle whose (b - a) x (c - a) points out of a mesh shows clockwise on screen.
#pragma once

#include <array>
#include <cmath>

#include "platform/core/math.h"

namespace snow::desktop {

struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int col) {
        return m[static_cast<std::size_t>(col) * 4 + static_cast<std::size_t>(row)];
    }
    float at(int row, int col) const {
        return m[static_cast<std::size_t>(col) * 4 + static_cast<std::size_t>(row)];
    }

    Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                float s = 0;
                for (int k = 0; k < 4; ++k)
                    s += at(row, k) * o.at(k, col);
                r.at(row, col) = s;
            }
        return r;
    }

    // Vertical field of view in degrees.
    static Mat4 perspective(float fov_degrees, float width_over_height, float near_clip,
                            float far_clip) {
        const float f = 1.0f / std::tan(fov_degrees * 3.14159265f / 360.0f);
        Mat4 r;
        r.m.fill(0);
        r.at(0, 0) = f / width_over_height;
        r.at(1, 1) = f;
        r.at(2, 2) = (far_clip + near_clip) / (near_clip - far_clip);
        r.at(2, 3) = 2 * far_clip * near_clip / (near_clip - far_clip);
        r.at(3, 2) = -1;
        return r;
    }

    static Mat4 ortho(float left, float right, float bottom, float top, float near_clip,
                      float far_clip) {
        Mat4 r;
        r.at(0, 0) = 2 / (right - left);
        r.at(1, 1) = 2 / (top - bottom);
        r.at(2, 2) = -2 / (far_clip - near_clip);
        r.at(0, 3) = -(right + left) / (right - left);
        r.at(1, 3) = -(top + bottom) / (top - bottom);
        r.at(2, 3) = -(far_clip + near_clip) / (far_clip - near_clip);
        return r;
    }

    Vec3 transform_point(const Vec3& p) const {
        return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
                at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
                at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
    }

    // World to eye space for a camera at `eye` turned by `rotation`.
    static Mat4 view(const Vec3& eye, const Quat& rotation) {
        const Vec3 right = rotation.rotate({1, 0, 0});
        const Vec3 up = rotation.rotate({0, 1, 0});
        const Vec3 forward = rotation.rotate({0, 0, 1});
        Mat4 r;
        const Vec3 rows[3] = {right, up, forward * -1.0f};
        for (int i = 0; i < 3; ++i) {
            r.at(i, 0) = rows[i].x;
            r.at(i, 1) = rows[i].y;
            r.at(i, 2) = rows[i].z;
            r.at(i, 3) = -rows[i].dot(eye);
        }
        return r;
    }
};

// The turn that points an object's +z along `forward` (not zero), keeping +x level.
inline Quat look_along(const Vec3& forward) {
    const float len = forward.length();
    const Vec3 f = forward * (1 / len);
    const float yaw = std::atan2(f.x, f.z) * 180 / 3.14159265f;
    const float pitch = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, f.y))) * 180 / 3.14159265f;
    return Quat::euler({pitch, yaw, 0});
}

// The six planes of a view volume, normals pointing in.
class Frustum {
  public:
    explicit Frustum(const Mat4& clip) {
        auto row = [&](int i) {
            return std::array<float, 4>{clip.at(i, 0), clip.at(i, 1), clip.at(i, 2), clip.at(i, 3)};
        };
        const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
        for (int k = 0; k < 4; ++k) {
            const auto uk = static_cast<std::size_t>(k);
            planes_[0][uk] = r3[uk] + r0[uk];
            planes_[1][uk] = r3[uk] - r0[uk];
            planes_[2][uk] = r3[uk] + r1[uk];
            planes_[3][uk] = r3[uk] - r1[uk];
            planes_[4][uk] = r3[uk] + r2[uk];
            planes_[5][uk] = r3[uk] - r2[uk];
        }
        for (auto& p : planes_) {
            const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            if (len > 0)
                for (float& v : p)
                    v /= len;
        }
    }

    bool sees_sphere(const Vec3& c, float radius) const {
        for (const auto& p : planes_)
            if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
        return true;
    }

    bool sees_box(const Vec3& lo, const Vec3& hi) const {
        for (const auto& p : planes_) {
            // The corner farthest along the plane's normal.
            const float x = p[0] >= 0 ? hi.x : lo.x;
            const float y = p[1] >= 0 ? hi.y : lo.y;
            const float z = p[2] >= 0 ? hi.z : lo.z;
            if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return false;
        }
        return true;
    }

  private:
    std::array<std::array<float, 4>, 6> planes_{};
};

}  // namespace snow::desktop
