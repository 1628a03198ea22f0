/*
 * Keeps the built-in shaders in one constant table and answers lookups against it. Each row of
 * kShaders joins a program, a blend mode and a queue number with two spans over the default arrays
 * above it, so a Shader owns nothing and rows can share an array. FindShader hands out a pointer
 * into the table, and DefaultFloat and DefaultColor then scan that row's spans for a property id.
 * The data is constexpr with static lifetime, so pointers and spans stay valid for the whole run
 * and nothing has to be set up first.
 */
#include "engine/render/shader.h"

namespace wyrm {

namespace {
using namespace props;

// Warm rim, dark toon outline: the look every character shares.
constexpr ShaderFloatDefault kLitFloats[] = {
    {kUseOutline, 0.f}, {kOutlineWidth, 0.02f}, {kRimPower, 3.f}, {kUseSpecular, 0.f}, {kRampType, 1.f}};
// Differs from kLitFloats only in kUseOutline. The "Stone Outline" row uses this array too, so an
// edit here changes both outlined shaders.
constexpr ShaderFloatDefault kLitOutlineFloats[] = {
    {kUseOutline, 1.f}, {kOutlineWidth, 0.02f}, {kRimPower, 3.f}, {kUseSpecular, 0.f}, {kRampType, 1.f}};
constexpr ShaderColorDefault kLitColors[] = {{kColor, Color(1)},
                                             {kOutlineColor, Color(0.12f, 0.08f, 0.10f, 1)},
                                             {kRimColor, Color(1.f, 0.85f, 0.6f, 0.6f)},
                                             {kEmission, Color(0, 0, 0, 1)}};
// kEdge has to be listed: left out, it would read as DefaultFloat's usual fallback of 0 instead of
// -1.
constexpr ShaderFloatDefault kDissolveFloats[] = {{kEdge, -1.f}, {kRimPower, 3.f}};
// Every lit program adds "_EmissionColor": each lists it as black, or an
// unset one would read as the white fallback and wash the surface out.
constexpr ShaderColorDefault kDissolveColors[] = {{kColor, Color(1)},
                                                  {kEdgeColor, Color(0.55f, 1.f, 0.2f, 1)},
                                                  {kRimColor, Color(1.f, 0.85f, 0.6f, 0.6f)},
                                                  {kEmission, Color(0, 0, 0, 1)}};
constexpr ShaderColorDefault kIceColors[] = {{kColor, Color(0.75f, 0.9f, 1.f, 0.75f)},
                                             {kRimColor, Color(0.9f, 1.f, 1.f, 1.f)},
                                             {kEmission, Color(0, 0, 0, 1)}};
constexpr ShaderFloatDefault kIceFloats[] = {{kRimPower, 1.5f}};
constexpr ShaderColorDefault kStoneColors[] = {{kColor, Color(0.55f, 0.55f, 0.53f, 1)},
                                               {kRimColor, Color(0.9f, 0.9f, 0.85f, 0.3f)},
                                               {kEmission, Color(0, 0, 0, 1)},
                                               {kOutlineColor, Color(0.12f, 0.08f, 0.10f, 1)}};
constexpr ShaderFloatDefault kStoneFloats[] = {{kRimPower, 3.f}, {kUseOutline, 0.f}, {kOutlineWidth, 0.02f}};
constexpr ShaderColorDefault kPlainColors[] = {{kColor, Color(1)}};
// The direction is stored as a Color to fit the colour defaults, with w at 0. Its length is about
// 1.005 (0.16 + 0.36 + 0.49 = 1.01, then the root), so it is close to unit length but not exactly
// normalised.
constexpr ShaderColorDefault kSkyColors[] = {{kZenithColor, Color(0.25f, 0.5f, 0.9f, 1)},
                                             {kHorizonColor, Color(0.8f, 0.9f, 1.f, 1)},
                                             {kGroundColor, Color(0.45f, 0.5f, 0.45f, 1)},
                                             {kSunColor, Color(1.f, 0.95f, 0.8f, 1)},
                                             {kSunDirection, Color(-0.4f, 0.6f, 0.7f, 0)}};
constexpr ShaderFloatDefault kSkyFloats[] = {{kSunSize, 0.04f}};

// "Lit" must stay in row 0, which DefaultShader returns by index. Rows with {} have no float
// defaults, so each float lookup on them gives the caller's fallback.
constexpr Shader kShaders[] = {
    {"Lit", ShaderProgram::Lit, BlendMode::Opaque, 2000, kLitFloats, kLitColors},
    {"Lit Outline", ShaderProgram::Lit, BlendMode::Opaque, 2000, kLitOutlineFloats, kLitColors},
    {"Dissolve", ShaderProgram::Dissolve, BlendMode::Opaque, 2000, kDissolveFloats, kDissolveColors},
    {"Ice", ShaderProgram::Ice, BlendMode::Alpha, 3000, kIceFloats, kIceColors},
    {"Stone", ShaderProgram::Stone, BlendMode::Opaque, 2000, kStoneFloats, kStoneColors},
    {"Stone Outline", ShaderProgram::Stone, BlendMode::Opaque, 2000, kLitOutlineFloats, kStoneColors},
    {"Unlit", ShaderProgram::Unlit, BlendMode::Opaque, 2000, {}, kPlainColors},
    {"Unlit Transparent", ShaderProgram::Unlit, BlendMode::Alpha, 3000, {}, kPlainColors},
    {"Particles", ShaderProgram::Particles, BlendMode::Alpha, 3000, {}, kPlainColors},
    {"Particles Additive", ShaderProgram::Particles, BlendMode::Additive, 3000, {}, kPlainColors},
    {"UI", ShaderProgram::UI, BlendMode::Alpha, 4000, {}, kPlainColors},
    {"Sky", ShaderProgram::Sky, BlendMode::Opaque, 1000, kSkyFloats, kSkyColors},
};
}  // namespace

// Asking "Ice" for kRimPower gives 1.5; asking it for kOutlineWidth, which it doesn't list, gives
// the fallback.
float Shader::DefaultFloat(PropertyId id, float fallback) const {
  for (const auto& f : floats)
    if (f.id == id) return f.value;
  return fallback;
}

Color Shader::DefaultColor(PropertyId id, Color fallback) const {
  for (const auto& c : colors)
    if (c.id == id) return c.value;
  return fallback;
}

// The match is case-sensitive, so "lit" finds nothing. The result points into the static table and
// must not be deleted.
const Shader* FindShader(std::string_view name) {
  for (const Shader& s : kShaders)
    if (s.name == name) return &s;
  return nullptr;
}

const Shader& DefaultShader() { return kShaders[0]; }
std::span<const Shader> AllShaders() { return kShaders; }

}  // namespace wyrm
