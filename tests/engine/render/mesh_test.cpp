/*
 * Checks meshes by figures that can be worked out by hand: bounds, area, enclosed volume and the
 * agreement of normals with winding. Shapes are added to a MeshBuilder under its current colour,
 * transform and sub-mesh, and Build turns them into a Mesh. The loops look positions up straight
 * through the index list, so the primitive table asserts Validate before it measures. Later tests
 * cover merged and mirrored parts, blend shapes and the errors Validate gives.
 */
#include "engine/render/mesh.h"

#include <gtest/gtest.h>

#include <functional>

namespace wyrm {
namespace {

// Half the length of the cross product of two edges is a triangle's area. The length drops the
// sign, so winding has no effect here, unlike in SignedVolume.
float TotalArea(const Mesh& m) {
  float a = 0;
  for (size_t t = 0; t < m.indices.size(); t += 3)
    a += glm::length(glm::cross(m.positions[m.indices[t + 1]] - m.positions[m.indices[t]],
                                m.positions[m.indices[t + 2]] - m.positions[m.indices[t]])) * 0.5f;
  return a;
}

struct PrimitiveCase {
  const char* name;
  std::function<void(MeshBuilder&)> add;
  Vec3 size;     // expected bounds size
  float volume;  // expected enclosed volume (0: open surface, not checked)
};

// Enclosed volume by the divergence theorem; only right when every face
// points out, so it doubles as the winding check.
float SignedVolume(const Mesh& m) {
  // A triangle and the origin span a tetrahedron of volume dot(a, cross(b, c)) / 6, negative when
  // the triangle faces the origin. Over a closed mesh the parts outside cancel; a mesh turned
  // inside out gives the negative volume.
  float v = 0;
  for (size_t t = 0; t < m.indices.size(); t += 3)
    v += glm::dot(m.positions[m.indices[t]], glm::cross(m.positions[m.indices[t + 1]], m.positions[m.indices[t + 2]])) / 6.f;
  return v;
}

TEST(MeshBuilder, ClosedPrimitivesFaceOutwardWithTheRightSize) {
  // The profile starts and ends at x = 0, so its first and last segments sweep out the two end
  // discs and the solid is closed.
  const Vec2 vase[] = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}};  // lathe of a closed cylinder
  // The L shape below runs counter-clockwise, so between them the two outlines require AddExtrude
  // to face outward for either order of points.
  const Vec2 square[] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};  // clockwise on purpose
  const Vec2 ell[] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};  // concave
  // The capsule's height of 3 includes its caps: a cylinder of height 2 plus one sphere of radius
  // 0.5. The L shape is 2 x 1 plus 1 x 1, so 3. The placed box is scaled to 2 along z first, then
  // turned 90 degrees about y, which lays the long side along x.
  const PrimitiveCase cases[] = {
      {"box", [](MeshBuilder& b) { b.AddBox({1, 2, 3}); }, {1, 2, 3}, 6.f},
      {"sphere", [](MeshBuilder& b) { b.AddSphere(1.f, 48, 32); }, {2, 2, 2}, 4.f / 3.f * kPi},
      {"capsule", [](MeshBuilder& b) { b.AddCapsule(0.5f, 3.f, 48, 16); }, {1, 3, 1},
       kPi * 0.25f * 2.f + 4.f / 3.f * kPi * 0.125f},
      {"cylinder", [](MeshBuilder& b) { b.AddCylinder(1, 1, 2, 64); }, {2, 2, 2}, kPi * 2.f},
      {"cone", [](MeshBuilder& b) { b.AddCone(1, 3, 64); }, {2, 3, 2}, kPi},
      {"lathe", [&](MeshBuilder& b) { b.AddLathe(vase, 64); }, {1, 1, 1}, kPi * 0.25f},
      {"extrude", [&](MeshBuilder& b) { b.AddExtrude(square, 0.5f); }, {2, 2, 0.5f}, 2.f},
      {"extrude concave", [&](MeshBuilder& b) { b.AddExtrude(ell, 1.f); }, {2, 2, 1}, 3.f},
      {"placed box", [](MeshBuilder& b) { b.SetTransform({5, 0, 0}, {0, 90, 0}, {1, 1, 2}).AddBox({1, 1, 1}); }, {2, 1, 1}, 2.f},
  };
  for (const auto& c : cases) {
    for (Shading shading : {Shading::Smooth, Shading::Flat}) {
      MeshBuilder b;
      c.add(b);
      const Mesh m = b.Build(shading, c.name);
      ASSERT_TRUE(m.Validate().ok()) << c.name << ": " << m.Validate().error();
      const Vec3 size = m.bounds.size();
      // The tolerance is tight enough that round shapes need vertices on the axes. Their side
      // counts, 48 and 64, are multiples of four, so a ring can reach its full width in both x and
      // z.
      EXPECT_NEAR(size.x, c.size.x, 1e-3f) << c.name;
      EXPECT_NEAR(size.y, c.size.y, 1e-3f) << c.name;
      EXPECT_NEAR(size.z, c.size.z, 1e-3f) << c.name;
      // Translation does not change volume, so the placed box works too.
      const Vec3 centre = m.bounds.center();
      Mesh centred = m;
      for (Vec3& p : centred.positions) p -= centre;
      // Flat facets cut inside the true curve, hence the 2% margin. A 64-sided polygon in the unit
      // circle has area 3.137 against 3.142 for pi.
      EXPECT_NEAR(SignedVolume(centred), c.volume, c.volume * 0.02f) << c.name;
      // Each vertex normal agrees with the faces it belongs to.
      for (size_t t = 0; t < m.indices.size(); t += 3) {
        const Vec3 face = glm::cross(m.positions[m.indices[t + 1]] - m.positions[m.indices[t]],
                                     m.positions[m.indices[t + 2]] - m.positions[m.indices[t]]);
        // The face vector is not normalised. A triangle with no area gives 0, which the small
        // negative limit lets through.
        for (int k = 0; k < 3; ++k) EXPECT_GT(glm::dot(face, m.normals[m.indices[t + k]]), -1e-6f) << c.name;
      }
    }
  }
}

