// A cheaper copy of a body for when it is seen from afar: each subset without the faces that
// cannot show from a given range of eye positions. On the software rasteriser a body's cost is
// its triangles with pixels, and the game draws bodies with both faces, so the back half of
// every closed part (limbs, head, hands, feet) was set up and shaded only to lose the depth test
// to its own front. Dropping only those faces leaves the picture as it was.
#pragma once

#include <cstdint>

#include "base/d3dmath.h"
#include "base/device.h"

namespace kestrane {

// The eye ranges: cones of directions from the mesh's origin, at least this far from it (in the
// mesh's own units). Nearer eyes, or eyes in no cone, see the whole mesh.
inline constexpr float kLodMinEyeDistance = 200.0f;
inline constexpr int32_t kLodViewCones = 26;

// The data of the cut mesh: subset c * n + i is subset i (of n) less the triangles that face away
// from every eye in cone c and lie on a closed, consistently wound part of the mesh. Empty when
// the mesh has no subset, has no closed part or reaches as far as the minimum eye distance.
MeshData cutHiddenFaces(const MeshData& data);

// The cone that holds an eye given in the mesh's own coordinates, or -1 when none does.
int32_t lodViewCone(const Vector3& eye);

// Where the eye is in the coordinates of a mesh drawn with `world` under `view`.
Vector3 eyeInModel(const Matrix& view, const Matrix& world);

}  // namespace kestrane
