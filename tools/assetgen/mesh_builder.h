// Building triangle meshes out of simple shapes and writing them as DirectX .x text files.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

inline constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, Vec3 a) {
  return a * s;
}
inline double dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Vec3 a) {
  return std::sqrt(dot(a, a));
}
inline Vec3 normalize(Vec3 a) {
  double l = length(a);
  return l > 1e-12 ? a * (1.0 / l) : Vec3{0, 0, 1};
}
inline Vec3 lerp(Vec3 a, Vec3 b, double t) {
  return a + (b - a) * t;
}

// Rotations used to pose limbs (angles in radians, right-handed about each axis).
Vec3 rotateX(Vec3 v, double a);
Vec3 rotateY(Vec3 v, double a);
Vec3 rotateZ(Vec3 v, double a);

// An orthonormal frame: where a shape's local x, y and z axes point, and where its origin sits.
struct Frame {
  Vec3 origin;
  Vec3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
  Vec3 point(Vec3 local) const { return origin + ax * local.x + ay * local.y + az * local.z; }
  Vec3 direction(Vec3 local) const { return ax * local.x + ay * local.y + az * local.z; }
};
// A frame whose z axis runs along `axis`; x and y are chosen stably around it.
Frame frameAlong(Vec3 origin, Vec3 axis);

struct Rgba {
  double r = 1, g = 1, b = 1, a = 1;
};

// One material of the file: the colour the lights see, its shine and its glow, and the texture.
struct MaterialSpec {
  Rgba diffuse;
  double power = 8;
  Rgba specular{0.1, 0.1, 0.1, 1};
  Rgba emissive{0, 0, 0, 1};
  std::string texture;  // empty: no TextureFilename
};

// Rectangle of texture space a shape is spread over.
struct UvRect {
  double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

struct Vertex {
  Vec3 p, n;
  double u = 0, v = 0;
};

class MeshBuilder {
 public:
  int addMaterial(const MaterialSpec& material);
  void useMaterial(int index) { current_ = index; }

  uint32_t addVertex(Vec3 p, Vec3 n, double u, double v);
  // Adds the triangle facing the way its vertex normals point (clockwise seen from outside,
  // the front face of a left-handed renderer). Degenerate triangles are dropped.
  void addTriangle(uint32_t a, uint32_t b, uint32_t c);
  void addQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

  // A surface sampled on a grid: `at(i, j)` for i = 0..columns (around; column `columns`
  // repeats column 0 when `closed`), j = 0..rows. Normals come from the grid itself; where a
  // row collapses to a point (a pole) the normal points away from the neighbouring row.
  void addGrid(int columns, int rows, bool closed, const std::function<Vec3(int, int)>& at,
               UvRect uv = {});
  // A flat quad with one normal; corners in order around the edge.
  void addFlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, UvRect uv = {});
  // A box in a frame: half sizes along the frame's axes, UVs per face spread over `uv`.
  void addBox(const Frame& frame, Vec3 half, UvRect uv = {});
  // An ellipsoid in a frame; texture u runs around the z axis starting behind (-y), so a face
  // painted at the middle of the texture looks along -y.
  void addEllipsoid(const Frame& frame, Vec3 radii, int slices, int stacks, UvRect uv = {});
  // A limb from a to b with rounded ends of radii ra and rb.
  void addCapsule(Vec3 a, Vec3 b, double ra, double rb, int sides, int capRows, UvRect uv = {});
  // A tube through rings: each ring has a centre and half widths along the frame's x and y.
  struct Ring {
    Vec3 centre;
    double rx, ry;
  };
  void addLoft(const std::vector<Ring>& rings, Vec3 xAxis, Vec3 yAxis, int sides, bool capStart,
               bool capEnd, UvRect uv = {});
  // A vertical cylinder (optionally tapered), open or capped, u aligned to the world angle.
  void addCylinder(Vec3 base, double height, double rBottom, double rTop, int sides, bool caps,
                   UvRect uv = {}, double uRepeat = 1);

  size_t triangleCount() const;
  size_t vertexCount() const { return vertices_.size(); }
  const std::vector<Vertex>& vertices() const { return vertices_; }
  // Bounding box of every vertex.
  void bounds(Vec3& lo, Vec3& hi) const;
  // Moves every vertex (used to rest a posed body on the floor).
  void translate(Vec3 by);
  // Maps every position and normal (used to lay a body down).
  void transform(const std::function<Vec3(Vec3)>& position,
                 const std::function<Vec3(Vec3)>& normal);
  // Adds another mesh's triangles; its material indices must mean the same materials here.
  void append(const MeshBuilder& other);
  // Materials in order, and how many triangles use each.
  const std::vector<MaterialSpec>& materials() const { return materials_; }
  std::vector<size_t> trianglesPerMaterial() const;
  // Each triangle as three vertex indices with its material (for the title's renderer).
  struct Triangle {
    uint32_t a, b, c;
    int material;
  };
  std::vector<Triangle> triangles() const;

  // The whole mesh as a DirectX .x text file.
  std::string toXText(const std::string& meshName) const;

 private:
  struct Face {
    uint32_t a, b, c;
    int material;
  };
  std::vector<Vertex> vertices_;
  std::vector<Face> faces_;
  std::vector<MaterialSpec> materials_;
  int current_ = 0;
};

}  // namespace assetgen
