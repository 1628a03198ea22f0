// Where the game window goes on the desktop: the default size fitted to the
// display it opens on, and whether a remembered window still fits one of the
// connected displays. Pure rules on rectangles in the window system's
// coordinates, so they are tested without a display.
#pragma once

#include <optional>
#include <span>

namespace wyrm {

struct WindowRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(const WindowRect& r) const {
    return r.x >= x && r.y >= y && r.x + r.width <= x + width && r.y + r.height <= y + height;
  }
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct DisplayArea {
  WindowRect bounds;
  WindowRect usable;  ///< less task bars and docks
};

/// Share of the usable height the default window takes.
inline constexpr float kWindowHeightShare = 0.9f;
/// The game is portrait 9:16.
inline constexpr int kWindowAspectW = 9, kWindowAspectH = 16;
/// No window edge shrinks below this (window coordinates).
inline constexpr int kWindowMinEdge = 160;

/// The default window: 9:16 at 90 % of the usable height, narrowed to fit
/// the usable width, never larger than the usable area; centred on it.
WindowRect FitWindow(const WindowRect& usable);

/// `size` (width and height only) centred on `usable`, shrunk to fit it.
WindowRect CentreIn(const WindowRect& usable, int width, int height);

/// The window to open given a remembered windowed rectangle: used as it is
/// when it lies wholly in a connected display's usable area; kept in size
/// but centred on `home` when only its size still fits there; otherwise
/// nothing (the caller fits a fresh window).
std::optional<WindowRect> RestoreWindow(const WindowRect& remembered, std::span<const DisplayArea> displays,
                                        const DisplayArea& home);

}  // namespace wyrm
