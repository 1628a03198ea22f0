/*
 * Draws a world's frame with OpenGL and owns the GL objects this takes. Create links the UI
 * program and sets up the fixed vertex arrays; scene programs link later, through an optional disk
 * cache. Each Render builds a queue from the RenderWorld, uploads the shared instance and particle
 * data, draws view by view, puts the 2D overlay on top and then frees GPU copies that went unused.
 * Those mesh and texture copies live in maps in Impl, stamped with the frame of their last use.
 * The GL context must be current.
 */
#include "engine/render/gl/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/read_file.h"
#include "engine/core/replace_file.h"
#include "engine/render/camera.h"
#include "engine/render/gl/shaders.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_system.h"
#include "engine/render/render_queue.h"
#include "engine/render/render_world.h"
#include "engine/scene/world.h"

namespace wyrm {

namespace {

// Layout of the mesh vertex buffer, 60 bytes per vertex. FillVertices writes the fields and Upload
// describes them to GL by offsetof, so a new or resized field needs a change in both.
struct MeshVertex {
  float position[3];
  float normal[3];
  uint8_t color[4];
  // Averaged over vertices that share a place, so a hull pushed out along it does not split open
  // at hard edges.
  float outlineNormal[3];
  float uv[2];
  float rest[3];  // where the vertex sits on its own part: surface patterns stay on a moving limb
};


// On success the caller owns the shader and must delete it; on failure it is deleted here and the
// driver's log, cut to 4095 characters, goes into the error.
Result<GLuint> Compile(GLenum type, const std::string& src, const char* what) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    return MakeError(std::string("shader '") + what + "' did not compile: " + log);
  }
  return s;
}

// Linked programs kept on disk between launches, one file each: a tag, the
// key of the driver and sources it was made from, the driver's format and
// its bytes.
struct ProgramCache {
  static constexpr char kTag[8] = {'w', 'y', 'r', 'm', 'g', 'l', 'p', '1'};
  std::filesystem::path dir;  // empty: off
  uint64_t driver = 0;        // the driver's strings: another driver compiles afresh
  ProgramCounts counts;
  std::string problem;  // the first file not written, until a frame logs it

  // "World UI" becomes world_ui.glprogram. Names that differ only in case or punctuation would
  // share a file, so program names must stay distinct after this folding.
  std::filesystem::path FileFor(const char* what) const {
    std::string name = what;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    return dir / (name + ".glprogram");
  }

  // The program, or 0 when the file is missing, damaged, from other
  // sources or refused by the driver.
  GLuint Load(const char* what, uint64_t key) const {
    auto read = ReadFile(FileFor(what));
    if (!read) return 0;
    const std::string& bytes = read.value();
    // The header is 8 + 8 + 4 = 20 bytes, and a file must be longer than that to hold any program
    // at all.
    constexpr size_t kHeader = sizeof kTag + sizeof(uint64_t) + sizeof(uint32_t);
    if (bytes.size() <= kHeader || std::memcmp(bytes.data(), kTag, sizeof kTag) != 0) return 0;
    uint64_t stored = 0;
    uint32_t format = 0;
    std::memcpy(&stored, bytes.data() + sizeof kTag, sizeof stored);
    std::memcpy(&format, bytes.data() + sizeof kTag + sizeof stored, sizeof format);
    // A changed source or driver gives another key. The old file is left alone here; Link compiles
    // and Save then replaces it.
    if (stored != key) return 0;
    GLuint p = glCreateProgram();
    glProgramBinary(p, format, bytes.data() + kHeader, static_cast<GLsizei>(bytes.size() - kHeader));
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(p);
      return 0;
    }
    return p;
  }

  // Runs after a successful link. Failing to write is not an error for the caller: it is noted in
  // problem, which Render logs once and clears.
  void Save(const char* what, uint64_t key, GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;  // the driver keeps no binary of it
    std::string bytes(static_cast<size_t>(length), '\0');
    GLenum format = 0;
    glGetProgramBinary(program, length, &length, &format, bytes.data());
    const auto format32 = static_cast<uint32_t>(format);
    std::string file(kTag, sizeof kTag);
    file.append(reinterpret_cast<const char*>(&key), sizeof key);
    file.append(reinterpret_cast<const char*>(&format32), sizeof format32);
    file.append(bytes.data(), static_cast<size_t>(length));
    // Renamed into place whole: a launch never reads half a file.
    if (!ReplaceFile(FileFor(what), file) && problem.empty())
      problem = "cannot keep the program '" + std::string(what) + "' in " + dir.string();
  }
};

// Gives a linked program that the caller owns, from the cache if the key matches, otherwise
// compiled from source and then saved. The key hashes the driver, the prefix and both shader
// texts, so editing any of them misses the old file. `what` appears in errors and picks the cache
// file.
Result<GLuint> Link(ProgramCache& cache, const std::string& prefix, const char* vs, std::initializer_list<const char*> fs,
                    const char* what) {
  std::string fsrc = prefix;
  for (const char* part : fs) fsrc += part;
  Hasher64 key;
  key.Pod(cache.driver);
  key.Text(prefix);
  key.Text(vs);
  key.Text(fsrc);
  if (!cache.dir.empty())
    if (GLuint p = cache.Load(what, key.value)) {
      ++cache.counts.loaded;
      return p;
    }
  auto v = Compile(GL_VERTEX_SHADER, prefix + vs, what);
  if (!v) return MakeError(v.error());
  auto f = Compile(GL_FRAGMENT_SHADER, fsrc, what);
  if (!f) {
    glDeleteShader(*v);
    return MakeError(f.error());
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, *v);
  glAttachShader(p, *f);
  // The hint takes effect at the next link, so it must come before glLinkProgram.
  if (!cache.dir.empty()) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(p);
  glDeleteShader(*v);
  glDeleteShader(*f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    glDeleteProgram(p);
    return MakeError(std::string("program '") + what + "' did not link: " + log);
  }
  ++cache.counts.compiled;
  if (!cache.dir.empty()) cache.Save(what, key.value, p);
  return p;
}

