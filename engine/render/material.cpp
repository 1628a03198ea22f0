/*
 * Keeps a material's own property values in short lists searched by id, and builds materials from
 * JSON text. A float or colour read tries the material's list first and then the shader's default;
 * a texture read falls back to null. A set overwrites the entry with that id or appends one, so an
 * id appears once per list, and raises the version that caches compare. FromJson finds the shader
 * first, then feeds the fields through these same setters.
 */
#include "engine/render/material.h"

#include <nlohmann/json.hpp>

#include <atomic>

namespace wyrm {

float Material::GetFloat(PropertyId id) const {
  for (const auto& f : _floats)
    if (f.id == id) return f.value;
  return _shader->DefaultFloat(id);
}

bool Material::HasFloat(PropertyId id) const {
  for (const auto& f : _floats)
    if (f.id == id) return true;
  // A float the shader declares counts as present even when this material has not set it.
  for (const auto& f : _shader->floats)
    if (f.id == id) return true;
  return false;
}

Material::Id::Id() {
  // Relaxed order is enough: callers need distinct numbers, not ordering of other memory.
  static std::atomic<uint64_t> next{1};
  value = next.fetch_add(1, std::memory_order_relaxed);
}

// _id is left out of the list, so its default constructor draws a fresh number. Members are copied
// by hand here, so a new field must be added too.
Material::Material(const Material& other) : _name(other._name), _shader(other._shader), _version(other._version) {
  constexpr size_t kRoom = 8;
  // Reserving before the assignment keeps the spare room, since assigning into a large enough
  // vector reuses its storage. With 3 floats the capacity is at least 11, so 8 new ones fit
  // without allocating.
  _floats.reserve(other._floats.size() + kRoom);
  _floats = other._floats;
  _colors.reserve(other._colors.size() + kRoom);
  _colors = other._colors;
  _textures = other._textures;
}

void Material::SetFloat(PropertyId id, float value) {
  ++_version;
  for (auto& f : _floats)
    if (f.id == id) {
      f.value = value;
      return;
    }
  _floats.push_back({id, value});
}

Color Material::GetColor(PropertyId id) const {
  for (const auto& c : _colors)
    if (c.id == id) return c.value;
  return _shader->DefaultColor(id);
}

void Material::SetColor(PropertyId id, const Color& value) {
  ++_version;
  for (auto& c : _colors)
    if (c.id == id) {
      c.value = value;
      return;
    }
  _colors.push_back({id, value});
}

const std::shared_ptr<const Image>& Material::GetTexture(PropertyId id) const {
  // The function returns a reference, so the empty result needs storage that outlives the call.
  static const std::shared_ptr<const Image> kNone;
  for (const auto& t : _textures)
    if (t.id == id) return t.image;
  return kNone;
}

void Material::SetTexture(PropertyId id, std::shared_ptr<const Image> image) {
  ++_version;
  for (auto& t : _textures)
    if (t.id == id) {
      t.image = std::move(image);
      return;
    }
  _textures.push_back({id, std::move(image)});
}

namespace {
Result<Color> ReadColor(const nlohmann::json& j, const std::string& where) {
  if (!j.is_array() || (j.size() != 3 && j.size() != 4))
    return MakeError(where + ": expected a colour [r, g, b] or [r, g, b, a] with components 0..1");
  Color c(1);
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return MakeError(where + ": colour component " + std::to_string(i) + " is not a number");
    c[static_cast<int>(i)] = j[i].get<float>();
  }
  return c;
}
}  // namespace

Result<Material> Material::FromJson(std::string_view text, const std::string& source) {
  // The false turns exceptions off: malformed text comes back as a discarded value, tested next.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return MakeError(source + ": not a JSON object");
  const std::string shaderName = j.value("shader", std::string("Lit"));
  const Shader* shader = FindShader(shaderName);
  if (!shader) return MakeError(source + ": field 'shader': unknown shader '" + shaderName + "'");
  Material m(*shader, j.value("name", source));
  // Keys come in sorted order, not file order, so "colors" follows "color" and a "_Color" entry
  // there wins.
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    if (key == "shader" || key == "name") continue;
    if (key == "color") {
      auto c = ReadColor(*it, source + ": field 'color'");
      if (!c) return MakeError(c.error());
      m.SetColor(*c);
    } else if (key == "floats") {
      if (!it->is_object()) return MakeError(source + ": field 'floats' must be an object of name: number");
      for (auto f = it->begin(); f != it->end(); ++f) {
        if (!f->is_number()) return MakeError(source + ": field 'floats." + f.key() + "' is not a number");
        m.SetFloat(PropertyToId(f.key()), f->get<float>());
      }
    } else if (key == "colors") {
      if (!it->is_object()) return MakeError(source + ": field 'colors' must be an object of name: colour");
      for (auto c = it->begin(); c != it->end(); ++c) {
        auto col = ReadColor(*c, source + ": field 'colors." + c.key() + "'");
        if (!col) return MakeError(col.error());
        m.SetColor(PropertyToId(c.key()), *col);
      }
    } else {
      return MakeError(source + ": unknown field '" + key + "' (expected shader, name, color, floats, colors)");
    }
  }
  return m;
}

}  // namespace wyrm
