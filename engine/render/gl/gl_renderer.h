// GlRenderer: draws a World's cameras, meshes, sky, fog, particles and the
// 2D overlay with OpenGL 3.3 core (shaders are also valid GLSL ES 3.00).
// Needs a current context; everything it draws comes from the CPU data of
// RenderWorld, so the same World runs headless without it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/core/result.h"
#include "engine/render/image.h"
#include "engine/scene/system.h"

namespace wyrm {

struct GlRendererDesc {
  bool gles = false;        ///< compile for GLSL ES 3.00 instead of 3.30 core
  bool instancing = true;   ///< one draw per mesh+material group
  /// False once the context is gone; GL objects are then left to die with it
  /// (null: the context outlives the renderer).
  std::shared_ptr<const bool> contextAlive;
  /// A folder where linked programs are kept between launches: the next
  /// launch on the same driver loads them instead of compiling. A program
  /// the driver no longer takes, or a file that is damaged, is compiled
  /// again and replaced; a file that cannot be written is logged as a
  /// warning at the next frame. Empty: every program is compiled.
  std::filesystem::path programCache;
};

struct ProgramCounts {
  int loaded = 0;    ///< taken from the program cache
  int compiled = 0;  ///< compiled from source (and then kept, with a cache)
};

struct RenderStats {
  int drawCalls = 0;
  int objects = 0;
  int triangles = 0;
  int particles = 0;
};

class GlRenderer final : public System {
 public:
  /// Draws after every other hook of the frame.
  static constexpr int kOrder = 10000;

  /// Compiles the UI's program; the GL context must be current. Errors
  /// carry the driver's compile log.
  static Result<std::unique_ptr<GlRenderer>> Create(const GlRendererDesc& desc = {});
  /// Adds the renderer to the World as a service and frame hook.
  static GlRenderer& Attach(World& world, std::unique_ptr<GlRenderer> renderer);
  ~GlRenderer() override;

  int order() const override { return kOrder; }
  void OnRender(World& world) override;

  /// Compiles the scene's programs (meshes, sky, particles, world canvases)
  /// if no frame has yet: the first frame that draws a scene does it
  /// otherwise, and a failure there leaves its views at their clear colour
  /// with the error logged. The same error every call once it failed.
  Status LinkScenePrograms();
  /// Draws one frame of `world` now (OnRender calls this).
  void Render(World& world);
  /// The current framebuffer's pixels (row 0 = top), RGBA.
  Image ReadPixels(int width, int height) const;

  void SetInstancing(bool on);
  const RenderStats& stats() const { return _stats; }
  const ProgramCounts& programs() const;

 private:
  struct Impl;
  explicit GlRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
  RenderStats _stats;
};

}  // namespace wyrm