/// Uniform locations of a mesh program, looked up once after linking.
struct MeshProgram {
  GLuint id = 0;
  GLint viewProj, cameraPos, outline, color, rimColor, rimPower, useSpecular, rampType, emission, lightDir, lightColor,
      fillColor, ambient, fogColor, fog, mainTex, hasTex, edge, edgeColor, outlineColor;
  // Call after id is set to a linked program; until then the locations hold no value. A name the
  // program does not use gives -1, which glUniform calls ignore, so programs with different
  // uniforms can share SetFrameUniforms.
  void Locate() {
    auto u = [&](const char* n) { return glGetUniformLocation(id, n); };
    viewProj = u("uViewProj");
    cameraPos = u("uCameraPos");
    outline = u("uOutline");
    color = u("uColor");
    rimColor = u("uRimColor");
    rimPower = u("uRimPower");
    useSpecular = u("uUseSpecular");
    rampType = u("uRampType");
    emission = u("uEmission");
    lightDir = u("uLightDir");
    lightColor = u("uLightColor");
    fillColor = u("uFillColor");
    ambient = u("uAmbient");
    fogColor = u("uFogColor");
    fog = u("uFog");
    mainTex = u("uMainTex");
    hasTex = u("uHasTex");
    edge = u("uEdge");
    edgeColor = u("uEdgeColor");
    outlineColor = u("uOutlineColor");
  }
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  int64_t lastFrame = 0;
  uint32_t blendVersion = ~0u;
  std::vector<uint32_t> weld;  ///< kept for entries refilled as they deform
};

struct GpuTexture {
  GLuint id = 0;
  uint32_t version = 0;
  int64_t lastFrame = 0;
};


void Uniform(GLint loc, const Color& c) { glUniform4f(loc, c.r, c.g, c.b, c.a); }
void Uniform(GLint loc, const Vec3& v) { glUniform3f(loc, v.x, v.y, v.z); }

}  // namespace

// The GL state behind GlRenderer. Program names start at 0 and stay so until linked, which lets
// the destructor clean up after a Create or LinkScene that stopped halfway.
struct GlRenderer::Impl {
  GlRendererDesc desc;
  MeshProgram lit, dissolve, ice, stone, unlit, outline;
  GLuint skyProgram = 0, particleProgram = 0, uiProgram = 0, worldUiProgram = 0;
  GLint worldUiViewProj = -1, worldUiTex = -1;
  GLuint worldUiVao = 0, worldUiVbo = 0, worldUiIbo = 0;
  GLint skyInvVP, skyCam, skyZenith, skyHorizon, skyGround, skySunColor, skySunDir, skySunSize;
  GLint ptViewProj, ptColor, ptCam, ptFogColor, ptFog, ptAdditive;
  GLint uiScreen, uiTex;
  GLuint skyVao = 0, skyVbo = 0;
  GLuint particleVao = 0, particleVbo = 0;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  GLuint instanceVbo = 0;
  GLuint whiteTex = 0;
  std::unordered_map<uint64_t, GpuMesh> meshes;       // by mesh id
  std::unordered_map<MeshRenderer*, GpuMesh> blended;  // per renderer, re-filled when weights change
  std::unordered_map<uint64_t, GpuTexture> textures;   // by image id
  int64_t frame = 0;
  // The UI program links at creation; the rest when a frame first draws a
  // scene, or when the app asks after its first frame (a launch shows its
  // loading screen without waiting for them).
  std::string prefix;
  ProgramCache cache;
  // Set at the first attempt, successful or not, so a failing link is not repeated every frame;
  // sceneStatus keeps the outcome.
  bool sceneLinked = false;
  Status sceneStatus;

  RenderQueue queue;
  std::vector<MeshVertex> vertexScratch;  // kept to avoid allocating every upload
  std::vector<Vec3> weldSum;

  ~Impl() {
    // When the flag says the context is gone, GL must not be called, so deletion is skipped. A
    // null flag pointer counts as alive.
    if (desc.contextAlive && !*desc.contextAlive) return;
    for (auto& [k, m] : meshes) Free(m);
    for (auto& [k, m] : blended) Free(m);
    for (auto& [k, t] : textures) glDeleteTextures(1, &t.id);
    for (GLuint p : {lit.id, dissolve.id, ice.id, stone.id, unlit.id, outline.id, skyProgram, particleProgram, uiProgram, worldUiProgram})
      if (p) glDeleteProgram(p);
    GLuint vaos[] = {skyVao, particleVao, uiVao, worldUiVao};
    glDeleteVertexArrays(static_cast<GLsizei>(std::size(vaos)), vaos);
    GLuint bufs[] = {skyVbo, particleVbo, uiVbo, uiIbo, instanceVbo, worldUiVbo, worldUiIbo};
    glDeleteBuffers(static_cast<GLsizei>(std::size(bufs)), bufs);
    glDeleteTextures(1, &whiteTex);
  }

