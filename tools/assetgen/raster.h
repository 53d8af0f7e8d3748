// A small software renderer: textured, depth-tested triangles with per-vertex light, for the
// title picture (and for looking at the models while making them).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "image.h"
#include "mesh_builder.h"

namespace assetgen {

struct Camera {
  Vec3 eye, target;
  double fovY = 1.0;  // radians
};

class Rasterizer {
 public:
  Rasterizer(int width, int height, const Camera& camera);

  // Background, row by row from the top.
  void fillBackground(const std::function<Color(double v)>& sky);

  // How the vertices of a drawn mesh are lit: unlit draws the texture as it is.
  struct Lighting {
    bool lit = false;
    Vec3 keyDirection{0, -1, 0};  // direction the key light travels
    Color key{1, 1, 1, 1}, ambient{0.5, 0.5, 0.5, 1}, rim{0, 0, 0, 1};
  };
  // Draws a mesh placed in the world by `toWorld` (positions) and `normalToWorld`.
  void draw(const MeshBuilder& mesh, const std::map<std::string, Image>& textures,
            const std::function<Vec3(Vec3)>& toWorld,
            const std::function<Vec3(Vec3)>& normalToWorld, const Lighting& lighting);

  // Screen position and depth of a world point; false when behind the camera.
  bool project(Vec3 world, double& sx, double& sy, double& depth) const;
  // Depth already drawn at a pixel (infinite where nothing was drawn).
  double depthAt(int x, int y) const;

  Image& image() { return image_; }

 private:
  struct ClipVertex {
    Vec3 view;  // camera space: x right, y up, z forward
    double u, v;
    Color shade;
  };
  void rasterTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                      const Image* texture);
  Vec3 toView(Vec3 world) const;

  int width_, height_;
  Camera camera_;
  Vec3 right_, up_, forward_;
  double focal_;
  Image image_;
  std::vector<double> depth_;
};

}  // namespace assetgen
