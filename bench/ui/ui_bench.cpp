// UI ray cast through 200 elements (nested, some radial fills), against a
// bare loop of point-in-rectangle tests over the same rectangles.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/ratio_main.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace wyrm {
namespace {

// Each benchmark function builds its own copy before timing. The construction has no random part,
// so both sides work on the same layout.
struct Ui {
  World world;
  UISystem* ui = nullptr;
  std::vector<Vec4> rects;  // screen min/max of every element, for the bare loop
  Ui() {
    world.log().SetEcho(false);
    ui = &UISystem::Install(world);
    GameObject& canvas = world.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<GraphicRaycaster>();
    // 20 panels of 9 children each (200 graphics), laid out in a grid.
    for (int p = 0; p < 20; ++p) {
      GameObject& panel = world.CreateObject("Panel", &canvas.transform());
      auto* prt = panel.AddComponent<RectTransform>();
      // Four columns and five rows: panel 13 is column 1, row 3, at (-140, 340). Steps of 260 by
      // 380 leave 20 units between panels.
      prt->anchoredPosition = Vec2(-400 + (p % 4) * 260, -800 + (p / 4) * 380);
      prt->sizeDelta = Vec2(240, 360);
      panel.AddComponent<UIImage>();
      for (int c = 0; c < 9; ++c) {
        GameObject& item = world.CreateObject("Item", &panel.transform());
        auto* rt = item.AddComponent<RectTransform>();
        // Three by three within the panel: child 5 is column 2, row 1, at (80, 0).
        rt->anchoredPosition = Vec2(-80 + (c % 3) * 80, -120 + (c / 3) * 120);
        rt->sizeDelta = Vec2(70, 110);
        auto* img = item.AddComponent<UIImage>();
        // Children 1, 3, 5 and 7 become partial fills, 80 of the 200 graphics.
        if (c % 2) {
          img->type = ImageType::Filled;
          img->fillAmount = 0.6f;
        }
      }
    }
    world.Step(1.f / 60.f);
    // The corners read below are only meaningful once the layout has run.
    ui->Layout(world);
    std::vector<RectTransform*> all;
    world.FindObjectsOfType(all);
    for (RectTransform* rt : all) {
      Vec2 c[4];
      rt->GetScreenCorners(c);
      // Corners 0 and 2 are opposite, so x, y hold the minimum and z, w the maximum. This works
      // because no element is rotated.
      rects.push_back(Vec4(c[0], c[2]));
    }
  }
};

void BM_RaycastAll(benchmark::State& state) {
  Ui u;
  ScratchVector<RaycastResult> hits;
  hits.reserve(16);
  int i = 0;
  for (auto _ : state) {
    // Spreads the points over a 1080 by 1920 area without random numbers: i = 30 gives (30, 1590).
    // The bare loop must use the same formula to test the same points.
    Vec2 p(static_cast<float>((i * 37) % 1080), static_cast<float>((i * 53) % 1920));
    ++i;
    hits.clear();
    u.ui->RaycastAll(p, hits);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_RaycastAll);

void BM_BarePointInRects(benchmark::State& state) {
  Ui u;
  std::vector<int> hits;
  hits.reserve(16);
  int i = 0;
  for (auto _ : state) {
    Vec2 p(static_cast<float>((i * 37) % 1080), static_cast<float>((i * 53) % 1920));
    ++i;
    hits.clear();
    // Visits the last element first and does not stop at a hit, since all hits are wanted. Testing
    // before the decrement keeps the unsigned index from wrapping below 0.
    for (size_t k = u.rects.size(); k-- > 0;) {
      const Vec4& r = u.rects[k];
      if (p.x >= r.x && p.y >= r.y && p.x <= r.z && p.y <= r.w) hits.push_back(static_cast<int>(k));
    }
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_BarePointInRects);

}  // namespace
}  // namespace wyrm

WYRM_BENCH_MAIN("point-in-rectangle tests over the same elements",
                {{"BM_RaycastAll", "BM_BarePointInRects", "200 elements"}});