  // Stops at the first failure; programs linked before it keep their names and are freed by the
  // destructor. Later calls return the stored status.
  Status LinkScene() {
    if (sceneLinked) return sceneStatus;
    sceneLinked = true;
    auto Fail = [&](std::string e) { return sceneStatus = MakeError(std::move(e)); };
    struct P {
      MeshProgram* p;
      const char* frag;
      const char* name;
    };
    for (P p : {P{&lit, gl::kLitFragment, "Lit"}, P{&dissolve, gl::kDissolveFragment, "Dissolve"},
                P{&ice, gl::kIceFragment, "Ice"}, P{&stone, gl::kStoneFragment, "Stone"},
                P{&unlit, gl::kUnlitFragment, "Unlit"}}) {
      auto r = Link(cache, prefix, gl::kMeshVertex, {gl::kLightingCommon, p.frag}, p.name);
      if (!r) return Fail(r.error());
      p.p->id = *r;
      p.p->Locate();
    }
    auto o = Link(cache, prefix, gl::kMeshVertex, {gl::kOutlineFragment}, "Outline");
    if (!o) return Fail(o.error());
    outline.id = *o;
    outline.Locate();

    auto sky = Link(cache, prefix, gl::kSkyVertex, {gl::kSkyFragment}, "Sky");
    if (!sky) return Fail(sky.error());
    skyProgram = *sky;
    auto su = [&](const char* n) { return glGetUniformLocation(skyProgram, n); };
    skyInvVP = su("uInvViewProj");
    skyCam = su("uCameraPos");
    skyZenith = su("uZenith");
    skyHorizon = su("uHorizon");
    skyGround = su("uGround");
    skySunColor = su("uSunColor");
    skySunDir = su("uSunDir");
    skySunSize = su("uSunSize");

    auto pt = Link(cache, prefix, gl::kParticleVertex, {gl::kParticleFragment}, "Particles");
    if (!pt) return Fail(pt.error());
    particleProgram = *pt;
    auto pu = [&](const char* n) { return glGetUniformLocation(particleProgram, n); };
    ptViewProj = pu("uViewProj");
    ptColor = pu("uColor");
    ptCam = pu("uCameraPos");
    ptFogColor = pu("uFogColor");
    ptFog = pu("uFog");
    ptAdditive = pu("uAdditive");

    // World canvases: the particles' world-space vertices, the UI's texturing.
    auto wui = Link(cache, prefix, gl::kParticleVertex, {gl::kUiFragment}, "World UI");
    if (!wui) return Fail(wui.error());
    worldUiProgram = *wui;
    worldUiViewProj = glGetUniformLocation(worldUiProgram, "uViewProj");
    worldUiTex = glGetUniformLocation(worldUiProgram, "uTex");
    return sceneStatus;
  }

  static void Free(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }

  // Which vertices share a place on the mesh (the same spot on the same
  // bone): their normals are averaged into the outline normal. Worked out
  // once per upload entry from the rest pose, so a body re-skinned every
  // frame refills its buffer without rebuilding a map.
  static void WeldGroups(const Mesh& mesh, std::vector<uint32_t>& out) {
    std::unordered_map<uint64_t, uint32_t> ids;
    ids.reserve(mesh.vertexCount());
    // Rounds to thousandths and keeps 20 bits: 1.2344 becomes 1234, and -0.001 becomes 0xFFFFF.
    // Positions that round alike count as one place.
    auto q = [](float v) { return static_cast<uint64_t>(static_cast<int64_t>(std::lround(v * 1000.f)) & 0xFFFFF); };
    out.resize(mesh.vertexCount());
    for (size_t i = 0; i < mesh.vertexCount(); ++i) {
      const Vec3 p = mesh.positions[i];
      const uint64_t bone = mesh.boneIndices.empty() ? 0 : static_cast<uint64_t>(mesh.boneIndices[i] + 1) & 0xF;
      const uint64_t key = q(p.x) | (q(p.y) << 20) | (q(p.z) << 40) | (bone << 60);
      // Groups are numbered 0, 1, 2 in order of first appearance, so a number is always below the
      // vertex count and can index weldSum.
      out[i] = ids.try_emplace(key, static_cast<uint32_t>(ids.size())).first->second;
    }
  }