TEST(MeshBuilder, FlatShadingGivesEachTriangleItsFaceNormal) {
  MeshBuilder b;
  b.AddSphere(1.f, 8, 6);
  // Both meshes come from one builder, so Build must leave the collected geometry in place.
  const Mesh smooth = b.Build(Shading::Smooth);
  const Mesh flat = b.Build(Shading::Flat);
  // Flat shading shares no vertex between triangles, so there is one vertex per index.
  EXPECT_EQ(flat.vertexCount(), flat.indices.size());
  EXPECT_LT(smooth.vertexCount(), flat.vertexCount());
  EXPECT_NEAR(TotalArea(flat), TotalArea(smooth), 1e-4f);
  for (size_t t = 0; t < flat.indices.size(); t += 3) {
    // Normals are read at t itself, not through indices[t], so this relies on flat vertices being
    // stored in triangle order.
    EXPECT_EQ(flat.normals[t], flat.normals[t + 1]);
    EXPECT_EQ(flat.normals[t], flat.normals[t + 2]);
  }
}

TEST(MeshBuilder, ColoursSubMeshesAndMergedMeshes) {
  MeshBuilder part;
  part.SetColor({1, 0, 0, 1}).AddBox({1, 1, 1});
  const Mesh red = part.Build();

  MeshBuilder b;
  b.SetColor({0, 1, 0, 1}).AddBox({1, 1, 1});
  b.NextSubMesh();
  b.SetTransform({0, 2, 0}).AddMesh(red);
  // A scale of -1 on one axis reverses the winding, so AddMesh has to turn the triangles back.
  // Without recolor the copy would keep its own red, as the one above does.
  b.SetTransform({0, -2, 0}, {}, {-1, 1, 1}).AddMesh(red, /*recolor=*/true);  // mirrored
  const Mesh m = b.Build();
  ASSERT_TRUE(m.Validate().ok());
  ASSERT_EQ(m.subMeshes.size(), 2u);
  // A box has 24 vertices, four for each face, and 36 indices. The green box therefore takes
  // vertices 0 to 23, the first red copy 24 to 47 and the mirrored one 48 to 71, whose indices
  // start at 72.
  EXPECT_EQ(m.subMeshes[0].indexCount, 36u);
  EXPECT_EQ(m.subMeshes[1].indexOffset, 36u);
  EXPECT_EQ(m.subMeshes[1].indexCount, 72u);
  EXPECT_EQ(m.colors[0], (Color32{0, 255, 0, 255}));
  EXPECT_EQ(m.colors[24], (Color32{255, 0, 0, 255}));
  EXPECT_EQ(m.colors[48], (Color32{0, 255, 0, 255}));  // recoloured with the current colour
  // Boxes centred at y = 2 and y = -2 reach half a unit further.
  EXPECT_NEAR(m.bounds.min.y, -2.5f, 1e-5f);
  EXPECT_NEAR(m.bounds.max.y, 2.5f, 1e-5f);
  // The mirrored copy still faces out.
  Mesh mirrored;
  mirrored.positions.assign(m.positions.begin() + 48, m.positions.end());
  // Cuts the last box out as a mesh of its own: its indices are moved down by the 48 vertices left
  // behind.
  for (size_t i = 72; i < m.indices.size(); ++i) mirrored.indices.push_back(m.indices[i] - 48);
  for (Vec3& p : mirrored.positions) p.y += 2.f;
  EXPECT_NEAR(SignedVolume(mirrored), 1.f, 1e-4f);
}

