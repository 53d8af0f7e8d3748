// Bodies built from limbs and a posed skeleton.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mesh_builder.h"

namespace assetgen {

inline constexpr int kGunmanFrames = 7;

// One horizontal section of the torso, measured up from the pelvis.
struct TorsoRing {
  double z, y, rx, ry;
};

// Sizes and clothes of a body, in file units.
struct BodyBuild {
  std::string torsoTexture, armTexture, legTexture, footTexture, skinTexture, headTexture;
  std::string extraTexture;  // the gunman's pistol, the fighter's hair
  bool ponytail = false;
  std::vector<TorsoRing> torso;
  double shoulderZ = 0, shoulderHalf = 0, neckZ = 0, neckLength = 0, neckRadius = 0;
  Vec3 headRadii;
  double upperArm = 0, foreArm = 0, upperArmRadius = 0, handLength = 0;
  double hipHalf = 0, hipDrop = 0, thigh = 0, shin = 0, thighRadius = 0;
  double footLength = 0, footWidth = 0, footHeight = 0;
};

// Angles in radians. Pitch swings a limb forward, roll out to its side.
struct LegPose {
  double pitch = 0, roll = 0, knee = 0, toe = 0;
};
struct ArmPose {
  double pitch = 0, roll = 0.1, foreRoll = 0, elbow = 0.2;
  bool fist = false, gun = false;
  double gunDown = 0;  // how far the pistol points below level
};
struct BodyPose {
  double lean = 0, twist = 0, headPitch = 0, headTurn = 0, hairSway = 0;
  LegPose leftLeg, rightLeg;
  ArmPose leftArm, rightArm;
};

// Unit direction of a limb hanging from its joint, swung out by roll and forward by pitch.
Vec3 poseDirection(double side, double roll, double pitch);

// Builds the body with its pelvis at the origin (materials: torso, arms, legs, feet, skin, head
// and the extra one when named).
void buildHumanoid(MeshBuilder& mb, const BodyBuild& build, const BodyPose& pose);

// "_brask1.x" .. "_brask7.x", "_braskd.x", "_ysel1.x", "_yseld.x", "_tree1.x", "_treed.x".
std::map<std::string, MeshBuilder> buildCharacters();

}  // namespace assetgen