  // Builds the vertices in vertexScratch, which the caller must upload before the next call
  // overwrites it. pos and nrm may hold a blended pose; they follow the mesh's vertex order, and
  // nrm must be at least as long as pos.
  void FillVertices(const Mesh& mesh, const std::vector<Vec3>& pos, const std::vector<Vec3>& nrm,
                    std::vector<uint32_t>& weld) {
    // Groups depend on the rest pose alone, so an entry that kept its weld skips this on refills;
    // an empty one is filled here.
    if (weld.size() != pos.size()) WeldGroups(mesh, weld);
    weldSum.assign(pos.size(), Vec3(0));
    for (size_t i = 0; i < pos.size(); ++i) weldSum[weld[i]] += nrm[i];
    vertexScratch.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
      MeshVertex& v = vertexScratch[i];
      std::memcpy(v.position, &pos[i], sizeof v.position);
      std::memcpy(v.normal, &nrm[i], sizeof v.normal);
      const Color32 c = i < mesh.colors.size() ? mesh.colors[i] : Color32{255, 255, 255, 255};
      v.color[0] = c.r, v.color[1] = c.g, v.color[2] = c.b, v.color[3] = c.a;
      Vec3 on = weldSum[weld[i]];
      const float l = glm::length(on);
      // Opposite normals, as on two sides of a thin sheet, can sum to zero; dividing by that
      // length would give NaN, so the vertex's own normal is used.
      on = l > 1e-9f ? on / l : nrm[i];
      std::memcpy(v.outlineNormal, &on, sizeof v.outlineNormal);
      const Vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vec2(0);
      v.uv[0] = uv.x, v.uv[1] = uv.y;
      // A skinned vertex is stored in its bone's space; each bone is shifted
      // apart so limbs built alike do not wear the same pattern.
      const int bone = i < mesh.boneIndices.size() ? mesh.boneIndices[i] : -1;
      // Taken from the rest positions, not pos, so patterns do not slide when the shape blends.
      // Bone -1 adds nothing, bone 0 adds (1.7, 2.9, 4.3), bone 1 twice that.
      const Vec3 rest = (i < mesh.positions.size() ? mesh.positions[i] : pos[i]) + float(bone + 1) * Vec3(1.7f, 2.9f, 4.3f);
      std::memcpy(v.rest, &rest, sizeof v.rest);
    }
  }

  // Makes a vertex array with its vertex and index buffers; the caller must Free them. dynamic
  // keeps the weld groups for later refills. Attribute locations 0..4 and 9 come from the vertex,
  // and 5..8 are the four columns of the model matrix.
  GpuMesh Upload(const Mesh& mesh, const std::vector<Vec3>& pos, const std::vector<Vec3>& nrm, bool dynamic) {
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    FillVertices(mesh, pos, nrm, g.weld);
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    if (!dynamic) std::vector<uint32_t>().swap(g.weld);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, vertexScratch.size() * sizeof(MeshVertex), vertexScratch.data(),
                 dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    // The vertex array records this binding, so draws need only bind the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.size() * sizeof(uint32_t), mesh.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(MeshVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, (void*)offsetof(MeshVertex, color));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, outlineNormal));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, uv));
    glEnableVertexAttribArray(9);
    glVertexAttribPointer(9, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(MeshVertex, rest));
    // An attribute pointer captures the buffer bound at the time, hence the switch. The divisor of
    // 1 steps one matrix per instance instead of per vertex. Render turns these locations on or
    // off for each draw.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    for (int i = 0; i < 4; ++i) {
      glVertexAttribPointer(5 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4), (void*)(sizeof(Vec4) * i));
      glVertexAttribDivisor(5 + i, 1);
    }
    glBindVertexArray(0);
    return g;
  }

  // Finds or uploads the GPU copy and stamps it with this frame. The pointer survives later
  // insertions, since unordered_map does not move its elements, and ends when Evict erases the
  // entry.
  GpuMesh* MeshFor(const DrawItem& it) {
    // Blended shapes are kept per renderer because two renderers can show one mesh with different
    // weights.
    if (it.blended) {
      const std::vector<Vec3>* p = nullptr;
      const std::vector<Vec3>* n = nullptr;
      it.renderer->BlendedVertices(p, n);
      auto found = blended.find(it.renderer);
      if (found == blended.end()) {
        found = blended.emplace(it.renderer, Upload(*it.mesh, *p, *n, true)).first;
        found->second.blendVersion = it.renderer->blendVersion();
      } else if (found->second.blendVersion != it.renderer->blendVersion()) {
        // Vertex data is refilled only when the version changes. The buffer name stays the same,
        // so the attribute pointers and the index buffer set by Upload still hold.
        FillVertices(*it.mesh, *p, *n, found->second.weld);
        glBindBuffer(GL_ARRAY_BUFFER, found->second.vbo);
        glBufferData(GL_ARRAY_BUFFER, vertexScratch.size() * sizeof(MeshVertex), vertexScratch.data(), GL_DYNAMIC_DRAW);
        found->second.blendVersion = it.renderer->blendVersion();
      }
      found->second.lastFrame = frame;
      return &found->second;
    }
    auto found = meshes.find(it.mesh->id());
    // Plain meshes upload once per id; no version is compared, so a mesh changed under the same id
    // keeps its old copy until eviction.
    if (found == meshes.end()) found = meshes.emplace(it.mesh->id(), Upload(*it.mesh, it.mesh->positions, it.mesh->normals, false)).first;
    found->second.lastFrame = frame;
    return &found->second;
  }

  // Returns a texture name for the image, uploading the pixels when its version changed. It binds
  // on the active unit, so callers select the unit first. The white texture comes back unbound, so
  // they also bind the result themselves.
  GLuint TextureFor(const Image* img) {
    if (!img || img->empty()) return whiteTex;
    GpuTexture& t = textures[img->id()];
    if (!t.id) {
      glGenTextures(1, &t.id);
      t.version = img->version() + 1;  // force the first upload
    }
    glBindTexture(GL_TEXTURE_2D, t.id);
    if (t.version != img->version()) {
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img->width(), img->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, img->data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      t.version = img->version();
    }
    t.lastFrame = frame;
    return t.id;
  }

  void Evict() {
    // Meshes and images that went unused for a few seconds are released;
    // ids are never reused, so a freed entry is never mistaken for a new one.
    constexpr int64_t kKeep = 240;
    // An entry last used in frame 10 survives frame 250, where the difference is 240, and goes in
    // frame 251. Frames with hidden views count too, so a long loading screen empties the mesh
    // map.
    for (auto it = meshes.begin(); it != meshes.end();)
      if (frame - it->second.lastFrame > kKeep) Free(it->second), it = meshes.erase(it);
      else ++it;
    for (auto it = blended.begin(); it != blended.end();)
      if (frame - it->second.lastFrame > 2) Free(it->second), it = blended.erase(it);
      else ++it;
    for (auto it = textures.begin(); it != textures.end();)
      if (frame - it->second.lastFrame > kKeep) glDeleteTextures(1, &it->second.id), it = textures.erase(it);
      else ++it;
  }

  // Returns a reference to the member itself, since Render compares addresses to see whether the
  // program changed. Values without their own case fall back to Lit.
  MeshProgram& ProgramFor(const Shader& s) {
    switch (s.program) {
      case ShaderProgram::Dissolve: return dissolve;
      case ShaderProgram::Ice: return ice;
      case ShaderProgram::Stone: return stone;
      case ShaderProgram::Unlit: return unlit;
      default: return lit;
    }
  }

  // Makes p the current program and sets what is constant for one view; the material setters
  // afterwards depend on that glUseProgram. lightDirection must not be zero, as normalize would
  // divide by its length.
  void SetFrameUniforms(MeshProgram& p, const Mat4& vp, const Vec3& cam, const RenderSettings& rs) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(vp));
    Uniform(p.cameraPos, cam);
    Uniform(p.lightDir, glm::normalize(rs.lightDirection));
    Uniform(p.lightColor, rs.lightColor);
    Uniform(p.fillColor, rs.fillColor);
    Uniform(p.ambient, rs.ambientColor);
    Uniform(p.fogColor, rs.fogColor);
    glUniform3f(p.fog, rs.fogStart, rs.fogEnd, rs.fog ? 1.f : 0.f);
    glUniform1i(p.mainTex, 0);
    // 0 for ordinary passes; the outline pass overwrites it with the material's width right after.
    glUniform1f(p.outline, 0.f);
  }

  // Needs SetFrameUniforms on the same program first. Uniform values persist in the program, so
  // every property is written each time, or one material's value would leak into the next.
  void SetMaterialUniforms(MeshProgram& p, const Material& m) {
    Uniform(p.color, m.color());
    Uniform(p.rimColor, m.GetColor(props::kRimColor));
    glUniform1f(p.rimPower, std::max(0.1f, m.GetFloat(props::kRimPower)));
    glUniform1f(p.useSpecular, m.GetFloat(props::kUseSpecular));
    glUniform1f(p.rampType, m.GetFloat(props::kRampType));
    Uniform(p.emission, m.GetColor(props::kEmission));
    glUniform1f(p.edge, m.GetFloat(props::kEdge));
    Uniform(p.edgeColor, m.GetColor(props::kEdgeColor));
    const auto& tex = m.GetTexture(props::kMainTex);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, TextureFor(tex.get()));
    glUniform1f(p.hasTex, tex ? 1.f : 0.f);
  }
};


