// The menu's title picture: the arena at eye level, Ysel ready to fight with her two vectors
// arching out beside her, a gunman beyond, and the game's name across the middle (the band the
// menu's panels leave open).
#include <algorithm>
#include <cmath>

#include "assets.h"
#include "lettering.h"
#include "raster.h"

namespace assetgen {

namespace {

constexpr int kTitleWidth = 583;
constexpr int kTitleHeight = 415;
constexpr int kSupersample = 3;
// Bodies are drawn as the game draws them: 0.015 world units per file unit, file z up.
constexpr double kBodyScale = 0.015;

// File coordinates of a body to the world: turned upright, facing along `heading` (the world
// direction (sin, cos) in x and z), scaled and moved to `at`.
struct BodyPlacement {
  Vec3 at;
  double heading;
  Vec3 position(Vec3 p) const { return at + orient(p) * kBodyScale; }
  Vec3 orient(Vec3 p) const {
    Vec3 upright{p.x, p.z, -p.y};  // file -y becomes the facing direction, +z up
    // Turn so that the facing (world +z) becomes (sin heading, cos heading).
    return rotateY(upright, heading);
  }
};

// The letters of the name as strokes in a cell one unit high, baseline at 0.
struct Stroke {
  std::vector<std::pair<double, double>> points;
};
struct Glyph {
  double width;
  std::vector<Stroke> strokes;
};

Stroke arc(double cx, double cy, double r, double fromDeg, double toDeg) {
  Stroke s;
  const int steps = 18;
  for (int k = 0; k <= steps; ++k) {
    double a = (fromDeg + (toDeg - fromDeg) * k / steps) * kPi / 180;
    s.points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return s;
}

Glyph glyphFor(char c) {
  switch (c) {
    case 'K':
      return {0.6, {{{{0, 0}, {0, 1}}}, {{{0.6, 1}, {0.06, 0.42}}}, {{{0.2, 0.57}, {0.62, 0}}}}};
    case 'E':
      return {0.56, {{{{0.56, 1}, {0, 1}, {0, 0}, {0.58, 0}}}, {{{0, 0.51}, {0.46, 0.51}}}}};
    case 'S': {
      Stroke s = arc(0.3, 0.745, 0.245, 20, 270);
      Stroke lower = arc(0.3, 0.255, 0.245, 90, -160);
      s.points.insert(s.points.end(), lower.points.begin() + 1, lower.points.end());
      return {0.6, {s}};
    }
    case 'T':
      return {0.64, {{{{0, 1}, {0.64, 1}}}, {{{0.32, 1}, {0.32, 0}}}}};
    case 'R': {
      Stroke bowl{{{0, 0}, {0, 1}, {0.34, 1}}};
      Stroke curve = arc(0.34, 0.755, 0.245, 90, -90);
      bowl.points.insert(bowl.points.end(), curve.points.begin() + 1, curve.points.end());
      bowl.points.push_back({0, 0.51});
      return {0.6, {bowl, {{{0.3, 0.51}, {0.62, 0}}}}};
    }
    case 'A':
      return {0.68, {{{{0, 0}, {0.34, 1}, {0.68, 0}}}, {{{0.13, 0.34}, {0.55, 0.34}}}}};
    case 'N':
      return {0.6, {{{{0, 0}, {0, 1}, {0.6, 0}, {0.6, 1}}}}};
    default:
      return {0.4, {}};
  }
}

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0;
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// The letters lean right by this much of their height, and stand this far apart.
constexpr double kSlant = 0.16;
constexpr double kGap = 0.2;

}  // namespace

double nameWidth(const std::string& text, double height) {
  double pen = 0;
  for (char c : text) pen += glyphFor(c).width + kGap;
  return (pen - kGap + kSlant) * height;
}

void drawName(Image& img, const std::string& text, double left, double baseline, double height) {
  const double halfStroke = 0.085;
  std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> segments;
  double pen = 0;
  for (char c : text) {
    Glyph g = glyphFor(c);
    for (const Stroke& s : g.strokes) {
      for (size_t k = 0; k + 1 < s.points.size(); ++k) {
        auto place = [&](std::pair<double, double> p) {
          return std::make_pair(left + (pen + p.first + p.second * kSlant) * height,
                                baseline - p.second * height);
        };
        segments.push_back({place(s.points[k]), place(s.points[k + 1])});
      }
    }
    pen += g.width + kGap;
  }
  double right = left + nameWidth(text, height);
  double margin = height * 0.6;
  int x0 = std::max(0, static_cast<int>(left - margin));
  int x1 = std::min(img.width() - 1, static_cast<int>(right + margin));
  int y0 = std::max(0, static_cast<int>(baseline - height - margin));
  int y1 = std::min(img.height() - 1, static_cast<int>(baseline + margin));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      double px = x + 0.5, py = y + 0.5;
      double d = 1e9;
      for (const auto& s : segments)
        d = std::min(d, segmentDistance(px, py, s.first.first, s.first.second, s.second.first,
                                        s.second.second));
      d /= height;  // in letter units
      Color c = img.at(x, y);
      // Blue-white glow, as the vectors glow.
      double glow = std::exp(-std::max(0.0, d - halfStroke) / 0.09) * 0.65;
      c = mix(c, rgb255(150, 210, 255), glow * 0.6);
      c = {c.r + glow * 0.25, c.g + glow * 0.3, c.b + glow * 0.35, 1};
      double outline = 1 - smoothstep(halfStroke + 0.035, halfStroke + 0.045, d);
      c = mix(c, rgb255(12, 16, 34), outline);
      double fill = 1 - smoothstep(halfStroke - 0.006, halfStroke + 0.004, d);
      if (fill > 0) {
        double t = clamp01((baseline - py) / height);  // 0 at the baseline, 1 at the top
        Color metal = mix(rgb255(40, 86, 170), rgb255(235, 245, 255), smoothstep(0.05, 0.6, t));
        // A bright horizon line across the letters, as on polished steel.
        metal = mix(metal, rgb255(255, 255, 255), 0.6 * std::exp(-std::pow((t - 0.55) / 0.05, 2)));
        metal = mix(metal, rgb255(20, 40, 100), 0.5 * (1 - smoothstep(0.0, 0.25, t)));
        c = mix(c, metal, fill);
      }
      img.set(x, y, c);
    }
  }
}

