/*
 * Checks the cutting of hidden faces from a mesh, the choice of a view cone for an eye and the
 * move of the eye into model space. With n subsets in the whole mesh, the cut one holds a block of
 * n subsets per cone, so cone c starts at subset c * n. Generated spheres go through the cut, an
 * eye picks its block through lodViewCone, and the triangles facing that eye are counted in both
 * meshes. Other tests cover meshes that must not be cut and eyes that get no cone.
 */
#include "render/lod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace kestrane {
namespace {

constexpr double kPi = 3.14159265358979;

// A sphere of latitude-longitude quads, cut along one meridian as texture seams are: the first
// and last columns have their own corners at equal positions. Poles are single points per
// column. Triangles alternate between two subsets.
MeshData sphere(float radius, bool outwardWinding, int slices = 12, int stacks = 8) {
  MeshData m;
  for (int i = 0; i <= stacks; ++i)
    for (int j = 0; j <= slices; ++j) {
      // The modulo gives the last column the same phi, 0, as the first, so the seam's positions
      // match exactly while u still runs from 0 to 1.
      const double theta = kPi * i / stacks, phi = 2 * kPi * (j % slices) / slices;
      const float x = float(radius * std::sin(theta) * std::cos(phi));
      const float y = float(radius * std::sin(theta) * std::sin(phi));
      const float z = float(radius * std::cos(theta));
      // sin(kPi) is not exactly zero in floating point, so x and y are forced to 0 at both poles;
      // otherwise the columns' pole points would differ slightly.
      m.vertices.push_back({i == 0 || i == stacks ? 0 : x, i == 0 || i == stacks ? 0 : y, z, 0, 0,
                            1, float(j) / slices, float(i) / stacks});
    }
  m.subsets.resize(2);
  auto at = [&](int i, int j) { return uint32_t(i * (slices + 1) + j); };
  int t = 0;
  auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
    auto& idx = m.subsets[t++ % 2].indices;
    if (outwardWinding)
      idx.insert(idx.end(), {a, b, c});
    else
      idx.insert(idx.end(), {a, c, b});
  };
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      // The quads touching a pole have one edge of zero length, so each gives only one triangle: 2
      // * 12 * 7 = 168 by default, 84 in each subset.
      if (i > 0) add(at(i, j), at(i + 1, j), at(i, j + 1));
      if (i < stacks - 1) add(at(i, j + 1), at(i + 1, j), at(i + 1, j + 1));
    }
  return m;
}

struct Tri {
  Vector3 p[3];
};
std::vector<Tri> trianglesOf(const MeshData& m, size_t first, size_t count) {
  std::vector<Tri> out;
  for (size_t s = first; s < first + count; ++s)
    for (size_t i = 0; i + 2 < m.subsets[s].indices.size(); i += 3) {
      Tri t;
      for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = m.vertices[m.subsets[s].indices[i + k]];
        t.p[k] = {v.px, v.py, v.pz};
      }
      out.push_back(t);
    }
  return out;
}

// Whether a point of the triangle's plane, seen from the eye, shows its outer side: the sphere
// is centred on the origin, so outward is away from it.
bool facesEye(const Tri& t, const Vector3& eye) {
  const double cx = (t.p[0].x + t.p[1].x + t.p[2].x) / 3, cy = (t.p[0].y + t.p[1].y + t.p[2].y) / 3,
               cz = (t.p[0].z + t.p[1].z + t.p[2].z) / 3;
  const double ux = t.p[1].x - t.p[0].x, uy = t.p[1].y - t.p[0].y, uz = t.p[1].z - t.p[0].z;
  const double vx = t.p[2].x - t.p[0].x, vy = t.p[2].y - t.p[0].y, vz = t.p[2].z - t.p[0].z;
  double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  // The normal is turned outward whatever the winding, so the same test serves both kinds of
  // sphere. An eye exactly in the plane counts as facing.
  if (nx * cx + ny * cy + nz * cz < 0) nx = -nx, ny = -ny, nz = -nz;
  return nx * (eye.x - cx) + ny * (eye.y - cy) + nz * (eye.z - cz) >= 0;
}