// Checks the version, decides on the program cache, links the UI program and creates buffers that
// Render fills later. An early return destroys impl, which frees what was made so far.
Result<std::unique_ptr<GlRenderer>> GlRenderer::Create(const GlRendererDesc& desc) {
  if (!epoxy_is_desktop_gl() && !desc.gles) return MakeError("the current context is GLES: create the renderer with gles = true");
  const int version = epoxy_gl_version();
  if (version < (desc.gles ? 30 : 33))
    return MakeError("OpenGL " + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                     " is too old: the renderer needs 3.3 core (or GLES 3.0)");
  auto impl = std::make_unique<Impl>();
  impl->desc = desc;
  // #version has to come before any other shader code, so Link puts this prefix in front of both
  // sources.
  impl->prefix = desc.gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
  const std::string& prefix = impl->prefix;
  glGenBuffers(1, &impl->instanceVbo);

  // Only a driver that can hand its programs back gets a cache.
  GLint binaryFormats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &binaryFormats);
  // Program binaries are core in GLES 3.0 and OpenGL 4.1; other desktop versions need the
  // extension. With dir left empty, Link neither reads nor writes files.
  if (!desc.programCache.empty() && binaryFormats > 0 &&
      (desc.gles || version >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary"))) {
    impl->cache.dir = desc.programCache;
    Hasher64 driver;
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
      const auto* text = reinterpret_cast<const char*>(glGetString(name));
      driver.Text(text ? text : "");
    }
    impl->cache.driver = driver.value;
  }
  auto ui = Link(impl->cache, prefix, gl::kUiVertex, {gl::kUiFragment}, "UI");
  if (!ui) return MakeError(ui.error());
  impl->uiProgram = *ui;
  impl->uiScreen = glGetUniformLocation(impl->uiProgram, "uScreen");
  impl->uiTex = glGetUniformLocation(impl->uiProgram, "uTex");

  // Sky: one triangle covering the screen.
  const float tri[] = {-1, -1, 3, -1, -1, 3};
  glGenVertexArrays(1, &impl->skyVao);
  glGenBuffers(1, &impl->skyVbo);
  glBindVertexArray(impl->skyVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->skyVbo);
  // The corners (-1,-1), (3,-1) and (-1,3) put the long edge through (1,1), so the -1..1 square is
  // covered without a diagonal seam.
  glBufferData(GL_ARRAY_BUFFER, sizeof tri, tri, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

  // The particle, UI and world UI buffers get no data here. The pointers refer to the buffer name,
  // so they stay right when Render calls glBufferData on it.
  glGenVertexArrays(1, &impl->particleVao);
  glGenBuffers(1, &impl->particleVbo);
  glBindVertexArray(impl->particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->particleVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), (void*)offsetof(ParticleVertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), (void*)offsetof(ParticleVertex, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ParticleVertex), (void*)offsetof(ParticleVertex, color));

  glGenVertexArrays(1, &impl->uiVao);
  glGenBuffers(1, &impl->uiVbo);
  glGenBuffers(1, &impl->uiIbo);
  glBindVertexArray(impl->uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->uiVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->uiIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex2D), (void*)offsetof(Vertex2D, color));

  glGenVertexArrays(1, &impl->worldUiVao);
  glGenBuffers(1, &impl->worldUiVbo);
  glGenBuffers(1, &impl->worldUiIbo);
  glBindVertexArray(impl->worldUiVao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->worldUiVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->worldUiIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3D), (void*)offsetof(Vertex3D, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex3D), (void*)offsetof(Vertex3D, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex3D), (void*)offsetof(Vertex3D, color));
  glBindVertexArray(0);

  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &impl->whiteTex);
  glBindTexture(GL_TEXTURE_2D, impl->whiteTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter wants mipmaps, and a texture without them would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // Catches an error from the calls above, or one already pending in the context when Create
  // began.
  if (GLenum err = glGetError(); err != GL_NO_ERROR)
    return MakeError("GL error " + std::to_string(err) + " while creating the renderer");
  return std::unique_ptr<GlRenderer>(new GlRenderer(std::move(impl)));
}

