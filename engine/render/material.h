// Material: a shader plus named float, colour and texture properties (ids
// hashed once). Assets are shared and read-only; renderers make their own
// copies on first write (see MeshRenderer::materials()).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/render/image.h"
#include "engine/render/shader.h"

namespace wyrm {

class Material {
 public:
  Material() : _shader(&DefaultShader()) {}
  explicit Material(const Shader& shader, std::string name = {}) : _name(std::move(name)), _shader(&shader) {}
  /// A new material with the same shader and values ("new Material(other)").
  /// A copy is as a rule one object's own, changed mid-level (a death's
  /// tint): it keeps room for a few more values, so that sets no heap.
  Material(const Material& other);
  Material& operator=(const Material& other) = default;

  const std::string& name() const { return _name; }
  /// Identity only, in the order materials are made (a copy is a new one):
  /// what draws sort by, so a picture never hangs on heap addresses.
  uint64_t id() const { return _id.value; }
  void SetName(std::string name) { _name = std::move(name); }
  const Shader& shader() const { return *_shader; }
  void SetShader(const Shader& shader) {
    _shader = &shader;
    ++_version;
  }

  /// Main colour ("_Color").
  Color color() const { return GetColor(props::kColor); }
  void SetColor(const Color& c) { SetColor(props::kColor, c); }

  /// Values not set on the material read as the shader's default.
  float GetFloat(PropertyId id) const;
  void SetFloat(PropertyId id, float value);
  Color GetColor(PropertyId id) const;
  void SetColor(PropertyId id, const Color& value);
  bool HasFloat(PropertyId id) const;
  /// Null when the slot is empty.
  const std::shared_ptr<const Image>& GetTexture(PropertyId id) const;
  void SetTexture(PropertyId id, std::shared_ptr<const Image> image);

  // By name, for tools and tests; game code keeps ids.
  float GetFloat(std::string_view name) const { return GetFloat(PropertyToId(name)); }
  void SetFloat(std::string_view name, float v) { SetFloat(PropertyToId(name), v); }

  /// Changes on every write (GPU uniform caches).
  uint32_t version() const { return _version; }

  /// Reads {"shader": "Lit Outline", "color": [r,g,b,a], "floats": {"_Edge": 0},
  /// "colors": {"_RimColor": [..]}}. Textures are drawn in code and set with
  /// SetTexture, so files carry none. Errors name `source` and the field.
  static Result<Material> FromJson(std::string_view jsonText, const std::string& source);

 private:
  struct FloatProp {
    PropertyId id;
    float value;
  };
  struct ColorProp {
    PropertyId id;
    Color value;
  };
  struct TextureProp {
    PropertyId id;
    std::shared_ptr<const Image> image;
  };
  // A copy gets an id of its own; assigning keeps this one's.
  struct Id {
    uint64_t value;
    Id();
    Id(const Id&) : Id() {}
    Id& operator=(const Id&) { return *this; }
  };
  Id _id;
  std::string _name;
  const Shader* _shader;
  std::vector<FloatProp> _floats;
  std::vector<ColorProp> _colors;
  std::vector<TextureProp> _textures;
  uint32_t _version = 0;
};

}  // namespace wyrm