TEST(HiddenFaces, AFarEyeLosesOnlyFacesTurnedAwayAndKeepsEveryFaceTurnedToIt) {
  for (bool outward : {true, false}) {
    const MeshData whole = sphere(50, outward);
    const MeshData cut = cutHiddenFaces(whole);
    ASSERT_EQ(cut.subsets.size(), whole.subsets.size() * kLodViewCones);
    EXPECT_EQ(cut.vertices.size(), whole.vertices.size());
    const size_t all = trianglesOf(whole, 0, whole.subsets.size()).size();
    std::mt19937 random(7);
    // Three independent normal values, divided by their length, give directions spread evenly over
    // the sphere; the fixed seed makes a failure repeatable.
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> far(kLodMinEyeDistance, 5 * kLodMinEyeDistance);
    for (int trial = 0; trial < 300; ++trial) {
      double x = gauss(random), y = gauss(random), z = gauss(random);
      const double l = std::sqrt(x * x + y * y + z * z), r = far(random);
      const Vector3 eye{float(x / l * r), float(y / l * r), float(z / l * r)};
      const int32_t cone = lodViewCone(eye);
      ASSERT_GE(cone, 0);
      const size_t n = whole.subsets.size();
      const std::vector<Tri> kept = trianglesOf(cut, cone * n, n);
      // Everything the eye could see stays; the far cap of the sphere goes.
      int keptFacing = 0;
      for (const Tri& t : kept) keptFacing += facesEye(t, eye);
      int allFacing = 0;
      for (const Tri& t : trianglesOf(whole, 0, n)) allFacing += facesEye(t, eye);
      EXPECT_EQ(keptFacing, allFacing);
      // With 168 triangles the limit is 168 * 4 / 5 = 134, so at least 35 must go; a cut that kept
      // everything would pass the count above but fail here.
      EXPECT_LT(kept.size(), all * 4 / 5);
      for (size_t s = 0; s < n; ++s)
        EXPECT_EQ(cut.subsets[cone * n + s].material.diffuse.r,
                  whole.subsets[s].material.diffuse.r);
    }
  }
}

TEST(HiddenFaces, NothingIsCutWhereTheEyeCouldSeeInsideOrComeNear) {
  MeshData open = sphere(50, true);
  open.subsets[0].indices.resize(open.subsets[0].indices.size() - 3);  // a hole
  // This sphere is closed, but its radius equals the least eye distance, so an eye at that
  // distance could touch its surface.
  const MeshData big = sphere(kLodMinEyeDistance, true);
  const struct {
    const char* name;
    MeshData data;
  } cases[] = {{"open", open}, {"reaches the eye distance", big}, {"empty", MeshData{}}};
  for (const auto& c : cases) EXPECT_TRUE(cutHiddenFaces(c.data).subsets.empty()) << c.name;
}

TEST(HiddenFaces, NearEyesAndBrokenPositionsGetNoCone) {
  EXPECT_EQ(lodViewCone({0, -kLodMinEyeDistance * 0.99f, 0}), -1);
  // Each comparison with NaN is false, so a plain "nearer than the minimum" check would let this
  // eye through.
  EXPECT_EQ(lodViewCone({NAN, 0, 0}), -1);
  EXPECT_EQ(lodViewCone({0, 0, 0}), -1);
  std::set<int32_t> cones;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z)
        if (x || y || z) cones.insert(lodViewCone({x * 1000.0f, y * 1000.0f, z * 1000.0f}));
  EXPECT_EQ(cones.size(), size_t(kLodViewCones));
  // A refusal would put -1 first in the ordered set, so a smallest value of 0 shows that all 26
  // directions got a cone.
  EXPECT_EQ(*cones.begin(), 0);
}

TEST(HiddenFaces, TheEyeIsFoundInTheModelsOwnCoordinates) {
  // A model moved 10 along x and scaled by 2, a camera at (0, 0, -5) looking along +z.
  Matrix world = matrixTranslation(10, 0, 0);
  world._11 = world._22 = world._33 = 2;
  const Matrix view = matrixTranslation(0, 0, 5);
  const Vector3 eye = eyeInModel(view, world);
  // Undoing the world transform takes off the move, then the scale: x = (0 - 10) / 2 = -5 and z =
  // (-5 - 0) / 2 = -2.5.
  EXPECT_NEAR(eye.x, -5, 1e-5);
  EXPECT_NEAR(eye.y, 0, 1e-5);
  EXPECT_NEAR(eye.z, -2.5, 1e-5);
}

}  // namespace
}  // namespace kestrane
