/*
 * Builds meshes from parametric shapes and serialises them as .x text. Shape methods either sample
 * a surface through addGrid or place their own vertices, and both routes end in addVertex and
 * addTriangle, which make normals unit length, settle winding and drop flat triangles. Vertices,
 * faces and materials sit in three vectors tied together by index, so a vertex must be added
 * before a triangle names it, and each new triangle keeps the material that is current at that
 * moment. translate and transform move the stored vertices afterwards, and toXText reads the
 * result without changing it.
 */
#include "mesh_builder.h"

#include <algorithm>
#include <cstdio>

namespace assetgen {

namespace {

// Points closer than this (in file units) count as one: a ring of them is a pole.
constexpr double kSamePoint = 1e-9;

// Fixed six-decimal numbers, with negative zero written as zero, so the files are byte-stable.
void appendNumber(std::string& out, double value) {
  // Without this, -0.0000002 would print as "-0.000000", which differs in bytes from a plain zero.
  if (std::fabs(value) < 5e-7) value = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%.6f", value);
  out += text;
}

// Every component ends in its own semicolon and one more closes the colour, so (1, 0.5, 0) without
// alpha becomes "1.000000;0.500000;0.000000;;".
void appendColor(std::string& out, const Rgba& c, bool withAlpha) {
  appendNumber(out, c.r);
  out += ';';
  appendNumber(out, c.g);
  out += ';';
  appendNumber(out, c.b);
  out += ';';
  if (withAlpha) {
    appendNumber(out, c.a);
    out += ';';
  }
  out += ";\n";
}

}  // namespace

// A quarter turn takes +y to +z.
Vec3 rotateX(Vec3 v, double a) {
  double c = std::cos(a), s = std::sin(a);
  return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
// A quarter turn takes +z to +x, which is why the signs of s are mirrored against the other two.
Vec3 rotateY(Vec3 v, double a) {
  double c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
// A quarter turn takes +x to +y.
Vec3 rotateZ(Vec3 v, double a) {
  double c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// A zero axis normalises to (0, 0, 1) and gives the identity axes, so a capsule whose two ends
// coincide still gets a usable frame.
Frame frameAlong(Vec3 origin, Vec3 axis) {
  Frame f;
  f.origin = origin;
  f.az = normalize(axis);
  // Any reference not parallel to the axis gives a stable pair of side axes.
  Vec3 ref = std::fabs(f.az.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  // The 0.9 limit keeps this cross product at least about 0.43 long, well away from zero. Since ax
  // and az are then perpendicular unit vectors, ay needs no normalising.
  f.ax = normalize(cross(ref, f.az));
  f.ay = cross(f.az, f.ax);
  return f;
}

// The returned index is what useMaterial expects; adding a material does not select it.
int MeshBuilder::addMaterial(const MaterialSpec& material) {
  materials_.push_back(material);
  return static_cast<int>(materials_.size()) - 1;
}

// A zero normal is stored as (0, 0, 1), the fallback of normalize.
uint32_t MeshBuilder::addVertex(Vec3 p, Vec3 n, double u, double v) {
  vertices_.push_back({p, normalize(n), u, v});
  return static_cast<uint32_t>(vertices_.size() - 1);
}

// Callers may pass corners in either order: if the geometric normal g opposes the sum of the
// vertex normals, swapping b and c turns the triangle round. The length of g is twice the area, so
// corners that coincide or lie on a line are dropped here.
void MeshBuilder::addTriangle(uint32_t a, uint32_t b, uint32_t c) {
  const Vertex& va = vertices_[a];
  const Vertex& vb = vertices_[b];
  const Vertex& vc = vertices_[c];
  Vec3 g = cross(vb.p - va.p, vc.p - va.p);
  if (length(g) < kSamePoint) return;
  Vec3 n = va.n + vb.n + vc.n;
  if (dot(g, n) < 0) std::swap(b, c);
  faces_.push_back({a, b, c, current_});
}

// Splits along the a-c diagonal; if two neighbouring corners coincide, one half is dropped and the
// other survives.
void MeshBuilder::addQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  addTriangle(a, b, c);
  addTriangle(a, c, d);
}

// Needs at least one column and one row, because both are divisors and a pole looks at the row
// beside it.
void MeshBuilder::addGrid(int columns, int rows, bool closed,
                          const std::function<Vec3(int, int)>& at, UvRect uv) {
  auto sample = [&](int i, int j) {
    // The neighbour lookups below ask for columns -1 and columns + 1; with 8 columns these become
    // 7 and 1. Column 8 becomes exactly column 0, so the seam closes without rounding error.
    if (closed) i = ((i % columns) + columns) % columns;
    return at(i, j);
  };
  auto rowCentre = [&](int j) {
    Vec3 sum;
    // A closed row leaves out its repeated column, which would pull the centre towards the seam.
    int count = closed ? columns : columns + 1;
    for (int i = 0; i < count; ++i) sum = sum + sample(i, j);
    return sum * (1.0 / count);
  };
  auto isPole = [&](int j) {
    Vec3 first = sample(0, j);
    for (int i = 1; i <= columns; ++i)
      if (length(sample(i, j) - first) > kSamePoint) return false;
    return true;
  };

  // Each row stores columns + 1 vertices even when closed. The two at the seam share position and
  // normal but carry u0 and u1, so the texture does not run backwards across the last column.
  uint32_t base = static_cast<uint32_t>(vertices_.size());
  for (int j = 0; j <= rows; ++j) {
    bool pole = isPole(j);
    Vec3 centre = rowCentre(j);
    for (int i = 0; i <= columns; ++i) {
      Vec3 p = sample(i, j);
      Vec3 n;
      if (pole) {
        int neighbour = j == 0 ? 1 : j - 1;
        n = p - rowCentre(neighbour);
      } else {
        Vec3 around = closed ? sample(i + 1, j) - sample(i - 1, j)
                             : sample(std::min(i + 1, columns), j) - sample(std::max(i - 1, 0), j);
        Vec3 along = sample(i, std::min(j + 1, rows)) - sample(i, std::max(j - 1, 0));
        // A pole next door makes the central difference lopsided but still well defined.
        n = cross(around, along);
        // Coinciding neighbours leave no usable cross product, so the direction out from the row's
        // centre stands in. The next line uses that same direction to turn normals outward,
        // whichever way the rows run.
        if (length(n) < kSamePoint) n = p - centre;
        if (dot(n, p - centre) < 0) n = n * -1.0;
      }
      double u = uv.u0 + (uv.u1 - uv.u0) * i / columns;
      double v = uv.v0 + (uv.v1 - uv.v0) * j / rows;
      addVertex(p, n, u, v);
    }
  }
  uint32_t stride = static_cast<uint32_t>(columns + 1);
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      uint32_t a = base + j * stride + i;
      // Next to a pole two corners coincide, leaving one triangle per column: 8 slices and 6
      // stacks give 96 - 16 = 80 triangles.
      addQuad(a, a + 1, a + 1 + stride, a + stride);
    }
  }
}

// Corner order decides the facing: (0,0,0), (1,0,0), (1,1,0) gives the normal (0, 0, 1).
void MeshBuilder::addFlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, UvRect uv) {
  Vec3 n = normalize(cross(b - a, c - a));
  uint32_t ia = addVertex(a, n, uv.u0, uv.v0);
  uint32_t ib = addVertex(b, n, uv.u1, uv.v0);
  uint32_t ic = addVertex(c, n, uv.u1, uv.v1);
  uint32_t id = addVertex(d, n, uv.u0, uv.v1);
  addQuad(ia, ib, ic, id);
}

// Every face gets four vertices of its own, 24 in all, because shared corners could not hold three
// different normals. The s and t axes only place corners and UVs; for +x, s cross t points inward
// and addTriangle reverses the winding.
void MeshBuilder::addBox(const Frame& f, Vec3 h, UvRect uv) {
  // Each face: its outward axis and the two axes spanning it.
  struct Side {
    Vec3 n, s, t;
  };
  const Side sides[6] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {{0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
  };
  auto scaled = [&](Vec3 v) { return Vec3{v.x * h.x, v.y * h.y, v.z * h.z}; };
  for (const Side& side : sides) {
    Vec3 c = scaled(side.n);
    Vec3 s = scaled(side.s);
    Vec3 t = scaled(side.t);
    Vec3 n = f.direction(side.n);
    uint32_t a = addVertex(f.point(c - s - t), n, uv.u0, uv.v0);
    uint32_t b = addVertex(f.point(c + s - t), n, uv.u1, uv.v0);
    uint32_t cc = addVertex(f.point(c + s + t), n, uv.u1, uv.v1);
    uint32_t d = addVertex(f.point(c - s + t), n, uv.u0, uv.v1);
    addQuad(a, b, cc, d);
  }
}

void MeshBuilder::addEllipsoid(const Frame& f, Vec3 r, int slices, int stacks, UvRect uv) {
  addGrid(
      slices, stacks, true,
      [&](int i, int j) {
        // Theta 0 lies on +y, so the texture seam is there and the middle of u falls on -y. Row 0
        // is the +z pole.
        double theta = 2 * kPi * i / slices;
        double phi = kPi * j / stacks;
        return f.point({r.x * std::sin(phi) * std::sin(theta),
                        r.y * std::sin(phi) * std::cos(theta), r.z * std::cos(phi)});
      },
      uv);
}

void MeshBuilder::addCapsule(Vec3 a, Vec3 b, double ra, double rb, int sides, int capRows,
                             UvRect uv) {
  Frame f = frameAlong(a, b - a);
  double len = length(b - a);
  // Rings from the pole beyond a, over the body, to the pole beyond b.
  struct RingAt {
    double z, r;
  };
  std::vector<RingAt> rings;
  for (int k = 0; k <= capRows; ++k) {
    double angle = kPi / 2 * k / capRows;
    rings.push_back({-ra * std::cos(angle), ra * std::sin(angle)});
  }
  // Counts down so that z keeps rising along the list. With capRows 1 the rings sit at z = -ra, 0,
  // len and len + rb, with radii 0, ra, rb and 0.
  for (int k = capRows; k >= 0; --k) {
    double angle = kPi / 2 * k / capRows;
    rings.push_back({len + rb * std::cos(angle), rb * std::sin(angle)});
  }
  addGrid(
      sides, static_cast<int>(rings.size()) - 1, true,
      [&](int i, int j) {
        double theta = 2 * kPi * i / sides;
        return f.point({rings[j].r * std::sin(theta), rings[j].r * std::cos(theta), rings[j].z});
      },
      uv);
}

// Needs at least two rings, since each cap takes its direction from the neighbouring ring's
// centre.
void MeshBuilder::addLoft(const std::vector<Ring>& rings, Vec3 xAxis, Vec3 yAxis, int sides,
                          bool capStart, bool capEnd, UvRect uv) {
  auto at = [&](int i, int j) {
    double theta = 2 * kPi * i / sides;
    const Ring& r = rings[j];
    return r.centre + xAxis * (r.rx * std::sin(theta)) + yAxis * (r.ry * std::cos(theta));
  };
  addGrid(sides, static_cast<int>(rings.size()) - 1, true, at, uv);
  // The rim is added again with the flat cap normal, because reusing the tube's vertices would
  // shade the edge as if it were rounded. The whole cap samples one texture line, v.
  auto cap = [&](int j, int neighbour, double v) {
    Vec3 n = normalize(rings[j].centre - rings[neighbour].centre);
    uint32_t centre = addVertex(rings[j].centre, n, (uv.u0 + uv.u1) / 2, v);
    uint32_t first = static_cast<uint32_t>(vertices_.size());
    for (int i = 0; i <= sides; ++i) addVertex(at(i, j), n, uv.u0 + (uv.u1 - uv.u0) * i / sides, v);
    for (int i = 0; i < sides; ++i) addTriangle(centre, first + i, first + i + 1);
  };
  int last = static_cast<int>(rings.size()) - 1;
  if (capStart) cap(0, 1, uv.v0);
  if (capEnd) cap(last, last - 1, uv.v1);
}

void MeshBuilder::addCylinder(Vec3 base, double height, double rBottom, double rTop, int sides,
                              bool caps, UvRect uv, double uRepeat) {
  // Arena geometry is y-up; u follows the world angle so baked shading agrees on every pillar.
  auto at = [&](int i, int j) {
    double theta = 2 * kPi * i / sides;
    double r = j == 0 ? rBottom : rTop;
    return base + Vec3{r * std::cos(theta), j * height, r * std::sin(theta)};
  };
  UvRect wrapped = uv;
  // Only the side repeats the texture; the caps below go back to the plain uv.
  wrapped.u1 = uv.u0 + (uv.u1 - uv.u0) * uRepeat;
  // Rows from the top so v runs down the texture.
  addGrid(
      sides, 1, true, [&](int i, int j) { return at(i, 1 - j); }, wrapped);
  if (!caps) return;
  // Both ends share the same corner order, as addTriangle winds each to its normal. The rim's v
  // lies a tenth into the rectangle: a v range of 0.2 to 0.8 puts the centre at 0.2 and the rim at
  // 0.26.
  for (int end = 0; end < 2; ++end) {
    Vec3 n{0, end == 0 ? -1.0 : 1.0, 0};
    double r = end == 0 ? rBottom : rTop;
    Vec3 c = base + Vec3{0, end * height, 0};
    uint32_t centre = addVertex(c, n, (uv.u0 + uv.u1) / 2, uv.v0);
    uint32_t first = static_cast<uint32_t>(vertices_.size());
    for (int i = 0; i <= sides; ++i) {
      double theta = 2 * kPi * i / sides;
      addVertex(c + Vec3{r * std::cos(theta), 0, r * std::sin(theta)}, n,
                uv.u0 + (uv.u1 - uv.u0) * i / sides, uv.v0 + (uv.v1 - uv.v0) * 0.1);
    }
    for (int i = 0; i < sides; ++i) addTriangle(centre, first + i, first + i + 1);
  }
}

size_t MeshBuilder::triangleCount() const {
  return faces_.size();
}

// Vertices that no face uses count too. An empty mesh leaves lo at 1e300 and hi at -1e300, so lo >
// hi marks it.
void MeshBuilder::bounds(Vec3& lo, Vec3& hi) const {
  lo = {1e300, 1e300, 1e300};
  hi = {-1e300, -1e300, -1e300};
  for (const Vertex& v : vertices_) {
    lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
    hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
  }
}

void MeshBuilder::translate(Vec3 by) {
  for (Vertex& v : vertices_) v.p = v.p + by;
}

// Faces keep the winding fixed when they were added, so a mapping that mirrors positions would
// leave them facing against their normals.
void MeshBuilder::transform(const std::function<Vec3(Vec3)>& position,
                            const std::function<Vec3(Vec3)>& normal) {
  for (Vertex& v : vertices_) {
    v.p = position(v.p);
    v.n = normalize(normal(v.n));
  }
}

// Materials are not copied. The other mesh must be a different object, because the loop grows
// faces_ while reading its faces.
void MeshBuilder::append(const MeshBuilder& other) {
  uint32_t base = static_cast<uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), other.vertices_.begin(), other.vertices_.end());
  for (const Face& f : other.faces_)
    faces_.push_back({f.a + base, f.b + base, f.c + base, f.material});
}

