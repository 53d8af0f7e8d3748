/*
 * Draws textured meshes into an image on the CPU. The constructor fixes the camera axes and focal
 * length; draw lights each vertex, moves it to camera space, clips triangles at the near plane and
 * passes the pieces to rasterTriangle, which fills the pixels that win the depth test. image_ and
 * depth_ persist between draw calls, so nearer surfaces win whatever the mesh order.
 * fillBackground overwrites colour without touching depth, so it has to run before the meshes.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace assetgen {

namespace {

// Keeps the divisions by view depth away from zero; project and the clipping share this limit.
constexpr double kNear = 0.05;

// Texel centres lie at half positions, hence the 0.5. On a 4-wide image u = 0.5 gives x = 1.5, an
// even blend of texels 1 and 2, while u = 0 blends texels 3 and 0, so textures repeat.
Color sampleBilinear(const Image& img, double u, double v) {
  double x = u * img.width() - 0.5, y = v * img.height() - 0.5;
  double fx = std::floor(x), fy = std::floor(y);
  double tx = x - fx, ty = y - fy;
  auto texel = [&](int ix, int iy) {
    // The remainder of a negative number is negative in C++: -1 % 4 is -1, and adding 4 brings it
    // to 3.
    ix = ((ix % img.width()) + img.width()) % img.width();
    iy = ((iy % img.height()) + img.height()) % img.height();
    return img.at(ix, iy);
  };
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  Color a = mix(texel(ix, iy), texel(ix + 1, iy), tx);
  Color b = mix(texel(ix, iy + 1), texel(ix + 1, iy + 1), tx);
  return mix(a, b, ty);
}

}  // namespace

Rasterizer::Rasterizer(int width, int height, const Camera& camera)
    : width_(width),
      height_(height),
      camera_(camera),
      image_(width, height),
      depth_(static_cast<size_t>(width) * height, std::numeric_limits<double>::infinity()) {
  // Left-handed camera, as the game's: x right, y up, z into the screen.
  forward_ = normalize(camera.target - camera.eye);
  // Looking straight up or down makes the cross product zero; normalize then returns (0, 0, 1),
  // still at right angles to forward.
  right_ = normalize(cross(Vec3{0, 1, 0}, forward_));
  up_ = cross(forward_, right_);
  // Pixels per unit of x/z or y/z: height 600 and fovY 1.0 give about 549. Width does not enter,
  // so a wider image shows more at the sides.
  focal_ = (height_ / 2.0) / std::tan(camera.fovY / 2);
}

void Rasterizer::fillBackground(const std::function<Color(double v)>& sky) {
  for (int y = 0; y < height_; ++y) {
    Color c = sky((y + 0.5) / height_);
    for (int x = 0; x < width_; ++x) image_.set(x, y, c);
  }
}

Vec3 Rasterizer::toView(Vec3 w) const {
  Vec3 d = w - camera_.eye;
  return {dot(d, right_), dot(d, up_), dot(d, forward_)};
}

// On false the outputs are left untouched. A true result can still lie outside the image; its
// depth is measured like depth_, so it compares directly with depthAt.
bool Rasterizer::project(Vec3 world, double& sx, double& sy, double& depth) const {
  Vec3 v = toView(world);
  if (v.z <= kNear) return false;
  sx = width_ / 2.0 + v.x / v.z * focal_;
  sy = height_ / 2.0 - v.y / v.z * focal_;
  depth = v.z;
  return true;
}

double Rasterizer::depthAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return std::numeric_limits<double>::infinity();
  return depth_[static_cast<size_t>(y) * width_ + x];
}

void Rasterizer::draw(const MeshBuilder& mesh, const std::map<std::string, Image>& textures,
                      const std::function<Vec3(Vec3)>& toWorld,
                      const std::function<Vec3(Vec3)>& normalToWorld, const Lighting& lighting) {
  const std::vector<Vertex>& verts = mesh.vertices();
  std::vector<ClipVertex> cv(verts.size());
  for (size_t i = 0; i < verts.size(); ++i) {
    Vec3 w = toWorld(verts[i].p);
    Color shade{1, 1, 1, 1};
    if (lighting.lit) {
      Vec3 n = normalize(normalToWorld(verts[i].n));
      // Negated because keyDirection is the way the light travels; surfaces turned away get zero.
      double key = std::max(0.0, -dot(n, normalize(lighting.keyDirection)));
      Vec3 toEye = normalize(camera_.eye - w);
      // Grows towards the silhouette: 0 facing the eye, 0.125 at 60 degrees, 1 edge-on.
      double rim = std::pow(1 - std::fabs(dot(n, toEye)), 3);
      shade = {lighting.ambient.r + lighting.key.r * key + lighting.rim.r * rim,
               lighting.ambient.g + lighting.key.g * key + lighting.rim.g * rim,
               lighting.ambient.b + lighting.key.b * key + lighting.rim.b * rim, 1};
    }
    cv[i] = {toView(w), verts[i].u, verts[i].v, shade};
  }
  std::vector<const Image*> materialTextures;
  for (const MaterialSpec& m : mesh.materials()) {
    // A texture name not in the map yields null, which rasterTriangle paints flat grey.
    auto it = textures.find(m.texture);
    materialTextures.push_back(it == textures.end() ? nullptr : &it->second);
  }
  for (const MeshBuilder::Triangle& t : mesh.triangles()) {
    // Clip against the near plane, then fan the polygon into triangles.
    ClipVertex in[3] = {cv[t.a], cv[t.b], cv[t.c]};
    std::vector<ClipVertex> poly;
    // One corner in front leaves a triangle, two leave a quad, none leaves nothing for the fan.
    for (int k = 0; k < 3; ++k) {
      const ClipVertex& p = in[k];
      const ClipVertex& q = in[(k + 1) % 3];
      bool pIn = p.view.z > kNear, qIn = q.view.z > kNear;
      if (pIn) poly.push_back(p);
      if (pIn != qIn) {
        // From depth 0.25 to -0.15 this is -0.2 / -0.4 = 0.5. The depths differ whenever this
        // runs.
        double s = (kNear - p.view.z) / (q.view.z - p.view.z);
        poly.push_back({lerp(p.view, q.view, s), p.u + (q.u - p.u) * s, p.v + (q.v - p.v) * s,
                        mix(p.shade, q.shade, s)});
      }
    }
    for (size_t k = 1; k + 1 < poly.size(); ++k)
      rasterTriangle(poly[0], poly[k], poly[k + 1], materialTextures[t.material]);
  }
}

void Rasterizer::rasterTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                                const Image* texture) {
  struct Screen {
    double x, y, w;  // w = 1 / depth
  };
  auto toScreen = [&](const ClipVertex& v) {
    return Screen{width_ / 2.0 + v.view.x / v.view.z * focal_,
                  height_ / 2.0 - v.view.y / v.view.z * focal_, 1.0 / v.view.z};
  };
  Screen s[3] = {toScreen(a), toScreen(b), toScreen(c)};
  const ClipVertex* v[3] = {&a, &b, &c};
  // Signed, so dividing by it makes the weights positive inside for either winding; back faces are
  // drawn too.
  double area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[2].x - s[0].x) * (s[1].y - s[0].y);
  if (std::fabs(area) < 1e-12) return;
  // A triangle wholly off the image ends up with an empty range.
  int x0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
  int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
  int y0 = std::max(0, static_cast<int>(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
  int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
  for (int y = y0; y <= y1; ++y) {
    double py = y + 0.5;
    for (int x = x0; x <= x1; ++x) {
      double px = x + 0.5;
      double w0 = ((s[1].x - px) * (s[2].y - py) - (s[2].x - px) * (s[1].y - py)) / area;
      double w1 = ((s[2].x - px) * (s[0].y - py) - (s[0].x - px) * (s[2].y - py)) / area;
      double w2 = 1 - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      // Only 1/depth is linear on screen. Halfway between depths 1 and 3 it is 2/3, so the depth
      // is 1.5, and the nearer vertex supplies 0.75 of the attributes.
      double invDepth = w0 * s[0].w + w1 * s[1].w + w2 * s[2].w;
      double depth = 1.0 / invDepth;
      double& stored = depth_[static_cast<size_t>(y) * width_ + x];
      // At equal depth the first surface drawn stays.
      if (depth >= stored) continue;
      stored = depth;
      // Perspective-correct attributes.
      double k0 = w0 * s[0].w * depth, k1 = w1 * s[1].w * depth, k2 = w2 * s[2].w * depth;
      double u = k0 * v[0]->u + k1 * v[1]->u + k2 * v[2]->u;
      double tv = k0 * v[0]->v + k1 * v[1]->v + k2 * v[2]->v;
      Color shade = {k0 * v[0]->shade.r + k1 * v[1]->shade.r + k2 * v[2]->shade.r,
                     k0 * v[0]->shade.g + k1 * v[1]->shade.g + k2 * v[2]->shade.g,
                     k0 * v[0]->shade.b + k1 * v[1]->shade.b + k2 * v[2]->shade.b, 1};
      Color t = texture ? sampleBilinear(*texture, u, tv) : Color{0.7, 0.7, 0.7, 1};
      image_.set(x, y, {t.r * shade.r, t.g * shade.g, t.b * shade.b, 1});
    }
  }
}

}  // namespace assetgen
