/*
 * Queues text labels during a frame and draws them into the render overlay. Label fills reused
 * entries from the front, and OnInputPoll resets only the count, so a label queued before the poll
 * is lost.
 */
#include "engine/ui/gui.h"

#include "engine/render/font.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"

namespace wyrm {

Gui& Gui::Of(World& world) {
  if (Gui* g = world.FindService<Gui>()) return *g;
  Gui& g = world.AddService(std::make_unique<Gui>());
  world.AddSystem(g);
  return g;
}

void Gui::Label(const Rect2D& rect, std::string_view text, const GuiStyle& style) {
  if (_count == _labels.size()) _labels.emplace_back();
  LabelEntry& e = _labels[_count++];
  e.rect = rect;
  e.text.assign(text);
  e.style = style;
}

void Gui::OnInputPoll(World&) { _count = 0; }

void Gui::OnRender(World& world) {
  RenderWorld* rw = RenderWorld::Find(world);
  if (!rw || _count == 0) return;
  const Screen& screen = rw->screen();
  // With dpi 2 and a height of 1000, a label at y 10 and 20 high gets its bottom edge at 1000 - 60
  // = 940.
  const float dpi = screen.dpiScale > 0 ? screen.dpiScale : 1.f;
  UIFonts& fonts = UIFonts::Install(world);
  for (const LabelEntry& e : labels()) {
    auto font = fonts.Get(world, e.style.bold ? "bold" : "regular");
    if (!font) {
      // Logged once, not every frame; the remaining labels are not drawn.
      world.log().Once(LogLevel::Error, "Gui.font", "Gui: " + font.error());
      return;
    }
    // Points from the top-left to drawable pixels from the bottom-left.
    Rect2D box{e.rect.x * dpi, screen.height - (e.rect.y + e.rect.height) * dpi, e.rect.width * dpi,
               e.rect.height * dpi};
    TextStyle ts;
    ts.size = e.style.fontSize * dpi;
    ts.color = Color32::From(e.style.textColor);
    font.value()->Draw(rw->overlay(), e.text, box, ts);
  }
}

}  // namespace wyrm