std::vector<size_t> MeshBuilder::trianglesPerMaterial() const {
  std::vector<size_t> counts(materials_.size(), 0);
  // Every face's material index must already have been added, or this writes past the counts.
  for (const Face& f : faces_) ++counts[f.material];
  return counts;
}

std::vector<MeshBuilder::Triangle> MeshBuilder::triangles() const {
  std::vector<Triangle> out;
  for (const Face& f : faces_) out.push_back({f.a, f.b, f.c, f.material});
  return out;
}

std::string MeshBuilder::toXText(const std::string& meshName) const {
  // Only vertices some face uses are written, renumbered in order of first appearance.
  std::vector<int64_t> remap(vertices_.size(), -1);
  // Faces (5,2,7) and (7,2,9) give the order 5, 2, 7, 9 and are written as (0,1,2) and (2,1,3).
  std::vector<uint32_t> order;
  for (const Face& f : faces_) {
    for (uint32_t i : {f.a, f.b, f.c}) {
      if (remap[i] < 0) {
        remap[i] = static_cast<int64_t>(order.size());
        order.push_back(i);
      }
    }
  }
  // Faces grouped by material keep each subset's triangles together.
  std::vector<Face> faces = faces_;
  // A stable sort keeps the order of adding within a material, so equal keys cannot change the
  // output bytes.
  std::stable_sort(faces.begin(), faces.end(),
                   [](const Face& a, const Face& b) { return a.material < b.material; });

  std::string out = "xof 0303txt 0032\n\n";
  out += "Mesh " + meshName + " {\n " + std::to_string(order.size()) + ";\n";
  for (size_t k = 0; k < order.size(); ++k) {
    const Vec3& p = vertices_[order[k]].p;
    out += ' ';
    appendNumber(out, p.x);
    out += ';';
    appendNumber(out, p.y);
    out += ';';
    appendNumber(out, p.z);
    out += k + 1 < order.size() ? ";,\n" : ";;\n";
  }
  // Written twice, for positions and for normals: both lists follow the same vertex order, so the
  // same indices serve both.
  auto appendFaces = [&](std::string& o) {
    o += ' ' + std::to_string(faces.size()) + ";\n";
    for (size_t k = 0; k < faces.size(); ++k) {
      o += " 3;" + std::to_string(remap[faces[k].a]) + ',' + std::to_string(remap[faces[k].b]) +
           ',' + std::to_string(remap[faces[k].c]);
      o += k + 1 < faces.size() ? ";,\n" : ";;\n";
    }
  };
  appendFaces(out);

  out += "\n MeshNormals {\n " + std::to_string(order.size()) + ";\n";
  for (size_t k = 0; k < order.size(); ++k) {
    const Vec3& n = vertices_[order[k]].n;
    out += ' ';
    appendNumber(out, n.x);
    out += ';';
    appendNumber(out, n.y);
    out += ';';
    appendNumber(out, n.z);
    out += k + 1 < order.size() ? ";,\n" : ";;\n";
  }
  appendFaces(out);
  out += " }\n";

  out += "\n MeshTextureCoords {\n " + std::to_string(order.size()) + ";\n";
  for (size_t k = 0; k < order.size(); ++k) {
    const Vertex& v = vertices_[order[k]];
    out += ' ';
    appendNumber(out, v.u);
    out += ';';
    appendNumber(out, v.v);
    out += k + 1 < order.size() ? ";,\n" : ";;\n";
  }
  out += " }\n";

  out += "\n MeshMaterialList {\n " + std::to_string(materials_.size()) + ";\n " +
         std::to_string(faces.size()) + ";\n";
  // Must walk the sorted copy, since the nth index belongs to the nth face written above.
  for (size_t k = 0; k < faces.size(); ++k) {
    out += ' ' + std::to_string(faces[k].material);
    out += k + 1 < faces.size() ? ",\n" : ";;\n";
  }
  // Unused materials are written as well, which keeps the face indices valid.
  for (const MaterialSpec& m : materials_) {
    out += "\n  Material {\n  ";
    appendColor(out, m.diffuse, true);
    out += "  ";
    appendNumber(out, m.power);
    out += ";\n  ";
    appendColor(out, m.specular, false);
    out += "  ";
    appendColor(out, m.emissive, false);
    if (!m.texture.empty()) out += "   TextureFilename {\n    \"" + m.texture + "\";\n   }\n";
    out += "  }\n";
  }
  out += " }\n}\n";
  return out;
}

}  // namespace assetgen
