// The desktop icon: the title's look in a square. The arena's sky over its floor, the name's
// first letter in the title's metal, and one of Ysel's vectors arching over it.
#include "icon.h"

#include <algorithm>
#include <cmath>

#include "lettering.h"

namespace assetgen {

namespace {

// Drawn this many times larger and filtered down, so small icons stay smooth.
constexpr int kIconSupersample = 4;
// The tile's margin and corner radius, as shares of the icon's side.
constexpr double kTileMargin = 0.04;
constexpr double kTileCorner = 0.2;
// Where the sky meets the floor, from the top.
constexpr double kHorizon = 0.7;

// Signed distance (negative inside) from (x, y) to a square of side 1 - 2 * margin with rounded
// corners, all in shares of the side.
double tileDistance(double x, double y) {
  const double half = 0.5 - kTileMargin - kTileCorner;
  const double dx = std::max(std::abs(x - 0.5) - half, 0.0);
  const double dy = std::max(std::abs(y - 0.5) - half, 0.0);
  return std::hypot(dx, dy) - kTileCorner;
}

Color background(double u, double v) {
  Color c;
  if (v < kHorizon) {
    // The title's sky, deep at the top, pale at the horizon.
    c = mix(rgb255(60, 128, 205), rgb255(189, 239, 255), smoothstep(0.0, kHorizon, v));
  } else {
    // Warm flagstones going into the distance, a pale seam along the horizon.
    const double depth = (v - kHorizon) / (1 - kHorizon);
    c = mix(rgb255(150, 136, 112), rgb255(82, 72, 62), smoothstep(0.0, 1.0, depth));
    const double rows = std::sin(1.0 / (depth + 0.08) * 9.0);
    c = scale(c, 1 - 0.08 * smoothstep(0.85, 1.0, rows));
    c = mix(c, rgb255(230, 240, 245), 0.5 * std::exp(-depth * 40));
  }
  // Darker towards the edges, as the title is.
  const double d = std::hypot(u - 0.5, v - 0.5);
  return scale(c, 1 - 0.35 * smoothstep(0.3, 0.75, d));
}

}  // namespace

Image drawIcon(int size) {
  const int side = size * kIconSupersample;
  Image img(side, side);
  img.paint([](double u, double v, int, int) { return background(u, v); });

  // One vector swung from the lower left up over the letter, beads shrinking as it reaches out.
  const Color blue = rgb255(110, 170, 255);
  const double fromX = 0.12, fromY = 0.86, controlX = 0.2, controlY = 0.08, toX = 0.9, toY = 0.2;
  const int beads = 16;
  for (int k = 0; k < beads; ++k) {
    const double t = static_cast<double>(k) / (beads - 1);
    const double x = (1 - t) * (1 - t) * fromX + 2 * (1 - t) * t * controlX + t * t * toX;
    const double y = (1 - t) * (1 - t) * fromY + 2 * (1 - t) * t * controlY + t * t * toY;
    const double radius = (0.042 - 0.018 * t) * side;
    bead(img, x * side, y * side, radius * 2.2, blue, 0.7);
    bead(img, x * side, y * side, radius, rgb255(255, 255, 255), 0.8);
  }

  const double letterHeight = 0.52 * side;
  const double left = (side - nameWidth("K", letterHeight)) / 2;
  drawName(img, "K", left, 0.5 * side + letterHeight / 2, letterHeight);

  // Cut the rounded tile out, with a dark rim to stand out on a light desktop.
  img.paint([&](double u, double v, int x, int y) {
    const double d = tileDistance(u, v) * size;  // in icon pixels
    Color c = mix(img.at(x, y), rgb255(12, 16, 34), smoothstep(-1.6, -0.6, d));
    c.a = 1 - smoothstep(-0.5, 0.5, d);
    return c;
  });
  return img.downsample(kIconSupersample);
}

}  // namespace assetgen
