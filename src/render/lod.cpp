#include "render/lod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>
#include <vector>

namespace kestrane {

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(V3 a) {
  return std::sqrt(dot(a, a));
}

// Every direction of the 3 x 3 x 3 grid around the origin: faces, edges and corners of a cube.
std::array<V3, kLodViewCones> coneAxes() {
  std::array<V3, kLodViewCones> axes{};
  int n = 0;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z) {
        if (x == 0 && y == 0 && z == 0) continue;
        const V3 v{double(x), double(y), double(z)};
        const double l = length(v);
        axes[n++] = {v.x / l, v.y / l, v.z / l};
      }
  return axes;
}
const std::array<V3, kLodViewCones> kAxes = coneAxes();

// No direction is further than this from its nearest axis (the widest gap of the 26 directions
// is 27.57 degrees, where a face, an edge and a corner direction meet), so the nearest axis's
// cone always holds the eye; the choice checks it all the same.
constexpr double kConeHalfAngle = 28.0 * 3.14159265358979 / 180.0;
// Faces this close to edge-on towards some eye of a cone stay: rounding must not decide.
constexpr double kPlaneMargin = 1e-3;

int nearestAxis(V3 direction) {
  int best = 0;
  for (int c = 1; c < kLodViewCones; ++c)
    if (dot(kAxes[c], direction) > dot(kAxes[best], direction)) best = c;
  return best;
}

// Union-find over triangles.
int root(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

struct Triangle {
  int subset;
  uint32_t corner[3];  // indices into the vertices
  int welded[3];       // corners with equal positions share a number
};

}  // namespace

int32_t lodViewCone(const Vector3& eye) {
  const V3 e{eye.x, eye.y, eye.z};
  const double r = length(e);
  if (!(r >= kLodMinEyeDistance)) return -1;  // also refuses NaN
  const V3 direction{e.x / r, e.y / r, e.z / r};
  const int c = nearestAxis(direction);
  return dot(kAxes[c], direction) >= std::cos(kConeHalfAngle) ? c : -1;
}

Vector3 eyeInModel(const Matrix& view, const Matrix& world) {
  const Matrix m = matrixInverse(matrixMultiply(world, view));
  // The camera sits at the view's origin; row vectors, so its model position is the last row.
  return m.translation();
}