GlRenderer::GlRenderer(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
GlRenderer::~GlRenderer() = default;

GlRenderer& GlRenderer::Attach(World& world, std::unique_ptr<GlRenderer> r) {
  RenderWorld::Install(world);
  GlRenderer& ref = world.AddService(std::move(r));
  world.AddSystem(ref);
  return ref;
}

void GlRenderer::SetInstancing(bool on) { _impl->desc.instancing = on; }

const ProgramCounts& GlRenderer::programs() const { return _impl->cache.counts; }

void GlRenderer::OnRender(World& world) { Render(world); }

// Lets the app choose when to pay for linking; a later Render finds sceneLinked set and goes
// straight on.
Status GlRenderer::LinkScenePrograms() { return _impl->LinkScene(); }

// Draws one whole frame into the bound framebuffer. Within a view the order is sky or clear,
// opaque, outlines, transparent surfaces, particles, then world canvases; the last three blend
// over colour already there, so they cannot move forward.
void GlRenderer::Render(World& world) {
  Impl& m = *_impl;
  if (!m.cache.problem.empty()) {
    world.log().Warn("renderer: {}; the next launch compiles it again", m.cache.problem);
    m.cache.problem.clear();
  }
  ++m.frame;
  _stats = {};
  RenderWorld& rw = RenderWorld::Install(world);
  // The queue must know the mode: without instancing the draw code uses only a run's first item,
  // so it relies on runs of one.
  m.queue.SetInstancing(m.desc.instancing);
  m.queue.Build(rw);
  const Screen screen = rw.screen();
  const RenderSettings& rs = rw.settings();
  glViewport(0, 0, screen.width, screen.height);
  // glClear obeys the scissor box and the depth mask, so both are opened before it.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(rs.fogColor.r, rs.fogColor.g, rs.fogColor.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // A screen the 2D overlay covers with an opaque rectangle (a loading
  // panel) shows none of the views: they are not drawn, and a launch whose
  // first frames are such a screen does not wait for the scene's programs.
  const DrawList2D& ui = rw.overlay();
  // Only pixel centres need covering: a screen 1920 pixels wide gives 0.5 to 1919.5.
  const Rect2D pixelCentres{0.5f, 0.5f, screen.width - 1.f, screen.height - 1.f};
  const bool viewsHidden = ui.Hides(pixelCentres);

  // Every view's instance matrices and particle quads go up once.
  const std::vector<Mat4>& instances = m.queue.instances();
  glBindBuffer(GL_ARRAY_BUFFER, m.instanceVbo);
  if (!viewsHidden) glBufferData(GL_ARRAY_BUFFER, instances.size() * sizeof(Mat4), instances.data(), GL_STREAM_DRAW);
  const std::vector<ParticleVertex>& particleVerts = m.queue.particleVertices();
  if (!particleVerts.empty() && !viewsHidden) {
    glBindBuffer(GL_ARRAY_BUFFER, m.particleVbo);
    glBufferData(GL_ARRAY_BUFFER, particleVerts.size() * sizeof(ParticleVertex), particleVerts.data(), GL_STREAM_DRAW);
  }

  for (const CameraView& view : m.queue.views()) {
    if (viewsHidden) break;
    // A view with only a clear colour does not need the scene programs and so does not trigger
    // linking.
    const bool drawsScene = view.sky || !view.opaqueRuns.empty() || !view.transparentRuns.empty() ||
                            !view.particles.empty() || !rw.worldOverlay().empty();
    if (drawsScene && !m.sceneLinked) {
      if (Status s = m.LinkScene(); !s) world.log().Error("renderer: {}; scenes show their clear colour", s.error());
    }
    if (drawsScene && !m.sceneStatus) {
      // Without its programs a view shows its clear colour; the UI still draws.
      glViewport(view.x, view.y, view.width, view.height);
      glClearColor(view.clear.r, view.clear.g, view.clear.b, 1.f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      continue;
    }
    glViewport(view.x, view.y, view.width, view.height);
    // glViewport does not limit glClear; the scissor box keeps this view's clear inside its own
    // rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(view.x, view.y, view.width, view.height);
    const Mat4& vp = view.viewProjection;
    const Vec3 camPos = view.projection.position;

    // Sky (or a flat clear), behind everything.
    if (const Material* sky = view.sky) {
      // The sky triangle covers the whole view, so clearing colour would be wasted. With the depth
      // test off nothing is written to depth either, so the cleared value remains for the scene.
      glClear(GL_DEPTH_BUFFER_BIT);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glUseProgram(m.skyProgram);
      const Mat4 inv = glm::inverse(vp);
      glUniformMatrix4fv(m.skyInvVP, 1, GL_FALSE, glm::value_ptr(inv));
      Uniform(m.skyCam, camPos);
      Uniform(m.skyZenith, sky->GetColor(props::kZenithColor));
      Uniform(m.skyHorizon, sky->GetColor(props::kHorizonColor));
      Uniform(m.skyGround, sky->GetColor(props::kGroundColor));
      Uniform(m.skySunColor, sky->GetColor(props::kSunColor));
      Uniform(m.skySunDir, Vec3(sky->GetColor(props::kSunDirection)));
      glUniform1f(m.skySunSize, sky->GetFloat(props::kSunSize));
      glBindVertexArray(m.skyVao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++_stats.drawCalls;
    } else {
      glClearColor(view.clear.r, view.clear.g, view.clear.b, 1.f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Set again for each view, since the sky and the particles turn some of this off.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);  // the builder's faces: cross(b - a, c - a) points out, which is clockwise on screen

    // Draws runs in order and sends uniforms only when the program or material differs from the
    // previous run. A run is drawn with the mesh part and material of its first item, so
    // everything in it must share them.
    auto drawRuns = [&](const std::vector<DrawItem>& items, const std::vector<DrawRun>& runs, bool outlinePass) {
      MeshProgram* current = nullptr;
      const Material* currentMat = nullptr;
      for (const DrawRun& run : runs) {
        const DrawItem& it = items[run.first];
        MeshProgram& prog = outlinePass ? m.outline : m.ProgramFor(it.material->shader());
        if (&prog != current) {
          m.SetFrameUniforms(prog, vp, camPos, rs);
          current = &prog;
          // Uniforms belong to a program, so after a switch even the same material has to be sent
          // again.
          currentMat = nullptr;
        }
        if (it.material != currentMat) {
          if (outlinePass) {
            Uniform(prog.outlineColor, it.material->GetColor(props::kOutlineColor));
            glUniform1f(prog.outline, std::max(0.f, it.material->GetFloat(props::kOutlineWidth)));
          } else {
            m.SetMaterialUniforms(prog, *it.material);
          }
          currentMat = it.material;
        }
        // Comes before the bind because a first upload leaves vertex array 0 bound.
        GpuMesh* g = m.MeshFor(it);
        glBindVertexArray(g->vao);
        if (m.desc.instancing) {
          glBindBuffer(GL_ARRAY_BUFFER, m.instanceVbo);
          for (int c = 0; c < 4; ++c) {
            glEnableVertexAttribArray(5 + c);
            // GL 3.3 draws have no base instance, so the pointers are moved to the run's first
            // matrix: instanceBase 10 and column 2 give byte 10 * 64 + 32 = 672.
            glVertexAttribPointer(5 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                                  (void*)(run.instanceBase * sizeof(Mat4) + sizeof(Vec4) * c));
          }
          glDrawElementsInstanced(GL_TRIANGLES, it.indexCount, GL_UNSIGNED_INT, (void*)(it.indexOffset * sizeof(uint32_t)),
                                  static_cast<GLsizei>(run.count));
        } else {
          for (int c = 0; c < 4; ++c) {
            // With the array off, the shader gets one constant value per draw, here a column of
            // the model matrix. The enable flags stay in the vertex array, so each path sets them
            // itself in case instancing was switched.
            glDisableVertexAttribArray(5 + c);
            glVertexAttrib4fv(5 + c, glm::value_ptr(it.model[c]));
          }
          glDrawElements(GL_TRIANGLES, it.indexCount, GL_UNSIGNED_INT, (void*)(it.indexOffset * sizeof(uint32_t)));
        }
        ++_stats.drawCalls;
        // 36 indices drawn for a run of 10 count as 12 * 10 = 120 triangles.
        _stats.triangles += static_cast<int>(it.indexCount / 3 * run.count);
      }
    };

    glDisable(GL_BLEND);
    drawRuns(view.opaque, view.opaqueRuns, false);
    // Outlines: the back faces of a slightly grown hull.
    glCullFace(GL_FRONT);
    // Outline runs index the same opaque items. With depth testing on, the hull shows only where
    // it sticks out past the bodies drawn before it.
    drawRuns(view.opaque, view.outlineRuns, true);
    glCullFace(GL_BACK);
    // Transparent surfaces back to front, without depth writes.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces still test depth against the opaque scene but leave none of their own,
    // so one does not cut away another.
    glDepthMask(GL_FALSE);
    drawRuns(view.transparent, view.transparentRuns, false);  // only neighbours in depth order batch

    // Particles: the queue's camera-facing quads.
    if (!view.particles.empty()) {
      glDisable(GL_CULL_FACE);
      glUseProgram(m.particleProgram);
      glUniformMatrix4fv(m.ptViewProj, 1, GL_FALSE, glm::value_ptr(vp));
      Uniform(m.ptCam, camPos);
      Uniform(m.ptFogColor, rs.fogColor);
      glUniform3f(m.ptFog, rs.fogStart, rs.fogEnd, rs.fog ? 1.f : 0.f);
      glBindVertexArray(m.particleVao);
      for (const ParticleRun& p : view.particles) {
        // Additive adds the source to the full destination; otherwise the destination is dimmed by
        // the source alpha. The blend function and uAdditive are set for every run, since
        // neighbours may differ.
        const bool additive = p.material->shader().blend == BlendMode::Additive;
        glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glUniform1f(m.ptAdditive, additive ? 1.f : 0.f);
        Uniform(m.ptColor, p.material->color());
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(p.firstVertex), static_cast<GLsizei>(p.vertexCount));
        ++_stats.drawCalls;
        _stats.particles += p.particles;
      }
    }

    // World canvases, after everything they may stand behind.
    if (const DrawList3D& wl = rw.worldOverlay(); !wl.empty()) {
      // Alpha uses factor ONE so that coverage accumulates: alpha 0.5 over an opaque pixel gives
      // 0.5 + 0.5 = 1, where SRC_ALPHA would leave 0.75.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glUseProgram(m.worldUiProgram);
      glUniformMatrix4fv(m.worldUiViewProj, 1, GL_FALSE, glm::value_ptr(vp));
      glUniform1i(m.worldUiTex, 0);
      glBindVertexArray(m.worldUiVao);
      glBindBuffer(GL_ARRAY_BUFFER, m.worldUiVbo);
      glBufferData(GL_ARRAY_BUFFER, wl.vertices().size() * sizeof(Vertex3D), wl.vertices().data(), GL_STREAM_DRAW);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.worldUiIbo);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, wl.indices().size() * sizeof(uint32_t), wl.indices().data(), GL_STREAM_DRAW);
      glActiveTexture(GL_TEXTURE0);
      for (const DrawCommand3D& c : wl.commands()) {
        glBindTexture(GL_TEXTURE_2D, m.TextureFor(c.texture));
        glDrawElements(GL_TRIANGLES, c.indexCount, GL_UNSIGNED_INT, (void*)(c.indexOffset * sizeof(uint32_t)));
        ++_stats.drawCalls;
      }
    }
    // Writes must be on again before the next view, or its glClear would leave the old depth.
    glDepthMask(GL_TRUE);
  }
  _stats.objects = m.queue.stats().objects;

  // The 2D overlay, over every camera.
  glViewport(0, 0, screen.width, screen.height);
  glDisable(GL_SCISSOR_TEST);
  if (!ui.empty()) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(m.uiProgram);
    glUniform2f(m.uiScreen, static_cast<float>(screen.width), static_cast<float>(screen.height));
    glUniform1i(m.uiTex, 0);
    glBindVertexArray(m.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    glBufferData(GL_ARRAY_BUFFER, ui.vertices().size() * sizeof(Vertex2D), ui.vertices().data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.uiIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, ui.indices().size() * sizeof(uint32_t), ui.indices().data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    for (const DrawCommand2D& c : ui.commands()) {
      if (c.indexCount == 0) continue;
      if (c.clipped) {
        // clipRect is taken as framebuffer pixels counted from the bottom-left corner, as
        // glScissor does, and brought to whole numbers.
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<int>(std::floor(c.clipRect.x)), static_cast<int>(std::floor(c.clipRect.y)),
                  static_cast<int>(std::ceil(c.clipRect.width)), static_cast<int>(std::ceil(c.clipRect.height)));
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      glBindTexture(GL_TEXTURE_2D, m.TextureFor(c.texture));
      glDrawElements(GL_TRIANGLES, c.indexCount, GL_UNSIGNED_INT, (void*)(c.indexOffset * sizeof(uint32_t)));
      ++_stats.drawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
  }
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  // Comes last, when this frame's uses are all stamped and no pointer from MeshFor is still held.
  m.Evict();
}

// Reads from the lower-left corner of the framebuffer bound for reading, so call it after Render.
// A size that makes an empty image returns before any GL call.
Image GlRenderer::ReadPixels(int width, int height) const {
  Image img(width, height);
  if (img.empty()) return img;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // GL's first row is the bottom one; images start at the top.
  auto& px = img.mutablePixels();
  // Row y goes to height - 1 - y: with height 3, GL's row 0 lands in row 2. The copy relies on
  // Color32 being four bytes in r, g, b, a order.
  for (int y = 0; y < height; ++y)
    std::memcpy(&px[static_cast<size_t>(height - 1 - y) * width], &rows[static_cast<size_t>(y) * width * 4], static_cast<size_t>(width) * 4);
  for (Color32& p : px) p.a = 255;  // the framebuffer's alpha is meaningless for a picture
  img.MarkChanged();
  return img;
}

}  // namespace wyrm
