// Sprite atlases: named sprites packed into one CPU image, drawn by code at
// load (SpriteAtlasBuilder), and looked up by "atlas/sprite" names from
// scene files through the World's SpriteAtlases service.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/result.h"
#include "engine/render/image.h"
#include "engine/scene/fwd.h"

namespace wyrm {

struct SpriteDef {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  ///< pixels in the atlas, y down
  Vec4 border{0};   ///< 9-slice border in pixels: left, bottom, right, top
  Vec2 uvMin{0};    ///< top-left texel corner, 0..1
  Vec2 uvMax{0};    ///< bottom-right texel corner
};

class SpriteAtlas {
 public:
  SpriteAtlas(std::string name, Image image, std::vector<SpriteDef> sprites)
      : _name(std::move(name)), _image(std::move(image)), _sprites(std::move(sprites)) {}
  const std::string& name() const { return _name; }
  const Image& image() const { return _image; }
  const std::vector<SpriteDef>& sprites() const { return _sprites; }
  /// Index of the sprite, or -1.
  int Find(std::string_view sprite) const;

 private:
  std::string _name;
  Image _image;
  std::vector<SpriteDef> _sprites;
};

/// A sprite as a value: its atlas (kept alive) and index.
struct Sprite {
  std::shared_ptr<const SpriteAtlas> atlas;
  int index = -1;
  explicit operator bool() const { return atlas && index >= 0; }
  const SpriteDef& def() const { return atlas->sprites()[static_cast<size_t>(index)]; }
  bool operator==(const Sprite& o) const { return atlas == o.atlas && index == o.index; }
};

/// Draw each sprite into its own image, then Build packs them.
class SpriteAtlasBuilder {
 public:
  explicit SpriteAtlasBuilder(std::string name) : _name(std::move(name)) {}
  /// A transparent image to draw the sprite into; valid until Build.
  Image& Add(std::string sprite, int width, int height, Vec4 border = Vec4(0));
  /// Packs every sprite with `padding` pixels around each. Errors name the
  /// atlas and the sprite (duplicate or empty names, zero sizes, no room).
  Result<std::shared_ptr<const SpriteAtlas>> Build(int padding = 2, int maxSize = 4096);

 private:
  struct Entry {
    std::string name;
    Image image;
    Vec4 border;
  };
  std::string _name;
  std::vector<std::unique_ptr<Entry>> _entries;
};

/// The World's atlases by name. Generators make an atlas the first time one
/// of its sprites is asked for.
class SpriteAtlases {
 public:
  using Generator = std::function<Result<std::shared_ptr<const SpriteAtlas>>()>;

  static SpriteAtlases& Install(World& world);

  void Add(std::shared_ptr<const SpriteAtlas> atlas);
  void AddGenerator(std::string atlasName, Generator generator);
  /// The atlas, generating it if needed; errors name it.
  Result<std::shared_ptr<const SpriteAtlas>> Get(std::string_view atlasName);
  /// "atlas/sprite"; errors say which part is missing.
  Result<Sprite> Find(std::string_view path);

 private:
  std::vector<std::shared_ptr<const SpriteAtlas>> _atlases;
  std::vector<std::pair<std::string, Generator>> _generators;
};

}  // namespace wyrm