MeshData cutHiddenFaces(const MeshData& data) {
  MeshData out;
  if (data.subsets.empty()) return out;
  const size_t vertexCount = data.vertices.size();
  auto position = [&](uint32_t i) {
    const MeshVertex& v = data.vertices[i];
    return V3{v.px, v.py, v.pz};
  };
  for (size_t i = 0; i < vertexCount; ++i)
    if (!(length(position(static_cast<uint32_t>(i))) < kLodMinEyeDistance)) return out;

  // Corners at one position are one point of the surface, whatever their normals and texture
  // coordinates.
  std::map<std::tuple<float, float, float>, int> pointOf;
  std::vector<int> welded(vertexCount);
  for (size_t i = 0; i < vertexCount; ++i) {
    const MeshVertex& v = data.vertices[i];
    welded[i] = pointOf.emplace(std::tuple{v.px, v.py, v.pz}, int(pointOf.size())).first->second;
  }

  std::vector<Triangle> triangles;
  for (size_t s = 0; s < data.subsets.size(); ++s) {
    const std::vector<uint32_t>& idx = data.subsets[s].indices;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
      Triangle t{int(s), {idx[i], idx[i + 1], idx[i + 2]}, {-1, -1, -1}};
      if (t.corner[0] < vertexCount && t.corner[1] < vertexCount && t.corner[2] < vertexCount)
        for (int k = 0; k < 3; ++k) t.welded[k] = welded[t.corner[k]];
      triangles.push_back(t);
    }
  }
  auto proper = [](const Triangle& t) {
    return t.welded[0] >= 0 && t.welded[0] != t.welded[1] && t.welded[1] != t.welded[2] &&
           t.welded[2] != t.welded[0];
  };

  // Parts: triangles joined by shared edges. A part is closed when each of its edges is met
  // once in each direction, which also makes its winding consistent.
  std::map<std::pair<int, int>, std::vector<int>> edges;  // directed edge -> triangles
  for (size_t t = 0; t < triangles.size(); ++t) {
    if (!proper(triangles[t])) continue;
    for (int k = 0; k < 3; ++k)
      edges[{triangles[t].welded[k], triangles[t].welded[(k + 1) % 3]}].push_back(int(t));
  }
  std::vector<int> parent(triangles.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::vector<bool> open(triangles.size(), false);
  for (const auto& [edge, users] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    const bool matched = users.size() == 1 && back != edges.end() && back->second.size() == 1;
    for (int t : users) {
      if (!matched) open[t] = true;
      if (back != edges.end())
        for (int u : back->second) parent[root(parent, t)] = root(parent, u);
      for (int u : users) parent[root(parent, t)] = root(parent, u);
    }
  }
  // A part is open if any of its triangles is; its signed volume says whether the winding
  // turns its faces outward or inward.
  std::map<int, bool> partOpen;
  std::map<int, double> partVolume;
  for (size_t t = 0; t < triangles.size(); ++t) {
    if (!proper(triangles[t])) continue;
    const int r = root(parent, int(t));
    partOpen[r] = partOpen[r] || open[t];
    const Triangle& tri = triangles[t];
    partVolume[r] +=
        dot(position(tri.corner[0]), cross(position(tri.corner[1]), position(tri.corner[2])));
  }

  // Per triangle: its outward unit normal and plane, when it lies on a closed part.
  struct Plane {
    bool cut = false;
    V3 n;
    double d = 0;
  };
  std::vector<Plane> planes(triangles.size());
  for (size_t t = 0; t < triangles.size(); ++t) {
    if (!proper(triangles[t])) continue;
    const int r = root(parent, int(t));
    if (partOpen[r] || partVolume[r] == 0) continue;
    const Triangle& tri = triangles[t];
    const V3 p0 = position(tri.corner[0]);
    V3 n = cross(position(tri.corner[1]) - p0, position(tri.corner[2]) - p0);
    const double l = length(n);
    if (!(l > 0)) continue;
    const double sign = partVolume[r] > 0 ? 1.0 : -1.0;
    n = {sign * n.x / l, sign * n.y / l, sign * n.z / l};
    planes[t] = {true, n, dot(n, p0)};
  }

  if (std::none_of(planes.begin(), planes.end(), [](const Plane& p) { return p.cut; })) return out;
  out.vertices = data.vertices;
  const size_t n = data.subsets.size();
  out.subsets.resize(n * kLodViewCones);
  for (int c = 0; c < kLodViewCones; ++c) {
    for (size_t s = 0; s < n; ++s) {
      MeshData::Subset& cut = out.subsets[c * n + s];
      cut.material = data.subsets[s].material;
      cut.textureFile = data.subsets[s].textureFile;
    }
    for (size_t t = 0; t < triangles.size(); ++t) {
      const Triangle& tri = triangles[t];
      const Plane& p = planes[t];
      if (p.cut) {
        // The nearest any eye of the cone comes to the face's front: its direction's largest
        // component along the normal, at the nearest distance (that component is negative, or
        // the face is kept).
        const double angle = std::acos(std::clamp(dot(p.n, kAxes[c]), -1.0, 1.0));
        const double reach = std::cos(std::max(0.0, angle - kConeHalfAngle));
        if (reach < 0 && kLodMinEyeDistance * reach < p.d - kPlaneMargin) continue;
      }
      std::vector<uint32_t>& idx = out.subsets[c * n + tri.subset].indices;
      idx.insert(idx.end(), tri.corner, tri.corner + 3);
    }
  }
  return out;
}

}  // namespace kestrane
