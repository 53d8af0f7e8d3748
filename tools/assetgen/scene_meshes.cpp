// The arena, the player's fist and the small blob drawn for every bullet and vector segment.
// These are in metres with y up.
#include <cmath>

#include "assets.h"
#include "characters.h"

namespace assetgen {

namespace {

// The arena file's floor; the game draws the arena 0.5 lower, 1.5 below the standing eye.
constexpr double kFloorY = -1.0;
// Bodies are kept inside radius 25: the fighting disc ends in a painted band just beyond it.
constexpr double kEmblemRadius = 3.5;
constexpr double kBandInner = 24.5;
constexpr double kBandOuter = 26.0;
constexpr double kWallRadius = 30.0;
constexpr double kWallThickness = 0.6;
constexpr double kWallTop = 0.2;
constexpr double kPillarRadius = 27.8;
constexpr int kPillars = 12;
constexpr double kPillarTop = 4.2;
constexpr int kStandSteps = 6;
constexpr double kStandRise = 0.55;
constexpr double kStandTread = 0.9;
constexpr double kHillRadius = 600.0;
// One segment count for every ring of the floor, so neighbouring rings share their edges.
constexpr int kFloorSegments = 64;
// Where the far half of the segment blob samples its texture: a corner, outside the glow.
constexpr double kBlobBackUv = 0.02;

MaterialSpec unlitMaterial(const std::string& texture) {
  // The arena is drawn with lighting off: only the texture shows. The material is kept plain
  // white so the model still reads well under any light.
  MaterialSpec m;
  m.diffuse = {1, 1, 1, 1};
  m.power = 4;
  m.specular = {0, 0, 0, 1};
  m.emissive = {0.6, 0.6, 0.6, 1};
  m.texture = texture;
  return m;
}

Vec3 polar(double radius, double angle, double y) {
  return {radius * std::cos(angle), y, radius * std::sin(angle)};
}

double segmentAngle(int k, int segments) {
  return 2 * kPi * k / segments;
}

// A flat ring of floor between two radii, textured by a flat projection of world x and z.
void floorRing(MeshBuilder& mb, double r0, double r1, double y, double tileSize, Vec3 centreUv) {
  const Vec3 up{0, 1, 0};
  for (int k = 0; k < kFloorSegments; ++k) {
    double a0 = segmentAngle(k, kFloorSegments), a1 = segmentAngle(k + 1, kFloorSegments);
    Vec3 p[4] = {polar(r0, a0, y), polar(r1, a0, y), polar(r1, a1, y), polar(r0, a1, y)};
    uint32_t idx[4];
    for (int i = 0; i < 4; ++i)
      idx[i] =
          mb.addVertex(p[i], up, centreUv.x + p[i].x / tileSize, centreUv.z - p[i].z / tileSize);
    if (r0 > 0) {
      mb.addQuad(idx[0], idx[1], idx[2], idx[3]);
    } else {
      mb.addTriangle(idx[0], idx[1], idx[2]);
    }
  }
}

MeshBuilder buildArena() {
  MeshBuilder mb;
  int emblem = mb.addMaterial(unlitMaterial("arena_emblem.bmp"));
  int floor = mb.addMaterial(unlitMaterial("arena_floor.bmp"));
  int band = mb.addMaterial(unlitMaterial("arena_band.bmp"));
  int sand = mb.addMaterial(unlitMaterial("arena_sand.bmp"));
  int wall = mb.addMaterial(unlitMaterial("arena_wall.bmp"));
  int stands = mb.addMaterial(unlitMaterial("arena_stands.bmp"));
  int pillar = mb.addMaterial(unlitMaterial("arena_pillar.bmp"));
  int bronze = mb.addMaterial(unlitMaterial("arena_bronze.bmp"));
  int banner = mb.addMaterial(unlitMaterial("arena_banner.bmp"));
  int hills = mb.addMaterial(unlitMaterial("arena_hills.bmp"));

  // Floor: the emblem in the middle, flagstones out to the band, the band, then sand to the
  // wall. The emblem's picture spans its disc; flagstones repeat every 4 m, sand every 3 m.
  mb.useMaterial(emblem);
  floorRing(mb, 0, kEmblemRadius, kFloorY, 2 * kEmblemRadius, {0.5, 0, 0.5});
  mb.useMaterial(floor);
  const double floorRadii[] = {kEmblemRadius, 7, 11, 15, 20, kBandInner};
  for (int k = 0; k + 1 < 6; ++k) floorRing(mb, floorRadii[k], floorRadii[k + 1], kFloorY, 4, {});
  mb.useMaterial(band);
  {
    const Vec3 up{0, 1, 0};
    const int repeats = 48;
    for (int k = 0; k < kFloorSegments; ++k) {
      double a0 = segmentAngle(k, kFloorSegments), a1 = segmentAngle(k + 1, kFloorSegments);
      double u0 = static_cast<double>(k) * repeats / kFloorSegments;
      double u1 = static_cast<double>(k + 1) * repeats / kFloorSegments;
      uint32_t a = mb.addVertex(polar(kBandInner, a0, kFloorY), up, u0, 0);
      uint32_t b = mb.addVertex(polar(kBandOuter, a0, kFloorY), up, u0, 1);
      uint32_t c = mb.addVertex(polar(kBandOuter, a1, kFloorY), up, u1, 1);
      uint32_t d = mb.addVertex(polar(kBandInner, a1, kFloorY), up, u1, 0);
      mb.addQuad(a, b, c, d);
    }
  }
  mb.useMaterial(sand);
  floorRing(mb, kBandOuter, kWallRadius + 0.01, kFloorY, 3, {});

  // The wall: an inner face under a coping; one texture bay per segment.
  mb.useMaterial(wall);
  {
    const double copingV = 0.13, faceV = 0.16;
    for (int k = 0; k < kFloorSegments; ++k) {
      double a0 = segmentAngle(k, kFloorSegments), a1 = segmentAngle(k + 1, kFloorSegments);
      Vec3 in0 = polar(1, a0, 0) * -1.0, in1 = polar(1, a1, 0) * -1.0;
      uint32_t a = mb.addVertex(polar(kWallRadius, a0, kWallTop), in0, 0, faceV);
      uint32_t b = mb.addVertex(polar(kWallRadius, a0, kFloorY), in0, 0, 1);
      uint32_t c = mb.addVertex(polar(kWallRadius, a1, kFloorY), in1, 1, 1);
      uint32_t d = mb.addVertex(polar(kWallRadius, a1, kWallTop), in1, 1, faceV);
      mb.addQuad(a, b, c, d);
      const Vec3 up{0, 1, 0};
      uint32_t e = mb.addVertex(polar(kWallRadius, a0, kWallTop), up, 0, copingV);
      uint32_t f = mb.addVertex(polar(kWallRadius + kWallThickness, a0, kWallTop), up, 0, 0);
      uint32_t g = mb.addVertex(polar(kWallRadius + kWallThickness, a1, kWallTop), up, 1, 0);
      uint32_t h = mb.addVertex(polar(kWallRadius, a1, kWallTop), up, 1, copingV);
      mb.addQuad(e, f, g, h);
    }
  }

  // Stepped seating behind the wall, rising to a parapet.
  mb.useMaterial(stands);
  {
    const int segments = 48;
    const double treadV = 0.35;
    for (int k = 0; k < segments; ++k) {
      double a0 = segmentAngle(k, segments), a1 = segmentAngle(k + 1, segments);
      double u0 = 2.0 * k, u1 = 2.0 * (k + 1);
      Vec3 in0 = polar(1, a0, 0) * -1.0, in1 = polar(1, a1, 0) * -1.0;
      const Vec3 up{0, 1, 0};
      for (int s = 0; s < kStandSteps; ++s) {
        double r0 = kWallRadius + kWallThickness - 0.2 + s * kStandTread;
        double r1 = r0 + kStandTread;
        double y = kWallTop + s * kStandRise;
        // Tread at this step's height, then the riser up to the next.
        uint32_t a = mb.addVertex(polar(r0, a0, y), up, u0, 0);
        uint32_t b = mb.addVertex(polar(r1, a0, y), up, u0, treadV);
        uint32_t c = mb.addVertex(polar(r1, a1, y), up, u1, treadV);
        uint32_t d = mb.addVertex(polar(r0, a1, y), up, u1, 0);
        mb.addQuad(a, b, c, d);
        uint32_t e = mb.addVertex(polar(r1, a0, y), in0, u0, 1);
        uint32_t f = mb.addVertex(polar(r1, a0, y + kStandRise), in0, u0, treadV);
        uint32_t g = mb.addVertex(polar(r1, a1, y + kStandRise), in1, u1, treadV);
        uint32_t h = mb.addVertex(polar(r1, a1, y), in1, u1, 1);
        mb.addQuad(e, f, g, h);
      }
    }
  }

  // Pillars between the band and the wall: bronze foot, fluted shaft, bronze capital and bowl,
  // and a banner hung on the side facing the middle.
  for (int k = 0; k < kPillars; ++k) {
    double a = 2 * kPi * (k + 0.5) / kPillars;
    Vec3 base = polar(kPillarRadius, a, kFloorY);
    Vec3 inward = normalize(polar(1, a, 0) * -1.0);
    Vec3 side = {-inward.z, 0, inward.x};
    Frame f;
    f.origin = base;
    f.ax = inward;
    f.ay = {0, 1, 0};
    f.az = side;
    mb.useMaterial(bronze);
    Frame foot = f;
    foot.origin = base + Vec3{0, 0.25, 0};
    mb.addBox(foot, {0.6, 0.25, 0.6});
    Frame capital = f;
    capital.origin = {base.x, kPillarTop + 0.2, base.z};
    mb.addBox(capital, {0.62, 0.2, 0.62});
    mb.addCylinder({base.x, kPillarTop + 0.4, base.z}, 0.45, 0.25, 0.55, 8, true, {0, 0.2, 1, 0.8});
    mb.useMaterial(pillar);
    mb.addCylinder({base.x, kFloorY + 0.5, base.z}, kPillarTop - kFloorY - 0.5, 0.42, 0.36, 10,
                   false);
    mb.useMaterial(banner);
    Vec3 front = base + inward * 0.45;
    Vec3 top{front.x, 3.3, front.z};
    Vec3 bottom{front.x, 1.0, front.z};
    mb.addFlatQuad(top - side * 0.45, top + side * 0.45, bottom + side * 0.45 + inward * 0.05,
                   bottom - side * 0.45 + inward * 0.05);
  }

  // Far hills all round, their crests rising and falling, their feet hidden by the stands.
  mb.useMaterial(hills);
  {
    constexpr int segments = 96;
    for (int k = 0; k < segments; ++k) {
      auto crest = [](int i) {
        int wrapped = i % segments;
        double t = static_cast<double>(wrapped) / segments;
        return 50 + 110 * std::pow(fbm(t * 8, 0.5, 8, 4, 301), 2) + 30 * std::sin(t * 2 * kPi * 3);
      };
      double a0 = segmentAngle(k, segments), a1 = segmentAngle(k + 1, segments);
      double u0 = 8.0 * k / segments, u1 = 8.0 * (k + 1) / segments;
      Vec3 in0 = polar(1, a0, 0) * -1.0, in1 = polar(1, a1, 0) * -1.0;
      uint32_t a = mb.addVertex(polar(kHillRadius, a0, crest(k)), in0, u0, 0);
      uint32_t b = mb.addVertex(polar(kHillRadius, a0, kFloorY), in0, u0, 1);
      uint32_t c = mb.addVertex(polar(kHillRadius, a1, kFloorY), in1, u1, 1);
      uint32_t d = mb.addVertex(polar(kHillRadius, a1, crest(k + 1)), in1, u1, 0);
      mb.addQuad(a, b, c, d);
    }
  }
  return mb;
}

MaterialSpec litMaterial(const std::string& texture, double emissive) {
  MaterialSpec m;
  m.diffuse = {0.9, 0.9, 0.9, 1};
  m.power = 12;
  m.specular = {0.25, 0.25, 0.25, 1};
  m.emissive = {emissive, emissive, emissive, 1};
  m.texture = texture;
  return m;
}

// The left fist at the end of a straight punch, in view space: +z forward, knuckles 0.35 ahead
// of the origin, the forearm running back and down toward the shoulder.
MeshBuilder buildHand() {
  MeshBuilder mb;
  // Close to the eye the fist fills much of the screen: a little less glow keeps its shape.
  int wrap = mb.addMaterial(litMaterial("hand_wrap.bmp", 0.7));
  int sleeve = mb.addMaterial(litMaterial("hand_sleeve.bmp", 0.7));
  mb.useMaterial(wrap);
  Frame fist;
  fist.origin = {0, 0, 0.3};
  mb.addEllipsoid(fist, {0.047, 0.04, 0.043}, 8, 6);
  // Curled fingers: four rolls across the front, their knuckles reaching 0.35.
  for (int k = 0; k < 4; ++k) {
    double x = -0.034 + 0.0227 * k;
    double reach = 0.338 - 0.004 * std::fabs(k - 1.5);
    mb.addCapsule({x, 0.02, reach}, {x, -0.022, reach - 0.004}, 0.0115, 0.011, 6, 1);
  }
  // The thumb folded across the front of the fingers, on the inner (right) side of a left fist.
  mb.addCapsule({0.045, -0.012, 0.29}, {0.012, -0.03, 0.335}, 0.012, 0.01, 6, 1);
  // Wrist and forearm, wrapped, then the sleeve toward the elbow.
  Vec3 wrist{-0.004, -0.01, 0.26};
  Vec3 mid{-0.02, -0.06, 0.12};
  Vec3 elbow{-0.04, -0.13, -0.08};
  mb.addCapsule(wrist, mid, 0.032, 0.036, 8, 1);
  mb.useMaterial(sleeve);
  mb.addCapsule(mid + (wrist - mid) * 0.15, elbow, 0.044, 0.05, 8, 1);
  return mb;
}

// A round blob one unit across, its corners on the sphere. The half facing -z is a low cone
// carrying the texture projected flat along z, so the middle of a radial picture faces the
// camera the vectors' segments are aligned with; the far half is a cone that takes the picture's
// corner (clear in the glow), so the glow is seen once and not again through the back.
// A few hundred copies are drawn on every tick, and what shows of them is the picture: the
// material's glow saturates the lighting, so a finer dome would look the same head-on and costs
// triangles the software renderer pays for. Eight sides keep the glow, which fades out at 0.92 of
// the radius, clear of the outline's flats (at cos(22.5 degrees) = 0.924). 16 triangles.
MeshBuilder buildBlob() {
  MeshBuilder mb;
  MaterialSpec m;
  m.diffuse = {0.3, 0.3, 0.3, 1};
  m.power = 20;
  m.specular = {0.5, 0.5, 0.5, 1};
  m.emissive = {1, 1, 1, 1};
  m.texture = "spark.bmp";
  mb.useMaterial(mb.addMaterial(m));
  const double radius = 0.5;
  const int slices = 8, stacks = 1;
  auto onSphere = [&](double polar, double around) {
    return Vec3{std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around),
                -std::cos(polar)};
  };
  auto front = [&](Vec3 d) {
    Vec3 p = d * radius;
    return mb.addVertex(p, d, 0.5 + p.x, 0.5 - p.y);
  };
  // Rings from the near pole (j = 0) out to the equator (j = stacks).
  std::vector<std::vector<uint32_t>> rings;
  for (int j = 0; j <= stacks; ++j) {
    std::vector<uint32_t> ring;
    int count = j == 0 ? 1 : slices;
    for (int i = 0; i < count; ++i)
      ring.push_back(front(onSphere(kPi / 2 * j / stacks, 2 * kPi * i / slices)));
    rings.push_back(ring);
  }
  for (int i = 0; i < slices; ++i) {
    int next = (i + 1) % slices;
    mb.addTriangle(rings[0][0], rings[1][i], rings[1][next]);
    for (int j = 1; j < stacks; ++j)
      mb.addQuad(rings[j][i], rings[j + 1][i], rings[j + 1][next], rings[j][next]);
  }
  uint32_t farPole = mb.addVertex({0, 0, radius}, {0, 0, 1}, kBlobBackUv, kBlobBackUv);
  std::vector<uint32_t> rim;
  for (int i = 0; i < slices; ++i) {
    Vec3 d = onSphere(kPi / 2, 2 * kPi * i / slices);
    rim.push_back(mb.addVertex(d * radius, d, kBlobBackUv, kBlobBackUv));
  }
  for (int i = 0; i < slices; ++i) mb.addTriangle(farPole, rim[i], rim[(i + 1) % slices]);
  return mb;
}

}  // namespace

std::map<std::string, MeshBuilder> buildMeshes() {
  std::map<std::string, MeshBuilder> meshes = buildCharacters();
  meshes.emplace("env5.x", buildArena());
  meshes.emplace("hand.x", buildHand());
  meshes.emplace("one.x", buildBlob());
  return meshes;
}

}  // namespace assetgen
