// The game's shaders by name. A shader here is the description the CPU side
// needs (name, blending, queue, property defaults); the GL programs behind
// them live in the renderer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/hash.h"
#include "engine/core/math.h"

namespace wyrm {

/// Property ids are hashed names, computed once (often as static constants).
using PropertyId = uint32_t;
constexpr PropertyId PropertyToId(std::string_view name) { return HashName(name); }

namespace props {
inline constexpr PropertyId kColor = PropertyToId("_Color");
inline constexpr PropertyId kMainTex = PropertyToId("_MainTex");
inline constexpr PropertyId kUseOutline = PropertyToId("_UseOutline");
inline constexpr PropertyId kOutlineWidth = PropertyToId("_OutlineWidth");
inline constexpr PropertyId kOutlineColor = PropertyToId("_OutlineColor");
inline constexpr PropertyId kRimColor = PropertyToId("_RimColor");
inline constexpr PropertyId kRimPower = PropertyToId("_RimPower");
inline constexpr PropertyId kUseSpecular = PropertyToId("_UseSpecular");
inline constexpr PropertyId kRampType = PropertyToId("_RampType");
inline constexpr PropertyId kEdge = PropertyToId("_Edge");
inline constexpr PropertyId kEdgeColor = PropertyToId("_EdgeColor");
inline constexpr PropertyId kEmission = PropertyToId("_EmissionColor");
inline constexpr PropertyId kZenithColor = PropertyToId("_ZenithColor");
inline constexpr PropertyId kHorizonColor = PropertyToId("_HorizonColor");
inline constexpr PropertyId kGroundColor = PropertyToId("_GroundColor");
inline constexpr PropertyId kSunColor = PropertyToId("_SunColor");
inline constexpr PropertyId kSunDirection = PropertyToId("_SunDirection");
inline constexpr PropertyId kSunSize = PropertyToId("_SunSize");
}  // namespace props

/// Which GL program draws the shader.
enum class ShaderProgram { Lit, Dissolve, Ice, Stone, Unlit, Particles, UI, Sky };
enum class BlendMode { Opaque, Alpha, Additive };

struct ShaderFloatDefault {
  PropertyId id;
  float value;
};
struct ShaderColorDefault {
  PropertyId id;
  Color value;
};

struct Shader {
  std::string_view name;
  ShaderProgram program;
  BlendMode blend;
  /// Draw order: opaque 2000, sky 1000 (drawn behind), transparent 3000.
  int queue;
  std::span<const ShaderFloatDefault> floats;
  std::span<const ShaderColorDefault> colors;

  float DefaultFloat(PropertyId id, float fallback = 0.f) const;
  Color DefaultColor(PropertyId id, Color fallback = Color(1)) const;
};

/// Built-in shader by exact name ("Lit", "Lit Outline", "Dissolve", "Ice",
/// "Stone", "Unlit", "Particles", "Particles Additive", "UI", "Sky"); null
/// when there is none.
const Shader* FindShader(std::string_view name);
/// The shader every new material starts with ("Lit").
const Shader& DefaultShader();
std::span<const Shader> AllShaders();

}  // namespace wyrm