void bead(Image& img, double sx, double sy, double pixels, Color colour, double strength) {
  int reach = static_cast<int>(pixels * 2.5) + 1;
  for (int y = static_cast<int>(sy) - reach; y <= static_cast<int>(sy) + reach; ++y) {
    for (int x = static_cast<int>(sx) - reach; x <= static_cast<int>(sx) + reach; ++x) {
      if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
      double d = std::hypot(x + 0.5 - sx, y + 0.5 - sy) / pixels;
      double a = strength * (std::exp(-d * d * 3) + 0.25 * std::exp(-d * 1.2));
      if (a < 0.002) continue;
      Color c = img.at(x, y);
      img.set(x, y, {c.r + colour.r * a, c.g + colour.g * a, c.b + colour.b * a, 1});
    }
  }
}

namespace {

struct Point {
  double x, y;
};

}  // namespace

Image drawTitle(const std::map<std::string, MeshBuilder>& meshes,
                const std::map<std::string, Image>& textures) {
  const int w = kTitleWidth * kSupersample, h = kTitleHeight * kSupersample;
  Camera camera;
  camera.eye = {0.75, -0.55, -2.7};
  camera.target = {1.1, -0.45, 2.0};
  camera.fovY = 0.9;
  Rasterizer r(w, h, camera);
  r.fillBackground([](double v) {
    return mix(rgb255(60, 128, 205), rgb255(189, 239, 255), smoothstep(0.0, 0.6, v));
  });

  // The arena, drawn as the game draws it: half a unit down, unlit.
  Rasterizer::Lighting unlit;
  auto identity = [](Vec3 p) { return p; };
  r.draw(
      meshes.at("env5.x"), textures,
      [](Vec3 p) {
        return p + Vec3{0, -0.5, 0};
      },
      identity, unlit);

  Rasterizer::Lighting bodyLight;
  bodyLight.lit = true;
  bodyLight.keyDirection = {-0.6, -0.5, 0.6};
  bodyLight.key = {0.55, 0.5, 0.42, 1};
  bodyLight.ambient = {0.55, 0.57, 0.65, 1};
  bodyLight.rim = {0.4, 0.6, 0.75, 1};

  // The gunman across the arena, coming on with his pistol, and the subject beyond.
  BodyPlacement gunman{{-0.4, -0.1, 8.5}, -2.9};
  r.draw(
      meshes.at("_brask2.x"), textures, [&](Vec3 p) { return gunman.position(p); },
      [&](Vec3 n) { return gunman.orient(n); }, bodyLight);
  BodyPlacement tree{{-3.0, -0.1, 11.0}, kPi};
  r.draw(
      meshes.at("_tree1.x"), textures, [&](Vec3 p) { return tree.position(p); },
      [&](Vec3 n) { return tree.orient(n); }, bodyLight);

  // Ysel in front, turned toward the gunman, ready.
  BodyPlacement ysel{{0.0, 0.3, 0.0}, 2.45};
  r.draw(
      meshes.at("_ysel1.x"), textures, [&](Vec3 p) { return ysel.position(p); },
      [&](Vec3 n) { return ysel.orient(n); }, bodyLight);

  Image img = r.image().downsample(kSupersample);
  // Darken the edges a little so the middle draws the eye.
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      double dx = (x + 0.5) / img.width() - 0.5, dy = (y + 0.5) / img.height() - 0.5;
      double v = 1 - 0.45 * smoothstep(0.3, 0.75, std::hypot(dx, dy * 1.2));
      img.set(x, y, scale(img.at(x, y), v));
    }
  }
  // Her two vectors: the left one hovering by her head, the right one flung out over the name
  // toward the gunman. Drawn as the game draws them, beads of glow, smaller as they recede.
  const Color blue = rgb255(110, 170, 255);
  struct Chain {
    Point from, control, to;
    int beads;
    double startRadius, endRadius;
  };
  const Chain chains[2] = {{{108, 112}, {70, 130}, {34, 58}, 11, 8.5, 6.0},
                           {{170, 112}, {330, 128}, {588, 166}, 30, 8.5, 3.5}};
  for (const Chain& c : chains) {
    for (int k = 0; k < c.beads; ++k) {
      double t = static_cast<double>(k) / (c.beads - 1);
      double x = (1 - t) * (1 - t) * c.from.x + 2 * (1 - t) * t * c.control.x + t * t * c.to.x;
      double y = (1 - t) * (1 - t) * c.from.y + 2 * (1 - t) * t * c.control.y + t * t * c.to.y;
      double radius = c.startRadius + (c.endRadius - c.startRadius) * t;
      bead(img, x, y, radius * 2.2, blue, 0.45);
      bead(img, x, y, radius, rgb255(255, 255, 255), 0.8);
    }
  }
  drawName(img, "KESTRANE", 232, 236, 52);
  return img;
}

}  // namespace assetgen
