// Math types and the engine's conventions: left-handed, Y up, +Z forward,
// Euler angles in degrees applied Z, then X, then Y.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace wyrm {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Mat3 = glm::mat3;

/// RGBA colour, components 0..1.
using Color = glm::vec4;

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.f;
inline constexpr float kRad2Deg = 180.f / kPi;

inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kForward{0, 0, 1};

/// Quaternion from Euler degrees, applied Z, then X, then Y.
Quat EulerToQuat(Vec3 degrees);
/// Euler degrees (each in [0, 360)) of a rotation, inverse of EulerToQuat.
Vec3 QuatToEuler(Quat q);
/// Rotation that looks along `forward` with `up` as the up hint.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);

inline bool IsFinite(float v) { return std::isfinite(v); }
inline bool IsFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(Quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
/// Distance-limited step from a to b.
Vec3 MoveTowards(Vec3 a, Vec3 b, float maxDelta);

}  // namespace wyrm