TEST(Mesh, BlendShapeWeightsArePercentagesAndAdd) {
  MeshBuilder b;
  b.AddBox({2, 2, 2});
  Mesh m = b.Build();
  // A blend shape stores an offset for each vertex, not a target position. Using the position
  // itself as offset gives p + p = 2p at weight 100 and 1.5p at 50.
  std::vector<Vec3> swell(m.vertexCount()), lift(m.vertexCount(), Vec3(0, 1, 0));
  for (size_t i = 0; i < swell.size(); ++i) swell[i] = m.positions[i];  // doubles the size at 100
  ASSERT_TRUE(m.AddBlendShape("Swell", swell).ok());
  ASSERT_TRUE(m.AddBlendShape("Lift", lift).ok());
  EXPECT_EQ(m.FindBlendShape("Lift"), 1);
  EXPECT_EQ(m.FindBlendShape("Nope"), -1);
  EXPECT_NEAR(m.bounds.max.x, 2.f, 1e-5f);  // bounds cover the shapes

  struct Case {
    std::vector<float> weights;
    Vec3 expectFirst;
  };
  const Vec3 p0 = m.positions[0];
  // A list shorter than the number of shapes leaves the rest at 0, so {50} moves by Swell alone.
  // With {100, 100} the offsets are summed: twice p0, plus 1 in y.
  const Case cases[] = {
      {{}, p0},
      {{0, 0}, p0},
      {{50}, p0 * 1.5f},
      {{100, 100}, p0 * 2.f + Vec3(0, 1, 0)},
      {{0, 25}, p0 + Vec3(0, 0.25f, 0)},
      {{0, 0, 100}, p0},  // a weight for a shape that does not exist is ignored
  };
  // The same two buffers serve all the cases, so ApplyBlendShapes must overwrite what the previous
  // case left.
  std::vector<Vec3> pos, nrm;
  for (const Case& c : cases) {
    m.ApplyBlendShapes(c.weights, pos, nrm);
    ASSERT_EQ(pos.size(), m.vertexCount());
    EXPECT_NEAR(glm::distance(pos[0], c.expectFirst), 0.f, 1e-5f);
    for (const Vec3& n : nrm) EXPECT_NEAR(glm::length(n), 1.f, 1e-4f);
  }
  // A uniform swell keeps a box's faces facing the same way.
  m.ApplyBlendShapes(std::vector<float>{100}, pos, nrm);
  for (size_t i = 0; i < nrm.size(); ++i) EXPECT_GT(glm::dot(nrm[i], m.normals[i]), 0.99f);

  // Three offsets cannot cover the box's 24 vertices, so the shape is refused.
  EXPECT_FALSE(m.AddBlendShape("Short", std::vector<Vec3>(3)).ok());
}

TEST(Mesh, ValidateNamesTheProblem) {
  MeshBuilder b;
  b.AddBox({1, 1, 1});
  Mesh m = b.Build(Shading::Smooth, "crate");
  ASSERT_TRUE(m.Validate().ok());
  // Three separate breaks: an index beyond the 24 vertices, one normal fewer than there are
  // positions, and a sub-mesh that runs 3 past the 36 indices. The mesh's name must appear in the
  // error for each.
  Mesh badIndex = m;
  badIndex.indices[5] = 999;
  Mesh badNormals = m;
  badNormals.normals.pop_back();
  Mesh badSub = m;
  badSub.subMeshes[0].indexCount += 3;
  for (const Mesh* bad : {&badIndex, &badNormals, &badSub}) {
    Status s = bad->Validate();
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("crate"), std::string::npos) << s.error();
  }
}

}  // namespace
}  // namespace wyrm
