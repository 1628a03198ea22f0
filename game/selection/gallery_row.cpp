/*
 * Fills a row with items and locks made from templates, and slides it by one page. FillGalleryRow
 * clamps the count, then instantiates at the anchors' world poses with the row as parent.
 * ScrollGalleryRow tweens that same row along x.
 */
#include "game/selection/gallery_row.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/tween/tween.h"

namespace wyrm::game {

int FillGalleryRow(Behaviour& row, const GalleryRowDesc& d, int unlocked) {
  const int places = std::min<int>(d.placeCount, static_cast<int>(d.places.size()));
  const int limit = std::min<int>(places, static_cast<int>(d.templates.size()));
  // With 6 places and 4 templates the limit is 4, so an unlocked count of 9 gives 4 and a negative
  // one gives 0.
  const int n = std::clamp(unlocked, 0, limit);
  if (n != unlocked)
    row.log().Once(LogLevel::Warning, fmt::format("gallery:{}", d.what),
                   fmt::format("{}: {} unlocked, but the row holds {} places and {} templates; showing {}", d.what,
                               unlocked, places, d.templates.size(), n));
  World& w = row.world();
  Transform* parent = &row.transform();
  auto place = [&](const std::string& path, int at, float raise) {
    GameObject* anchor = d.places[static_cast<size_t>(at)].get();
    if (!anchor) {
      row.log().Error("{}: place {} is missing; nothing placed there", d.what, at);
      return;
    }
    Vec3 p = anchor->transform().position() + Vec3(0, raise, 0);
    auto made = w.Instantiate(path, p, anchor->transform().rotation(), parent);
    if (!made) row.log().Error("{}: {}", d.what, made.error());
  };
  // Reverses the order: with n = 3, templates 0, 1 and 2 go to places 2, 1 and 0.
  for (int j = 0; j < n; ++j) place(d.templates[static_cast<size_t>(j)], n - 1 - j, d.itemRaise);
  if (!d.lockTemplate.empty())
    for (int i = n; i < places; ++i) place(d.lockTemplate, i, d.lockRaise);
  return n;
}

void ScrollGalleryRow(Behaviour& row, bool& onFirst, bool toSecond, float page) {
  // A request for the page already chosen ends here, so repeated clicks can't push the row a
  // second page the same way.
  if (onFirst != toSecond) return;
  onFirst = !toSecond;
  Transform& t = row.transform();
  Tweens::Of(row.world()).MoveAxis(t, 0, t.position().x + (toSecond ? -page : page), 1.f);
}

}  // namespace wyrm::game
