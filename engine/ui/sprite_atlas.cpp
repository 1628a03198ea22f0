/*
 * Packs separately drawn images into one square atlas and resolves "atlas/sprite" paths to
 * sprites. The builder checks its entries, finds a size that holds them all, copies the pixels and
 * records each sprite's place and texture coordinates. The service keeps finished atlases beside
 * generators: a path lookup splits the name, takes the stored atlas or runs the matching generator
 * once and stores its result, then searches the atlas by sprite name. Failures travel back as
 * error results.
 */
#include "engine/ui/sprite_atlas.h"

#include <fmt/format.h>
#include <stb/stb_rect_pack.h>

#include <algorithm>

#include "engine/scene/world.h"

namespace wyrm {

int SpriteAtlas::Find(std::string_view sprite) const {
  for (size_t i = 0; i < _sprites.size(); ++i)
    if (_sprites[i].name == sprite) return static_cast<int>(i);
  return -1;
}

Image& SpriteAtlasBuilder::Add(std::string sprite, int width, int height, Vec4 border) {
  // Each entry has its own heap allocation, so the returned image reference stays valid while
  // later Adds grow the vector.
  _entries.push_back(std::make_unique<Entry>(Entry{std::move(sprite), Image(width, height), border}));
  return _entries.back()->image;
}

Result<std::shared_ptr<const SpriteAtlas>> SpriteAtlasBuilder::Build(int padding, int maxSize) {
  if (_entries.empty()) return MakeError(fmt::format("sprite atlas \"{}\": no sprites", _name));
  std::vector<stbrp_rect> rects(_entries.size());
  for (size_t i = 0; i < _entries.size(); ++i) {
    const Entry& e = *_entries[i];
    if (e.name.empty()) return MakeError(fmt::format("sprite atlas \"{}\": sprite {} has no name", _name, i));
    if (e.name.find('/') != std::string::npos)
      return MakeError(fmt::format("sprite atlas \"{}\": sprite \"{}\": names may not contain '/'", _name, e.name));
    for (size_t j = 0; j < i; ++j)
      if (_entries[j]->name == e.name) return MakeError(fmt::format("sprite atlas \"{}\": sprite \"{}\" is added twice", _name, e.name));
    if (e.image.empty()) return MakeError(fmt::format("sprite atlas \"{}\": sprite \"{}\" has no pixels", _name, e.name));
    // The id leads from a packed rectangle back to its entry.
    rects[i].id = static_cast<int>(i);
    // Padding counts on both sides: a 16x16 sprite with padding 2 reserves 20x20.
    rects[i].w = e.image.width() + 2 * padding;
    rects[i].h = e.image.height() + 2 * padding;
  }
  // Grow a square atlas until everything fits (stb's skyline packer).
  int size = 64;
  // Tries 64, 128, 256 and so on, each time with a fresh packer; a maxSize of 100 therefore allows
  // only 64.
  for (;; size *= 2) {
    if (size > maxSize) return MakeError(fmt::format("sprite atlas \"{}\": sprites do not fit in {}x{}", _name, maxSize, maxSize));
    // With as many nodes as the target is wide, stb does not have to round widths up.
    std::vector<stbrp_node> nodes(static_cast<size_t>(size));
    stbrp_context ctx;
    stbrp_init_target(&ctx, size, size, nodes.data(), static_cast<int>(nodes.size()));
    for (auto& r : rects) r.was_packed = 0;
    if (stbrp_pack_rects(&ctx, rects.data(), static_cast<int>(rects.size()))) break;
  }
  Image atlas(size, size);
  std::vector<SpriteDef> defs(_entries.size());
  const float inv = 1.f / static_cast<float>(size);
  for (const stbrp_rect& r : rects) {
    const Entry& e = *_entries[static_cast<size_t>(r.id)];
    int x = r.x + padding, y = r.y + padding;
    atlas.Blit(e.image, x, y);
    // Repeat the sprite's edge into its padding so bilinear sampling at the
    // border does not bleed in the neighbour or transparent black.
    for (int p = 1; p <= padding; ++p) {
      for (int i = 0; i < e.image.width(); ++i) {
        atlas.SetPixel(x + i, y - p, e.image.GetPixel(i, 0));
        atlas.SetPixel(x + i, y + e.image.height() - 1 + p, e.image.GetPixel(i, e.image.height() - 1));
      }
      // The rows run past the sprite by p at both ends, which fills the corners too: for height 4
      // and p = 1, j goes from -1 to 4 and clamps to 0..3.
      for (int j = -p; j < e.image.height() + p; ++j) {
        int sj = std::clamp(j, 0, e.image.height() - 1);
        atlas.SetPixel(x - p, y + j, e.image.GetPixel(0, sj));
        atlas.SetPixel(x + e.image.width() - 1 + p, y + j, e.image.GetPixel(e.image.width() - 1, sj));
      }
    }
    SpriteDef& d = defs[static_cast<size_t>(r.id)];
    d.name = e.name;
    d.x = x;
    d.y = y;
    d.width = e.image.width();
    d.height = e.image.height();
    d.border = e.border;
    // The padding stays outside the coordinates: x = 2 and width 16 in a 64 atlas give 0.03125 to
    // 0.28125.
    d.uvMin = Vec2(static_cast<float>(x), static_cast<float>(y)) * inv;
    d.uvMax = Vec2(static_cast<float>(x + d.width), static_cast<float>(y + d.height)) * inv;
  }
  // Ends the images handed out by Add; an error return above leaves them in place.
  _entries.clear();
  return std::shared_ptr<const SpriteAtlas>(std::make_shared<SpriteAtlas>(_name, std::move(atlas), std::move(defs)));
}

SpriteAtlases& SpriteAtlases::Install(World& world) {
  if (auto* s = world.FindService<SpriteAtlases>()) return *s;
  return world.AddService<SpriteAtlases>(std::make_unique<SpriteAtlases>());
}

void SpriteAtlases::Add(std::shared_ptr<const SpriteAtlas> atlas) {
  // An atlas of the same name is replaced in place. Sprites already handed out still hold the old
  // one through their shared pointer.
  for (auto& a : _atlases)
    if (a->name() == atlas->name()) {
      a = std::move(atlas);
      return;
    }
  _atlases.push_back(std::move(atlas));
}

void SpriteAtlases::AddGenerator(std::string atlasName, Generator generator) {
  _generators.emplace_back(std::move(atlasName), std::move(generator));
}

Result<std::shared_ptr<const SpriteAtlas>> SpriteAtlases::Get(std::string_view name) {
  for (auto& a : _atlases)
    if (a->name() == name) return a;
  for (auto& [n, gen] : _generators) {
    if (n != name) continue;
    auto r = gen();
    if (!r) return MakeError(fmt::format("sprite atlas \"{}\" could not be made: {}", name, r.error()));
    // Stored under the atlas's own name, so a generator has to use the name it was registered with
    // for the next Get to find the result. A failed one is not stored and runs again when asked.
    Add(r.value());
    return r.value();
  }
  return MakeError(fmt::format("no sprite atlas \"{}\"", name));
}

Result<Sprite> SpriteAtlases::Find(std::string_view path) {
  size_t slash = path.find('/');
  // Both parts must be non-empty: "icons", "/star" and "icons/" are refused.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size())
    return MakeError(fmt::format("sprite \"{}\" must be written \"atlas/sprite\"", path));
  auto atlas = Get(path.substr(0, slash));
  if (!atlas) return MakeError(atlas.error());
  std::string_view sprite = path.substr(slash + 1);
  int i = atlas.value()->Find(sprite);
  if (i < 0) return MakeError(fmt::format("sprite atlas \"{}\" has no sprite \"{}\"", path.substr(0, slash), sprite));
  return Sprite{atlas.value(), i};
}

}  // namespace wyrm
