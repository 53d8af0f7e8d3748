// The bodies: the gunman Brask with his seven-frame walk and his fall, the fighter Ysel standing
// and fallen, and the subject, a small tree, whole and broken.
//
// Bodies are built Z-up, facing -y, with their right hand toward +x, in file units (the game
// draws them at 0.015, so 120 units make 1.8 m). The game turns them -90 degrees about x, which
// sends file z up and file -y toward the player.
#include "characters.h"

#include <algorithm>
#include <cmath>

#include "assets.h"

namespace assetgen {

namespace {

constexpr double kDeg = kPi / 180.0;

// Where the floor is in each body's file, from where the game draws its origin.
constexpr double kGunmanFloorZ = -93.0;  // origin at y = -0.1, floor at y = -1.5
constexpr double kYselFloorZ = -120.0;   // origin at y = 0.3

// How finely a body is cut. The software renderer pays for every triangle of every body on every
// tick (six gunmen in the busiest line-up), so the shapes carry only what shows at the distance
// a fight is seen from: a 300-pixel-tall body keeps its silhouette with six-sided limbs.
constexpr int kTorsoSides = 8;
constexpr int kLimbSides = 6;
constexpr int kLimbCapRows = 1;
constexpr int kHeadSlices = 8, kHeadStacks = 5;
constexpr int kHairSlices = 8, kHairStacks = 4;
constexpr int kHandSlices = 6, kHandStacks = 3;
constexpr int kFootSlices = 6, kFootStacks = 3;
constexpr int kBarrelSides = 4;

MaterialSpec litMaterial(const std::string& texture) {
  // The scene's two lights are dim and come from far below and far above: most of what a body
  // shows comes from its emissive colour, the rest lights its undersides a little.
  MaterialSpec m;
  m.diffuse = {0.9, 0.9, 0.9, 1};
  m.power = 12;
  m.specular = {0.25, 0.25, 0.25, 1};
  m.emissive = {0.8, 0.8, 0.8, 1};
  m.texture = texture;
  return m;
}

// A direction hanging down from a joint, swung out to the body's side by `roll` and forward by
// `pitch` (side is +1 for the right of the body, -1 for the left).
Vec3 limbDirection(double side, double roll, double pitch) {
  Vec3 down{side * std::sin(roll), 0, -std::cos(roll)};
  return normalize(rotateX(down, -pitch));
}

}  // namespace

Vec3 poseDirection(double side, double roll, double pitch) {
  return limbDirection(side, roll, pitch);
}

void buildHumanoid(MeshBuilder& mb, const BodyBuild& b, const BodyPose& p) {
  int torsoMat = mb.addMaterial(litMaterial(b.torsoTexture));
  int armMat = mb.addMaterial(litMaterial(b.armTexture));
  int legMat = mb.addMaterial(litMaterial(b.legTexture));
  int footMat = mb.addMaterial(litMaterial(b.footTexture));
  int skinMat = mb.addMaterial(litMaterial(b.skinTexture));
  int headMat = mb.addMaterial(litMaterial(b.headTexture));
  int extraMat = b.extraTexture.empty() ? -1 : mb.addMaterial(litMaterial(b.extraTexture));

  // The pelvis sits at the origin for now; the whole body is lowered onto the floor at the end.
  const Vec3 pelvis{0, 0, 0};
  auto leanPoint = [&](double z) {
    // Leaning forward moves points above the pelvis toward -y, and twisting turns them.
    Vec3 q{0, -z * std::sin(p.lean), z * std::cos(p.lean)};
    return q;
  };
  auto torsoAt = [&](double x, double y, double z) {
    Vec3 q = leanPoint(z) + Vec3{x, y, 0};
    return rotateZ(q, p.twist * std::clamp(z / b.shoulderZ, 0.0, 1.0)) + pelvis;
  };

  // Torso: horizontal rings from the base of the neck down to the crotch, so the texture's top
  // is the collar. Its ends are left open: the neck and the legs fill them, and with both faces
  // drawn the inside of the jacket shows wherever they would not.
  mb.useMaterial(torsoMat);
  std::vector<MeshBuilder::Ring> rings;
  for (auto r = b.torso.rbegin(); r != b.torso.rend(); ++r) {
    rings.push_back({torsoAt(0, r->y, r->z), r->rx, r->ry});
  }
  // Rings must stay horizontal in x; the twist turns their axes as a whole.
  Vec3 xAxis = rotateZ({1, 0, 0}, p.twist * 0.5);
  Vec3 yAxis = rotateZ({0, 1, 0}, p.twist * 0.5);
  mb.addLoft(rings, xAxis, yAxis, kTorsoSides, false, false);

  // Neck and head.
  Vec3 neckBase = torsoAt(0, 0.5, b.neckZ);
  Vec3 neckDir =
      normalize(Vec3{0, -std::sin(p.lean + p.headPitch), std::cos(p.lean + p.headPitch)});
  Vec3 neckTop = neckBase + neckDir * b.neckLength;
  mb.useMaterial(skinMat);
  mb.addCapsule(neckBase, neckTop, b.neckRadius, b.neckRadius * 0.95, kLimbSides, kLimbCapRows);
  Frame headFrame;
  headFrame.az = neckDir;
  headFrame.ax = rotateZ({1, 0, 0}, p.headTurn + p.twist);
  headFrame.ay = normalize(cross(headFrame.az, headFrame.ax));
  headFrame.ax = cross(headFrame.ay, headFrame.az);
  headFrame.origin = neckTop + neckDir * (b.headRadii.z * 0.75) + headFrame.ay * (-0.6);
  mb.useMaterial(headMat);
  mb.addEllipsoid(headFrame, b.headRadii, kHeadSlices, kHeadStacks);
  if (extraMat >= 0 && b.ponytail) {
    // Hair gathered high at the back of the head and falling down the back.
    mb.useMaterial(extraMat);
    Vec3 root = headFrame.point({0, b.headRadii.y * 0.85, b.headRadii.z * 0.35});
    std::vector<MeshBuilder::Ring> tail;
    Vec3 sway{p.hairSway, 0, 0};
    tail.push_back({root, 2.6, 2.6});
    tail.push_back({root + Vec3{0, 4, -3} + sway * 0.2, 3.2, 3.0});
    tail.push_back({root + Vec3{0, 6, -11} + sway * 0.5, 3.0, 2.6});
    tail.push_back({root + Vec3{0, 6.5, -20} + sway * 0.8, 2.2, 2.0});
    tail.push_back({root + Vec3{0, 6, -28} + sway, 0.6, 0.6});
    mb.addLoft(tail, {1, 0, 0}, {0, 1, 0}, kLimbSides, true, true);
    // A fringe of hair over the crown, a little larger than the head.
    Frame hairFrame = headFrame;
    hairFrame.origin = headFrame.point({0, 0.5, 0.9});
    mb.addEllipsoid(hairFrame, {b.headRadii.x * 1.08, b.headRadii.y * 1.08, b.headRadii.z * 0.98},
                    kHairSlices, kHairStacks, {0, 0, 1, 0.6});
  }

  // Arms.
  for (int side = -1; side <= 1; side += 2) {
    const ArmPose& a = side > 0 ? p.rightArm : p.leftArm;
    Vec3 shoulder = torsoAt(side * b.shoulderHalf, 0.5, b.shoulderZ);
    Vec3 upperDir = rotateZ(limbDirection(side, a.roll, a.pitch), p.twist);
    Vec3 elbow = shoulder + upperDir * b.upperArm;
    Vec3 foreDir = rotateZ(limbDirection(side, a.roll + a.foreRoll, a.pitch + a.elbow), p.twist);
    Vec3 wrist = elbow + foreDir * b.foreArm;
    mb.useMaterial(armMat);
    mb.addCapsule(shoulder, elbow, b.upperArmRadius, b.upperArmRadius * 0.85, kLimbSides,
                  kLimbCapRows);
    mb.addCapsule(elbow, wrist, b.upperArmRadius * 0.8, b.upperArmRadius * 0.62, kLimbSides,
                  kLimbCapRows);
    mb.useMaterial(skinMat);
    Frame hand = frameAlong(wrist + foreDir * (b.handLength * 0.45), foreDir);
    if (a.fist) {
      mb.addEllipsoid(hand, {b.handLength * 0.32, b.handLength * 0.3, b.handLength * 0.42},
                      kHandSlices, kHandStacks);
    } else {
      mb.addEllipsoid(hand, {b.handLength * 0.32, b.handLength * 0.18, b.handLength * 0.55},
                      kHandSlices, kHandStacks);
    }
    if (a.gun && extraMat >= 0) {
      // A pistol gripped in the fist, its barrel along the forearm's forward swing.
      mb.useMaterial(extraMat);
      Vec3 forward =
          normalize(Vec3{0, -1, 0} * std::cos(a.gunDown) + Vec3{0, 0, -1} * std::sin(a.gunDown));
      forward = rotateZ(forward, p.twist);
      Frame slide;
      slide.ay = forward * -1.0;  // box y runs along the barrel
      slide.ax = rotateZ({1, 0, 0}, p.twist);
      slide.az = normalize(cross(slide.ax, slide.ay));
      slide.origin = hand.origin + slide.az * 2.6 + forward * 4.0;
      mb.addBox(slide, {1.2, 6.5, 1.4});
      Frame grip = slide;
      grip.origin = hand.origin + forward * 0.5;
      grip.az = normalize(slide.az + slide.ay * 0.25);
      grip.ay = normalize(cross(grip.az, grip.ax));
      mb.addBox(grip, {1.0, 1.6, 3.2});
      Frame barrel = frameAlong(slide.origin + forward * 6.0, forward);
      mb.addCapsule(barrel.origin, barrel.origin + forward * 2.0, 0.8, 0.8, kBarrelSides, 1);
    }
  }

  // Legs and feet.
  for (int side = -1; side <= 1; side += 2) {
    const LegPose& l = side > 0 ? p.rightLeg : p.leftLeg;
    Vec3 hip = pelvis + Vec3{side * b.hipHalf, 0, -b.hipDrop};
    Vec3 thighDir = limbDirection(side, l.roll, l.pitch);
    Vec3 knee = hip + thighDir * b.thigh;
    Vec3 shinDir = limbDirection(side, l.roll * 0.5, l.pitch - l.knee);
    Vec3 ankle = knee + shinDir * b.shin;
    mb.useMaterial(legMat);
    mb.addCapsule(hip, knee, b.thighRadius, b.thighRadius * 0.72, kLimbSides, kLimbCapRows);
    mb.addCapsule(knee, ankle, b.thighRadius * 0.7, b.thighRadius * 0.5, kLimbSides, kLimbCapRows);
    Frame foot;
    foot.ax = {1, 0, 0};
    foot.ay = rotateX({0, 1, 0}, l.toe);
    foot.az = rotateX({0, 0, 1}, l.toe);
    foot.origin = ankle + foot.ay * (-b.footLength * 0.28) + foot.az * (-b.footHeight * 0.45);
    mb.useMaterial(footMat);
    mb.addEllipsoid(foot, {b.footWidth, b.footLength * 0.55, b.footHeight * 0.62}, kFootSlices,
                    kFootStacks);
  }
}

namespace {

BodyBuild gunmanBuild() {
  BodyBuild b;
  b.torsoTexture = "brask_jacket.bmp";
  b.armTexture = "brask_sleeve.bmp";
  b.legTexture = "brask_trousers.bmp";
  b.footTexture = "brask_boots.bmp";
  b.skinTexture = "brask_skin.bmp";
  b.headTexture = "brask_head.bmp";
  b.extraTexture = "gun_metal.bmp";
  b.torso = {{-7, 0, 6.5, 5},      {0, 0, 12, 7.5},       {6, 0.3, 11, 7.2},
             {13, 0.3, 10.6, 7},   {22, -0.3, 12.6, 8.2}, {29, -0.2, 14, 8.4},
             {34, 0.4, 12.8, 7.2}, {37.5, 0.5, 5.5, 4.8}};
  b.shoulderZ = 31;
  b.shoulderHalf = 13.8;
  b.neckZ = 36.5;
  b.neckLength = 5.5;
  b.neckRadius = 3.3;
  b.headRadii = {5.6, 6.6, 8.3};
  b.upperArm = 19;
  b.foreArm = 17;
  b.upperArmRadius = 4.2;
  b.handLength = 7.5;
  b.hipHalf = 6.2;
  b.hipDrop = 4;
  b.thigh = 26;
  b.shin = 27;
  b.thighRadius = 6.2;
  b.footLength = 17;
  b.footWidth = 3.6;
  b.footHeight = 6.5;
  return b;
}

BodyBuild fighterBuild() {
  BodyBuild b;
  b.torsoTexture = "ysel_suit.bmp";
  b.armTexture = "ysel_limb.bmp";
  b.legTexture = "ysel_limb.bmp";
  b.footTexture = "ysel_boots.bmp";
  b.skinTexture = "ysel_skin.bmp";
  b.headTexture = "ysel_head.bmp";
  b.extraTexture = "ysel_hair.bmp";
  b.ponytail = true;
  b.torso = {{-7, 0, 7, 5},         {0, 0, 12.4, 7.6},     {6, 0.2, 11.2, 7},  {13, 0.2, 8.6, 5.8},
             {20, -0.4, 10.4, 7.2}, {26, -0.8, 11.4, 7.6}, {32, 0.2, 11, 6.4}, {35.5, 0.4, 4.6, 4}};
  b.shoulderZ = 31;
  b.shoulderHalf = 12.2;
  b.neckZ = 34.5;
  b.neckLength = 6;
  b.neckRadius = 2.7;
  b.headRadii = {5.2, 6.2, 7.8};
  b.upperArm = 18.5;
  b.foreArm = 16.5;
  b.upperArmRadius = 3.3;
  b.handLength = 6.8;
  b.hipHalf = 6.4;
  b.hipDrop = 4;
  b.thigh = 26;
  b.shin = 26;
  b.thighRadius = 6.0;
  b.footLength = 15.5;
  b.footWidth = 3.1;
  b.footHeight = 5.8;
  return b;
}

// Lowers a standing body so its lowest point rests on the floor.
void standOnFloor(MeshBuilder& mb, double floorZ) {
  Vec3 lo, hi;
  mb.bounds(lo, hi);
  mb.translate({0, 0, floorZ - lo.z});
}

// Turns a built body into a fallen one: laid on its back along y, centred on the origin and
// resting on the floor.
void layDown(MeshBuilder& mb, double floorZ, double turn) {
  mb.transform([&](Vec3 v) { return rotateZ(rotateX(v, -kPi / 2), turn); },
               [&](Vec3 n) { return rotateZ(rotateX(n, -kPi / 2), turn); });
  Vec3 lo, hi;
  mb.bounds(lo, hi);
  mb.translate({-(lo.x + hi.x) / 2, -(lo.y + hi.y) / 2, floorZ - lo.z});
}

// One frame of Brask's walk: phase 0..1 around the loop.
BodyPose gunmanWalk(double phase) {
  double a = 2 * kPi * phase;
  BodyPose p;
  p.lean = 4 * kDeg;
  p.twist = 6 * kDeg * std::sin(a);
  double swing = 26 * kDeg;
  for (int side = -1; side <= 1; side += 2) {
    // The left leg leads at phase 0; the right is half a cycle behind.
    double s = side < 0 ? a : a + kPi;
    LegPose& l = side > 0 ? p.rightLeg : p.leftLeg;
    l.pitch = swing * std::sin(s);
    // The knee folds while the leg swings through (moving forward), straightens to land.
    double through = std::max(0.0, std::cos(s));
    l.knee = 6 * kDeg + 42 * kDeg * through * through;
    l.roll = 3 * kDeg;
    l.toe = (l.pitch - l.knee) * 0.5 + 8 * kDeg * through;
  }
  // The free left arm swings against the left leg; the right holds the pistol forward.
  p.leftArm.pitch = -20 * kDeg * std::sin(a);
  p.leftArm.roll = 8 * kDeg;
  p.leftArm.elbow = 18 * kDeg + 8 * kDeg * std::max(0.0, -std::sin(a));
  p.rightArm.pitch = 48 * kDeg + 4 * kDeg * std::sin(a);
  p.rightArm.roll = 12 * kDeg;
  p.rightArm.foreRoll = -18 * kDeg;
  p.rightArm.elbow = 28 * kDeg;
  p.rightArm.fist = true;
  p.rightArm.gun = true;
  p.rightArm.gunDown = 14 * kDeg - 4 * kDeg * std::sin(a);
  p.headPitch = -4 * kDeg;
  return p;
}

BodyPose gunmanFallen() {
  BodyPose p;
  // Toes pointed, as a body lying on its back lets its feet fall.
  p.leftLeg = {12 * kDeg, 10 * kDeg, 20 * kDeg, -75 * kDeg};
  p.rightLeg = {-6 * kDeg, 14 * kDeg, 8 * kDeg, -70 * kDeg};
  p.leftArm = {20 * kDeg, 70 * kDeg, 0, 30 * kDeg, true, false, 0};
  p.rightArm = {-10 * kDeg, 95 * kDeg, 0, 10 * kDeg, true, true, 90 * kDeg};  // pistol flat
  p.headTurn = 35 * kDeg;
  return p;
}

BodyPose fighterStance() {
  // Ready to fight: weight low, left foot forward, fists up.
  BodyPose p;
  p.lean = 6 * kDeg;
  p.twist = -10 * kDeg;
  p.leftLeg = {20 * kDeg, 6 * kDeg, 24 * kDeg, 0};
  p.rightLeg = {-16 * kDeg, 8 * kDeg, 14 * kDeg, 0};
  p.leftLeg.toe = p.leftLeg.pitch - p.leftLeg.knee;
  p.rightLeg.toe = p.rightLeg.pitch - p.rightLeg.knee;
  p.leftArm = {40 * kDeg, 18 * kDeg, -26 * kDeg, 95 * kDeg, true, false, 0};
  p.rightArm = {22 * kDeg, 22 * kDeg, -30 * kDeg, 115 * kDeg, true, false, 0};
  p.headPitch = -6 * kDeg;
  p.hairSway = 2;
  return p;
}

BodyPose fighterFallen() {
  BodyPose p;
  p.leftLeg = {16 * kDeg, 6 * kDeg, 22 * kDeg, -80 * kDeg};
  p.rightLeg = {4 * kDeg, 12 * kDeg, 6 * kDeg, -70 * kDeg};
  p.leftArm = {150 * kDeg, 30 * kDeg, 0, 20 * kDeg, false, false, 0};
  p.rightArm = {10 * kDeg, 60 * kDeg, 0, 40 * kDeg, false, false, 0};
  p.headTurn = -40 * kDeg;
  p.hairSway = -6;
  return p;
}

// The subject: a young tree on a small mound of roots, cut as coarsely as the bodies.
constexpr int kTrunkSides = 6;
constexpr int kBranchSides = 5;
constexpr int kLeafSlices = 7, kLeafStacks = 4;

void buildTree(MeshBuilder& mb, bool broken) {
  MaterialSpec barkMat = litMaterial("tree_bark.bmp");
  MaterialSpec leafMat = litMaterial("tree_leaves.bmp");
  MaterialSpec woodMat = litMaterial("tree_splinters.bmp");
  int bark = mb.addMaterial(barkMat);
  int leaf = mb.addMaterial(leafMat);
  int wood = mb.addMaterial(woodMat);

  const double ground = kGunmanFloorZ;
  auto trunkRings = [&](double fromZ, double toZ) {
    std::vector<MeshBuilder::Ring> rings;
    const double zs[] = {0, 4, 14, 40, 62, 84, 100};
    const double rs[] = {10, 7, 5.6, 4.6, 3.8, 3.0, 2.2};
    for (int k = 0; k < 7; ++k) {
      double z = zs[k];
      if (z < fromZ || z > toZ) continue;
      double bend = 3 * std::sin(z / 40.0);
      rings.push_back({{bend, 0, ground + z}, rs[k], rs[k] * 0.92});
    }
    return rings;
  };
  // Branch ends and leaf clumps of the whole tree, relative to its foot.
  struct Clump {
    Vec3 at;
    Vec3 radii;
  };
  const Vec3 branchFrom[4] = {{1, 0, 52}, {2, 0, 64}, {2, 0, 74}, {2.5, 0, 86}};
  const Vec3 branchTo[4] = {{-20, 6, 78}, {20, -6, 86}, {-8, -16, 94}, {10, 14, 100}};
  const Clump clumps[6] = {{{-20, 6, 84}, {13, 12, 10}},  {{20, -6, 92}, {14, 12, 10}},
                           {{-8, -16, 100}, {12, 11, 9}}, {{10, 14, 104}, {12, 12, 9}},
                           {{2, 0, 110}, {15, 14, 11}},   {{-4, 4, 96}, {14, 14, 10}}};

  // Everything above the break is built in a group of its own so a broken tree can lay it down.
  auto crown = [&](MeshBuilder& m, double fromZ) {
    m.useMaterial(bark);
    std::vector<MeshBuilder::Ring> rings = trunkRings(fromZ, 200);
    if (fromZ > 0) {
      double bend = 3 * std::sin(fromZ / 40.0);
      rings.insert(rings.begin(), {{bend, 0, ground + fromZ}, 4.9, 4.5});
    }
    m.addLoft(rings, {1, 0, 0}, {0, 1, 0}, kTrunkSides, fromZ > 0, true);
    for (int k = 0; k < 4; ++k) {
      Vec3 a = branchFrom[k] + Vec3{0, 0, ground};
      Vec3 b = branchTo[k] + Vec3{0, 0, ground};
      m.addCapsule(a, b, 2.2, 1.2, kBranchSides, 1);
    }
    m.useMaterial(leaf);
    for (const Clump& c : clumps) {
      Frame f;
      f.origin = c.at + Vec3{0, 0, ground};
      m.addEllipsoid(f, c.radii, kLeafSlices, kLeafStacks);
    }
  };

  if (!broken) {
    crown(mb, 0);
    // A pale scar where the bark is knocked off, on the side that faces the player.
    mb.useMaterial(wood);
    Frame scar;
    scar.origin = {0, -5.4, ground + 30};
    mb.addEllipsoid(scar, {2.5, 0.8, 3.5}, 6, 4);
    return;
  }
  // Broken: a jagged stump, and the rest of the tree lying beside it.
  const double breakZ = 24;
  mb.useMaterial(bark);
  std::vector<MeshBuilder::Ring> stump = trunkRings(0, breakZ);
  stump.push_back({{3 * std::sin(breakZ / 40.0), 0, ground + breakZ}, 5.0, 4.6});
  mb.addLoft(stump, {1, 0, 0}, {0, 1, 0}, kTrunkSides, false, false);
  mb.useMaterial(wood);
  // Splinters standing up from the break.
  for (int k = 0; k < 5; ++k) {
    double a = 2 * kPi * k / 5 + 0.3;
    Vec3 base{3 * std::sin(breakZ / 40.0) + 3 * std::cos(a), 3 * std::sin(a), ground + breakZ - 2};
    Vec3 tip = base + Vec3{std::cos(a) * 0.8, std::sin(a) * 0.8, 5.0 + 4.0 * ((k * 37) % 5) / 5.0};
    mb.addCapsule(base, tip, 1.6, 0.2, 5, 1);
  }
  Frame top;
  top.origin = {1.8, 0, ground + breakZ};
  mb.addEllipsoid(top, {4.6, 4.2, 1.4}, 8, 4);

  MeshBuilder fallen;
  fallen.addMaterial(barkMat);
  fallen.addMaterial(leafMat);
  fallen.addMaterial(woodMat);
  crown(fallen, breakZ + 2);
  fallen.useMaterial(wood);
  Frame end;
  end.origin = {3 * std::sin((breakZ + 2) / 40.0), 0, ground + breakZ + 2};
  fallen.addEllipsoid(end, {4.8, 4.4, 1.2}, 8, 4);
  // The crown falls over backwards and a little aside, and comes to rest on the floor.
  fallen.transform(
      [&](Vec3 v) {
        Vec3 q = v - Vec3{0, 0, ground + breakZ};
        q = rotateX(q, kPi / 2 - 0.12);
        q = rotateZ(q, 0.5);
        return q + Vec3{0, 0, ground};
      },
      [&](Vec3 n) { return rotateZ(rotateX(n, kPi / 2 - 0.12), 0.5); });
  Vec3 lo, hi;
  fallen.bounds(lo, hi);
  fallen.translate({0, 0, ground - lo.z});
  mb.append(fallen);
}

}  // namespace

std::map<std::string, MeshBuilder> buildCharacters() {
  std::map<std::string, MeshBuilder> out;
  BodyBuild gunman = gunmanBuild();
  for (int k = 1; k <= kGunmanFrames; ++k) {
    MeshBuilder mb;
    buildHumanoid(mb, gunman, gunmanWalk((k - 1) / static_cast<double>(kGunmanFrames)));
    standOnFloor(mb, kGunmanFloorZ);
    out.emplace("_brask" + std::to_string(k) + ".x", std::move(mb));
  }
  {
    MeshBuilder mb;
    buildHumanoid(mb, gunman, gunmanFallen());
    layDown(mb, kGunmanFloorZ, 0.4);
    out.emplace("_braskd.x", std::move(mb));
  }
  BodyBuild fighter = fighterBuild();
  {
    MeshBuilder mb;
    buildHumanoid(mb, fighter, fighterStance());
    standOnFloor(mb, kYselFloorZ);
    out.emplace("_ysel1.x", std::move(mb));
  }
  {
    MeshBuilder mb;
    buildHumanoid(mb, fighter, fighterFallen());
    layDown(mb, kYselFloorZ, -0.5);
    out.emplace("_yseld.x", std::move(mb));
  }
  {
    MeshBuilder mb;
    buildTree(mb, false);
    out.emplace("_tree1.x", std::move(mb));
  }
  {
    MeshBuilder mb;
    buildTree(mb, true);
    out.emplace("_treed.x", std::move(mb));
  }
  return out;
}

}  // namespace assetgen
