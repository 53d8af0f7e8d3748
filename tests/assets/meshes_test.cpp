// The generated meshes, read back through the game's own mesh reader: every vertex with a normal
// and texture coordinates, every subset with triangles, a material and a texture that exists,
// sizes that fit where the game draws them, and triangle counts the software renderer can afford.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "render/image_file.h"
#include "render/x_file.h"
#include "support/test_files.h"

namespace kestrane {
namespace {

// Bodies are drawn at this scale; their file z is world up.
constexpr double kBodyScale = 0.015;
// The arena is drawn half a unit down; the standing eye is at 0 and the floor 1.5 below it.
constexpr double kArenaFileFloor = -1.0;
constexpr double kDiscRadius = 25.0;

std::string dataFile(const std::string& name) {
  return std::string(KESTRANE_DATA_DIR) + "/" + name;
}

MeshData load(const std::string& name) {
  MeshData mesh;
  std::string error;
  EXPECT_TRUE(readXFile(dataFile(name), mesh, error)) << name << ": " << error;
  return mesh;
}

struct Box {
  std::array<double, 3> lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  void add(const MeshVertex& v) {
    const double p[3] = {v.px, v.py, v.pz};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
};

Box boxOf(const MeshData& mesh) {
  Box b;
  for (const MeshVertex& v : mesh.vertices) b.add(v);
  return b;
}

size_t triangles(const MeshData& mesh) {
  size_t n = 0;
  for (const auto& s : mesh.subsets) n += s.indices.size() / 3;
  return n;
}

struct MeshCase {
  const char* file;
  size_t maxTriangles;
};

// The busiest line-up draws six gunmen, the subject and some 200 blobs on every tick, and on the
// software renderer each of their triangles costs set-up time whatever its size: those models
// are held well under the general ceilings.
constexpr size_t kBodyTriangles = 700, kBlobTriangles = 16;
const MeshCase kMeshes[] = {
    {"env5.x", 5000},
    {"hand.x", 300},
    {"one.x", kBlobTriangles},
    {"_brask1.x", kBodyTriangles},
    {"_brask2.x", kBodyTriangles},
    {"_brask3.x", kBodyTriangles},
    {"_brask4.x", kBodyTriangles},
    {"_brask5.x", kBodyTriangles},
    {"_brask6.x", kBodyTriangles},
    {"_brask7.x", kBodyTriangles},
    {"_braskd.x", kBodyTriangles},
    {"_ysel1.x", kBodyTriangles},
    {"_yseld.x", kBodyTriangles},
    {"_tree1.x", kBodyTriangles},
    {"_treed.x", kBodyTriangles},
};

void PrintTo(const MeshCase& c, std::ostream* os) {
  *os << c.file;
}

class EveryMesh : public ::testing::TestWithParam<MeshCase> {};

TEST_P(EveryMesh, LoadsWithNormalsTextureCoordinatesAndTexturedMaterials) {
  const MeshCase& c = GetParam();
  MeshData mesh = load(c.file);
  ASSERT_FALSE(mesh.vertices.empty());
  ASSERT_FALSE(mesh.subsets.empty());
  EXPECT_LE(triangles(mesh), c.maxTriangles);
  for (const MeshVertex& v : mesh.vertices) {
    // Lighting needs unit normals; the generator writes them, the reader keeps them.
    EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0, 1e-3);
    EXPECT_TRUE(std::isfinite(v.u) && std::isfinite(v.v));
  }
  for (size_t k = 0; k < mesh.subsets.size(); ++k) {
    const MeshData::Subset& s = mesh.subsets[k];
    SCOPED_TRACE(std::string(c.file) + " subset " + std::to_string(k));
    EXPECT_GE(s.indices.size(), 3u) << "a subset with no triangles";
    EXPECT_GT(s.material.diffuse.a, 0.99f);
    EXPECT_GT(s.material.diffuse.r + s.material.emissive.r, 0.5f) << "a material that shows black";
    ASSERT_FALSE(s.textureFile.empty());
    ImageData image;
    ASSERT_TRUE(readImageFile(dataFile(s.textureFile), image)) << s.textureFile;
    EXPECT_LE(image.width, 512);
    EXPECT_LE(image.height, 512);
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, EveryMesh, ::testing::ValuesIn(kMeshes), [](const auto& info) {
  std::string n = info.param.file;
  std::replace_if(
      n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
  return n;
});

struct BodyCase {
  const char* file;
  double floorZ;                // file z of the floor under the body's drawn origin
  double minHeight, maxHeight;  // world units
};
void PrintTo(const BodyCase& c, std::ostream* os) {
  *os << c.file;
}

// Standing bodies are 0.8 to 2.5 tall; fallen ones lie low; the broken tree keeps a stump and
// its crown on the ground.
const BodyCase kBodies[] = {
    {"_brask1.x", -93.3, 0.8, 2.5}, {"_brask4.x", -93.3, 0.8, 2.5}, {"_brask7.x", -93.3, 0.8, 2.5},
    {"_braskd.x", -93.3, 0.1, 0.6}, {"_ysel1.x", -120, 0.8, 2.5},   {"_yseld.x", -120, 0.1, 0.6},
    {"_tree1.x", -93.3, 0.8, 2.5},  {"_treed.x", -93.3, 0.2, 0.9},
};

class EveryBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(EveryBody, RestsOnTheFloorAtItsSize) {
  const BodyCase& c = GetParam();
  Box b = boxOf(load(c.file));
  // Within a centimetre or two of the floor: neither sunk into it nor floating.
  EXPECT_NEAR(b.lo[2], c.floorZ, 1.5) << c.file;
  double height = (b.hi[2] - b.lo[2]) * kBodyScale;
  EXPECT_GE(height, c.minHeight) << c.file;
  EXPECT_LE(height, c.maxHeight) << c.file;
  // Centred on its origin in the ground plane, within a body's reach.
  EXPECT_LT(std::max(std::fabs(b.lo[0]), std::fabs(b.hi[0])) * kBodyScale, 1.3) << c.file;
  EXPECT_LT(std::max(std::fabs(b.lo[1]), std::fabs(b.hi[1])) * kBodyScale, 1.3) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Assets, EveryBody, ::testing::ValuesIn(kBodies), [](const auto& info) {
  std::string n = info.param.file;
  std::replace_if(
      n.begin(), n.end(), [](char ch) { return !std::isalnum(ch); }, '_');
  return n;
});

TEST(Bodies, GunmanStandsAboutOnePointEightWithHisHeadAboveTheOrigin) {
  Box b = boxOf(load("_brask1.x"));
  EXPECT_NEAR((b.hi[2] - b.lo[2]) * kBodyScale, 1.8, 0.15);
  EXPECT_GT(b.hi[2], 15.0);  // the origin is drawn 0.1 below the eye: his head rises above it
}

TEST(Bodies, FighterHasHerOriginNearTheTopOfHerHead) {
  Box b = boxOf(load("_ysel1.x"));
  EXPECT_LE(b.hi[2], 5.0);
  EXPECT_GE(b.hi[2], -12.0);
}

TEST(Bodies, CharactersFaceAlongMinusY) {
  // The gunman's pistol is held out in front of him: the body reaches much further toward -y.
  Box b = boxOf(load("_brask1.x"));
  EXPECT_GT(-b.lo[1], b.hi[1] + 10);
}

// Per subset, the bounding box: a signature of a pose that does not depend on vertex order.
std::vector<double> poseSignature(const MeshData& mesh) {
  std::vector<double> sig;
  for (const auto& s : mesh.subsets) {
    Box b;
    for (uint32_t i : s.indices) b.add(mesh.vertices[i]);
    sig.insert(sig.end(), b.lo.begin(), b.lo.end());
    sig.insert(sig.end(), b.hi.begin(), b.hi.end());
  }
  return sig;
}

double poseDistance(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double d = 0;
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

TEST(Bodies, GunmanWalkFramesDifferAndLoop) {
  std::vector<std::vector<double>> frames;
  for (int k = 1; k <= 7; ++k)
    frames.push_back(poseSignature(load("_brask" + std::to_string(k) + ".x")));
  double largestStep = 0;
  for (int k = 0; k < 7; ++k) {
    for (int j = k + 1; j < 7; ++j)
      EXPECT_GT(poseDistance(frames[k], frames[j]), 1.0) << "frames " << k + 1 << " and " << j + 1;
    if (k + 1 < 7) largestStep = std::max(largestStep, poseDistance(frames[k], frames[k + 1]));
  }
  // The step from the last frame back to the first is no bigger than a step inside the cycle.
  EXPECT_LE(poseDistance(frames[6], frames[0]), largestStep * 1.5);
}

TEST(Arena, FloorIsOneBelowTheOriginAndReachesPastTheDisc) {
  MeshData mesh = load("env5.x");
  Box b = boxOf(mesh);
  EXPECT_NEAR(b.lo[1], kArenaFileFloor, 1e-4);
  double reach = 0;
  for (const MeshVertex& v : mesh.vertices)
    if (std::fabs(v.py - kArenaFileFloor) < 1e-4)
      reach = std::max(reach, static_cast<double>(std::hypot(v.px, v.pz)));
  EXPECT_GT(reach, kDiscRadius + 2);
  EXPECT_GE(mesh.subsets.size(), 4u);
}

TEST(Arena, NothingStandsOverTheFightingDisc) {
  // The sky is the clear colour: no vertex within the disc (and its margin) rises off the floor.
  MeshData mesh = load("env5.x");
  for (const MeshVertex& v : mesh.vertices) {
    if (std::hypot(v.px, v.pz) < kDiscRadius + 1) {
      EXPECT_NEAR(v.py, kArenaFileFloor, 1e-4);
    }
  }
}

TEST(Hand, FistIsAboutATenthAcrossWithKnucklesAheadOfTheOrigin) {
  MeshData mesh = load("hand.x");
  Box b = boxOf(mesh);
  EXPECT_NEAR(b.hi[2], 0.35, 0.02);
  Box fist;
  for (const MeshVertex& v : mesh.vertices)
    if (v.pz > 0.25) fist.add(v);
  EXPECT_NEAR(fist.hi[0] - fist.lo[0], 0.1, 0.025);
  // The forearm runs back past the near plane behind the eye.
  EXPECT_LT(b.lo[2], 0.0);
}

TEST(Blob, IsRoundAboutOneAcrossWithOneTexturedMaterial) {
  MeshData mesh = load("one.x");
  ASSERT_EQ(mesh.subsets.size(), 1u);
  for (const MeshVertex& v : mesh.vertices)
    EXPECT_NEAR(std::sqrt(v.px * v.px + v.py * v.py + v.pz * v.pz), 0.5, 1e-3);
  // On the half facing -z the texture is laid flat along z, so its middle faces the viewer the
  // segments are turned to; the middle of the picture sits on that pole and nowhere else.
  const auto& idx = mesh.subsets[0].indices;
  int centred = 0;
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    const MeshVertex* tri[3] = {&mesh.vertices[idx[t]], &mesh.vertices[idx[t + 1]],
                                &mesh.vertices[idx[t + 2]]};
    if (tri[0]->pz + tri[1]->pz + tri[2]->pz > 0) continue;
    for (const MeshVertex* v : tri) {
      EXPECT_NEAR(v->u, 0.5 + v->px, 1e-3);
      EXPECT_NEAR(v->v, 0.5 - v->py, 1e-3);
    }
  }
  for (const MeshVertex& v : mesh.vertices)
    if (std::hypot(v.u - 0.5, v.v - 0.5) < 0.05) {
      ++centred;
      EXPECT_NEAR(v.pz, -0.5, 1e-3);
    }
  EXPECT_GT(centred, 0);
}

}  // namespace
}  // namespace kestrane
