// The game's textures, painted from noise and simple shapes. The arena is drawn unlit, so its
// textures carry their own light and shade; the bodies are lit mostly by their emissive colour,
// so their textures hold the colours as they should appear.
#include <cmath>

#include "assets.h"

namespace assetgen {

namespace {

// Distance from p to the segment ab, in texture space.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Soft-edged ellipse coverage at (u, v).
double ellipse(double u, double v, double cu, double cv, double ru, double rv, double soft) {
  double d = std::hypot((u - cu) / ru, (v - cv) / rv);
  return 1 - smoothstep(1 - soft, 1 + soft, d);
}

// Woven cloth: fine threads, a little mottling.
Color cloth(Color base, double u, double v, int threads, int32_t seed) {
  double weave = 0.5 + 0.5 * std::sin(u * threads * 2 * kPi) * std::sin(v * threads * 2 * kPi);
  double mottle = fbm(u * 8, v * 8, 8, 4, seed);
  return scale(base, 0.82 + 0.1 * weave + 0.22 * mottle);
}

// Skin with faint blotches.
Color skin(Color base, double u, double v, int32_t seed) {
  return scale(base, 0.92 + 0.12 * fbm(u * 16, v * 16, 16, 3, seed));
}

Image floorStone() {
  // Flagstones of varied size and tint with dark joints; one tile is four metres of floor.
  Image img(512, 512);
  img.paint([](double u, double v, int, int) {
    Cellular c = cellular(u * 8, v * 8, 8, 11);
    double joint = smoothstep(0.015, 0.06, c.f2 - c.f1);
    double tint = (c.cell % 1000) / 1000.0;
    Color stone = mix(rgb255(196, 176, 142), rgb255(170, 150, 124), tint);
    if (c.cell % 7 == 0) stone = mix(stone, rgb255(150, 140, 128), 0.6);
    double grain = fbm(u * 32, v * 32, 32, 4, 3);
    double wear = fbm(u * 4, v * 4, 4, 3, 5);
    stone = scale(stone, 0.84 + 0.2 * grain + 0.1 * wear);
    // Edges of each stone catch a little more light than the joint beside them.
    double rim = smoothstep(0.09, 0.16, c.f2 - c.f1);
    stone = scale(stone, 0.93 + 0.07 * rim);
    return mix(rgb255(104, 90, 74), stone, joint);
  });
  return img;
}

Image floorEmblem() {
  // The centre of the arena: rings of coloured stone around an eight-pointed star.
  Image img(512, 512);
  img.paint([](double u, double v, int, int) {
    double x = (u - 0.5) * 2, y = (v - 0.5) * 2;
    double r = std::hypot(x, y);
    double a = std::atan2(y, x);
    double grain = fbm(u * 24, v * 24, 24, 4, 21);
    Color c = scale(rgb255(180, 160, 130), 0.85 + 0.2 * grain);
    // The star: a radius that swings between points and notches.
    double star = 0.55 + 0.3 * std::pow(std::fabs(std::cos(a * 4)), 6.0);
    if (r < star) c = scale(rgb255(150, 40, 32), 0.85 + 0.25 * grain);
    if (r < 0.2) c = scale(rgb255(210, 170, 80), 0.85 + 0.2 * grain);
    double ringGold = std::fabs(r - 0.9);
    if (ringGold < 0.035) c = scale(rgb255(215, 175, 85), 0.9 + 0.15 * grain);
    double ringDark = std::fabs(r - 0.97);
    if (ringDark < 0.02) c = scale(rgb255(70, 50, 40), 1.0);
    // Joints between the mosaic pieces.
    double spokes = std::fabs(std::sin(a * 16));
    if (r > 0.2 && r < star && spokes < 0.04) c = scale(c, 0.6);
    if (std::fabs(r - star) < 0.012 || std::fabs(r - 0.2) < 0.012) c = scale(c, 0.5);
    return c;
  });
  return img;
}

Image floorBand() {
  // The painted band that marks the edge of the fighting disc; u runs around the arena.
  Image img(256, 128);
  img.paint([](double u, double v, int, int) {
    double grain = fbm(u * 16, v * 8, 16, 4, 31);
    Color c = scale(rgb255(150, 42, 34), 0.85 + 0.25 * grain);
    // Gold chevrons pointing around the ring.
    double chevron = std::fmod(u * 2 + std::fabs(v - 0.5) * 1.2, 1.0);
    if (chevron < 0.18 && v > 0.2 && v < 0.8) c = scale(rgb255(220, 180, 90), 0.9 + 0.15 * grain);
    double edge = std::min(v, 1 - v);
    if (edge < 0.1) c = scale(rgb255(235, 225, 200), 0.85 + 0.2 * grain);
    if (edge < 0.03) c = scale(rgb255(80, 60, 50), 1.0);
    return c;
  });
  return img;
}

Image sand() {
  Image img(256, 256);
  img.paint([](double u, double v, int x, int y) {
    double n = fbm(u * 8, v * 8, 8, 5, 41);
    double speck = hashUnit(x, y, 43);
    Color c = scale(rgb255(205, 185, 145), 0.8 + 0.3 * n);
    if (speck > 0.97) c = scale(c, 0.7);
    if (speck < 0.02) c = scale(c, 1.15);
    return c;
  });
  return img;
}

Image wallStone() {
  // Dressed stone courses under a pale coping. v = 0 is the top of the coping band, the
  // inner face follows; the whole texture covers one bay of wall.
  Image img(256, 256);
  img.paint([](double u, double v, int, int) {
    double grain = fbm(u * 16, v * 16, 16, 4, 51);
    if (v < 0.16) {
      Color coping = scale(rgb255(222, 210, 186), 0.85 + 0.2 * grain);
      if (v > 0.13) coping = scale(coping, 0.7);  // shadow under the lip
      return coping;
    }
    double course = (v - 0.16) / 0.84 * 4;
    int row = static_cast<int>(course);
    double fy = course - row;
    double shift = (row % 2) * 0.5;
    double bu = u * 3 + shift;
    int block = static_cast<int>(std::floor(bu));
    double fx = bu - block;
    double tint = hashUnit(block, row, 53);
    Color stone = mix(rgb255(176, 152, 118), rgb255(150, 128, 100), tint);
    stone = scale(stone, 0.82 + 0.25 * grain);
    double joint = std::min({fx, 1 - fx, fy * 3, (1 - fy) * 3});
    stone = scale(stone, 0.9 + 0.1 * smoothstep(0.0, 0.1, fy));  // top edge lit
    stone = scale(stone, 1.0 - 0.15 * smoothstep(0.7, 1.0, fy));
    return joint < 0.025 ? scale(rgb255(82, 70, 58), 0.9 + 0.2 * grain) : stone;
  });
  return img;
}

Image pillarStone() {
  // Fluted pale stone. u follows the world angle round each pillar, so the light baked in from
  // one side falls the same way on all of them; v runs down the shaft.
  Image img(256, 256);
  img.paint([](double u, double v, int, int) {
    double angle = u * 2 * kPi;
    double light = 0.84 + 0.16 * std::cos(angle - 0.8);
    double flute = 0.5 + 0.5 * std::cos(u * 2 * kPi * 16);
    double grain = fbm(u * 16, v * 4, 16, 4, 61);
    double veins =
        std::pow(std::fabs(std::sin((u * 6 + v * 2 + fbm(u * 4, v * 4, 4, 3, 63) * 2) * kPi)), 12);
    Color c = scale(rgb255(232, 222, 204), 0.82 + 0.14 * grain);
    c = mix(c, rgb255(170, 160, 150), 0.3 * veins);
    c = scale(c, light * (0.86 + 0.14 * flute));
    // Darker foot where dust gathers.
    c = scale(c, 1.0 - 0.2 * smoothstep(0.85, 1.0, v));
    return c;
  });
  return img;
}

Image bronze() {
  // Bases, capitals and the braziers: worn bronze with green patina in the hollows.
  Image img(128, 128);
  img.paint([](double u, double v, int, int) {
    double n = fbm(u * 8, v * 8, 8, 4, 71);
    Color c = mix(rgb255(150, 104, 52), rgb255(210, 160, 90), n);
    double patina = smoothstep(0.6, 0.8, fbm(u * 4, v * 4, 4, 3, 73));
    return mix(c, rgb255(90, 150, 120), 0.6 * patina);
  });
  return img;
}

Image stands() {
  // Stepped stone seating seen from the arena, with a crowd: each step a lit tread above a
  // riser, and on the risers seated figures in bright clothes. v runs down one step; the ring
  // repeats the picture every couple of metres, four seats to a picture.
  Image img(256, 128);
  img.paint([](double u, double v, int, int) {
    double grain = fbm(u * 16, v * 8, 16, 4, 81);
    Color c;
    if (v < 0.35) {
      c = scale(rgb255(214, 198, 170), 0.85 + 0.2 * grain);  // tread
    } else {
      c = scale(rgb255(150, 132, 108), 0.8 + 0.2 * grain);  // riser in shade
      if (std::fmod(u * 12, 1.0) < 0.02) c = scale(c, 0.7);
    }
    const int seats = 4;
    int seat = static_cast<int>(u * seats);
    double su = u * seats - seat;
    uint32_t who = hash3(seat, 0, 83);
    if (who % 10 < 7) {
      static const Color shirts[6] = {rgb255(190, 50, 40),   rgb255(60, 100, 170),
                                      rgb255(230, 200, 80),  rgb255(70, 140, 80),
                                      rgb255(230, 230, 220), rgb255(150, 70, 150)};
      static const Color skins[3] = {rgb255(230, 190, 160), rgb255(180, 130, 95),
                                     rgb255(120, 85, 60)};
      double cx = 0.5 + 0.15 * (((who >> 8) % 100) / 100.0 - 0.5);
      double body = ellipse(su, v, cx, 0.78, 0.2, 0.3, 0.15);
      double headDot = ellipse(su, v, cx, 0.36, 0.09, 0.13, 0.2);
      c = mix(c, scale(shirts[(who >> 4) % 6], 0.8 + 0.2 * grain), body);
      c = mix(c, skins[(who >> 12) % 3], headDot);
    }
    return c;
  });
  return img;
}

Image hills() {
  // Far hills under haze: the crest (v = 0) pale and blue, the foot darker green.
  Image img(256, 128);
  img.paint([](double u, double v, int, int) {
    double n = fbm(u * 16, v * 8, 16, 5, 91);
    double ridges = fbm(u * 32, v * 4, 32, 3, 93);
    Color near = mix(rgb255(70, 110, 80), rgb255(110, 140, 95), n);
    near = scale(near, 0.8 + 0.35 * ridges);
    Color haze = rgb255(150, 190, 210);
    double hazeAmount = 0.62 - 0.3 * v + 0.1 * n;
    return mix(near, haze, clamp01(hazeAmount));
  });
  return img;
}

Image banner() {
  // A hanging banner: crimson cloth, gold border and a stylised bird of prey.
  Image img(128, 256);
  img.paint([](double u, double v, int, int) {
    Color c = cloth(rgb255(150, 28, 30), u, v, 64, 101);
    double border = std::min({u, 1 - u, v * 0.5, (1 - v) * 0.5});
    if (border < 0.06 && border > 0.035) c = cloth(rgb255(225, 180, 80), u, v, 64, 103);
    // The bird: body, spread wings and tail.
    double x = u - 0.5, y = v - 0.42;
    double body = ellipse(x, y, 0, 0, 0.06, 0.16, 0.1);
    double wing = 0;
    for (int side = -1; side <= 1; side += 2) {
      double d = segmentDistance(x, y, 0, -0.02, side * 0.33, -0.12);
      double d2 = segmentDistance(x, y, 0, 0.02, side * 0.28, -0.04);
      wing = std::max(wing, 1 - smoothstep(0.025, 0.035, std::min(d, d2)));
    }
    double tail = 1 - smoothstep(0.03, 0.04, segmentDistance(x, y, 0, 0.1, 0, 0.25));
    double head = ellipse(x, y, 0, -0.17, 0.045, 0.045, 0.1);
    double bird = std::max({body, wing, tail, head});
    c = mix(c, cloth(rgb255(230, 190, 90), u, v, 64, 105), bird);
    // Fringe at the bottom.
    if (v > 0.95 && std::fmod(u * 24, 1.0) < 0.5) c = rgb255(200, 160, 70);
    return c;
  });
  return img;
}

Image jacket() {
  // Brask's field jacket. The torso is wrapped with its seam at the back: u = 0.5 is the
  // middle of the chest; v runs from the collar down to the hem.
  Image img(256, 256);
  img.paint([](double u, double v, int, int) {
    Color c = cloth(rgb255(104, 98, 62), u, v, 48, 111);
    double front = std::fabs(u - 0.5);
    if (front < 0.008) c = rgb255(60, 56, 40);  // zip
    if (front < 0.015 && front > 0.008) c = scale(c, 0.8);
    for (int side = -1; side <= 1; side += 2) {  // chest pockets
      double px = 0.5 + side * 0.09;
      if (std::fabs(u - px) < 0.05 && v > 0.25 && v < 0.42) {
        c = scale(c, std::fabs(u - px) > 0.046 || v > 0.415 ? 0.72 : 1.06);
        if (v < 0.29) c = scale(c, 0.85);  // flap
      }
    }
    if (v < 0.1) c = scale(c, 0.78);                                         // collar
    if (v > 0.78 && v < 0.86) c = cloth(rgb255(48, 38, 30), u, v, 48, 113);  // belt
    if (v > 0.78 && v < 0.86 && front < 0.03) c = rgb255(190, 170, 110);     // buckle
    if (v > 0.86) c = cloth(rgb255(62, 66, 78), u, v, 48, 115);              // trousers at the hip
    return c;
  });
  return img;
}

Image trousers() {
  Image img(128, 128);
  img.paint([](double u, double v, int, int) {
    Color c = cloth(rgb255(62, 66, 78), u, v, 32, 121);
    if (std::fabs(u - 0.25) < 0.01 || std::fabs(u - 0.75) < 0.01) c = scale(c, 0.75);  // seams
    if (std::fabs(u - 0.25) < 0.08 && v > 0.3 && v < 0.45) c = scale(c, 0.88);         // pocket
    return c;
  });
  return img;
}

Image sleeve(Color base, int32_t seed) {
  Image img(128, 128);
  img.paint([&](double u, double v, int, int) {
    Color c = cloth(base, u, v, 32, seed);
    if (std::fabs(u - 0.5) < 0.012) c = scale(c, 0.75);
    return c;
  });
  return img;
}

Image leather(Color base, int32_t seed) {
  Image img(128, 128);
  img.paint([&](double u, double v, int, int) {
    double n = fbm(u * 16, v * 16, 16, 4, seed);
    double crease = std::pow(std::fabs(std::sin((v * 9 + n) * kPi)), 20);
    return scale(base, 0.8 + 0.35 * n - 0.15 * crease);
  });
  return img;
}

Image skinTexture(Color base, int32_t seed) {
  Image img(128, 128);
  img.paint([&](double u, double v, int, int) { return skin(base, u, v, seed); });
  return img;
}

Image gunMetal() {
  Image img(128, 128);
  img.paint([](double u, double v, int, int) {
    double n = fbm(u * 16, v * 16, 16, 3, 131);
    Color c = scale(rgb255(58, 60, 66), 0.8 + 0.4 * n);
    if (std::fmod(v * 10, 1.0) < 0.1) c = scale(c, 0.7);  // grip serrations
    if (u < 0.06 || u > 0.94) c = rgb255(140, 144, 150);  // worn edges
    return c;
  });
  return img;
}

// A head wrapped around an ellipsoid: u = 0.5 is the middle of the face, v runs from the crown
// to under the chin. Features are placed in that space.
struct FaceStyle {
  Color skinTone, hair, iris, lips, brow;
  double hairline;  // v of the hairline over the forehead
  double backHair;  // v the hair reaches at the back and sides
  bool stubble;
  int32_t seed;
};

Image head(const FaceStyle& s) {
  Image img(256, 256);
  img.paint([&](double u, double v, int, int) {
    Color c = skin(s.skinTone, u, v, s.seed);
    double x = u - 0.5;
    double ax = std::fabs(x);
    // Soft shading toward the sides and under the jaw gives the flat-lit head some form.
    c = scale(c, 1.0 - 0.35 * smoothstep(0.1, 0.3, ax) - 0.2 * smoothstep(0.75, 0.95, v));
    if (s.stubble && v > 0.62 && v < 0.86 && ax < 0.17)
      c = mix(c, scale(s.hair, 1.2),
              0.35 * (0.6 + 0.4 * hashUnit(static_cast<int>(u * 512), static_cast<int>(v * 512),
                                           s.seed)));
    // Eyes: white, iris, pupil, lid line, and the brows above.
    for (int side = -1; side <= 1; side += 2) {
      double ex = side * 0.062;
      double eye = ellipse(x, v, ex, 0.47, 0.032, 0.016, 0.25);
      c = mix(c, rgb255(235, 232, 225), eye);
      double iris = ellipse(x, v, ex, 0.47, 0.014, 0.014, 0.2);
      c = mix(c, s.iris, iris * eye);
      double pupil = ellipse(x, v, ex, 0.47, 0.006, 0.006, 0.2);
      c = mix(c, rgb255(15, 12, 12), pupil * eye);
      double lid =
          1 - smoothstep(0.003, 0.007,
                         std::fabs(std::hypot((x - ex) / 0.034, (v - 0.47) / 0.02) - 1) * 0.03);
      if (v < 0.47) c = mix(c, rgb255(40, 28, 24), 0.8 * lid);
      double brow =
          1 - smoothstep(0.006, 0.011,
                         segmentDistance(x, v, ex - side * 0.035, 0.43, ex + side * 0.03, 0.415));
      c = mix(c, s.brow, 0.9 * brow);
    }
    // Nose: a shaded ridge and nostrils.
    double noseShade =
        1 - smoothstep(0.004, 0.012, segmentDistance(x, v, 0.012, 0.48, 0.016, 0.57));
    c = scale(c, 1 - 0.2 * noseShade);
    for (int side = -1; side <= 1; side += 2)
      c = mix(c, scale(s.skinTone, 0.45), ellipse(x, v, side * 0.012, 0.585, 0.007, 0.004, 0.3));
    // Mouth.
    double mouth = ellipse(x, v, 0, 0.66, 0.035, 0.009, 0.3);
    c = mix(c, s.lips, mouth);
    c = mix(c, scale(s.lips, 0.5), ellipse(x, v, 0, 0.66, 0.034, 0.0025, 0.3));
    // Ears at the sides.
    for (int side = -1; side <= 1; side += 2)
      c = mix(c, scale(s.skinTone, 0.8), ellipse(x, v, side * 0.25, 0.52, 0.02, 0.07, 0.2));
    // Hair: over the crown, down the back and sides, with a parting of strands.
    double wave = 0.02 * std::sin(u * 40) + 0.03 * fbm(u * 16, 0.5, 16, 2, s.seed + 5);
    double reach = s.hairline + (s.backHair - s.hairline) * smoothstep(0.12, 0.27, ax) + wave;
    double hairCover = 1 - smoothstep(reach - 0.01, reach + 0.01, v);
    double strands = 0.75 + 0.4 * fbm(u * 64, v * 6, 64, 3, s.seed + 9);
    c = mix(c, scale(s.hair, strands), hairCover);
    return c;
  });
  return img;
}

Image bodySuit() {
  // Ysel's fighting suit: near-black violet with cyan lines that echo her vectors. Seam at the
  // back; u = 0.5 is the front.
  Image img(256, 256);
  img.paint([](double u, double v, int, int) {
    Color c = cloth(rgb255(58, 40, 86), u, v, 64, 141);
    double x = u - 0.5;
    // Two lines sweeping from the shoulders down to the hips.
    for (int side = -1; side <= 1; side += 2) {
      double d = segmentDistance(x, v, side * 0.16, 0.0, side * 0.05, 0.55);
      double d2 = segmentDistance(x, v, side * 0.05, 0.55, side * 0.1, 1.0);
      double line = 1 - smoothstep(0.006, 0.012, std::min(d, d2));
      c = mix(c, rgb255(110, 230, 255), line);
    }
    // A high collar and a sash at the waist.
    if (v < 0.07) c = scale(c, 0.7);
    if (v > 0.66 && v < 0.74) c = cloth(rgb255(170, 40, 60), u, v, 64, 143);
    return c;
  });
  return img;
}

Image suitLimb() {
  Image img(128, 128);
  img.paint([](double u, double v, int, int) {
    Color c = cloth(rgb255(58, 40, 86), u, v, 32, 151);
    if (std::fabs(u - 0.5) < 0.02) c = rgb255(110, 230, 255);  // the stripe down each limb
    return c;
  });
  return img;
}

Image hairTexture(Color base, int32_t seed) {
  Image img(128, 128);
  img.paint([&](double u, double v, int, int) {
    double strands = fbm(u * 64, v * 4, 64, 3, seed);
    return scale(base, 0.65 + 0.6 * strands);
  });
  return img;
}

Image bark() {
  Image img(128, 256);
  img.paint([](double u, double v, int, int) {
    double ridges = fbm(u * 16, v * 2, 16, 4, 161);
    double cracks = std::pow(std::fabs(std::sin((u * 12 + ridges * 1.5) * kPi)), 8);
    Color c = mix(rgb255(112, 82, 56), rgb255(84, 62, 44), ridges);
    c = scale(c, 1.0 - 0.45 * cracks);
    double moss = smoothstep(0.6, 0.75, fbm(u * 4, v * 4, 4, 3, 163));
    return mix(c, rgb255(96, 120, 60), 0.5 * moss);
  });
  return img;
}

Image leaves() {
  Image img(256, 256);
  img.paint([](double u, double v, int, int) {
    Cellular c = cellular(u * 24, v * 24, 24, 171);
    double leaf = 1 - smoothstep(0.25, 0.45, c.f1);
    double tint = (c.cell % 1000) / 1000.0;
    Color green = mix(rgb255(70, 130, 50), rgb255(130, 170, 60), tint);
    Color dark = rgb255(48, 88, 38);
    Color col = mix(dark, green, leaf);
    // Sun-faded clumps.
    double light = fbm(u * 6, v * 6, 6, 3, 173);
    return scale(col, 0.95 + 0.4 * light);
  });
  return img;
}

Image splinters() {
  // The pale inside of broken wood.
  Image img(128, 128);
  img.paint([](double u, double v, int, int) {
    double grain = fbm(u * 4, v * 32, 4, 4, 181);
    return mix(rgb255(220, 190, 140), rgb255(180, 140, 90), grain);
  });
  return img;
}

Image handWrap() {
  // The fighter's fist: skin under narrow cloth wraps across the knuckles and wrist.
  Image img(128, 128);
  img.paint([](double u, double v, int, int) {
    Color c = skin(rgb255(222, 168, 136), u, v, 191);
    double band = std::fmod(u * 5 + v * 7, 1.0);
    double wrap = smoothstep(0.0, 0.04, band) * (1 - smoothstep(0.42, 0.46, band));
    Color tape = cloth(rgb255(196, 186, 166), u, v, 40, 193);
    c = mix(c, tape, wrap);
    if (wrap > 0.5 && band > 0.36) c = scale(c, 0.8);  // each turn's edge over the next
    return c;
  });
  return img;
}

Image spark() {
  // A bullet: a white-hot core fading through yellow and orange to a red rim. The blob's u and v
  // are a flat projection, so the middle of the picture faces the viewer.
  Image img(64, 64);
  img.paint([](double u, double v, int, int) {
    double r = std::hypot(u - 0.5, v - 0.5) * 2;
    Color c = mix(rgb255(255, 250, 220), rgb255(255, 200, 60), smoothstep(0.0, 0.45, r));
    c = mix(c, rgb255(230, 90, 30), smoothstep(0.45, 0.9, r));
    return c;
  });
  return img;
}

Image vectorGlow() {
  // The vectors' segments: mostly translucent, a bluish-white glow growing toward the middle.
  // The glow is gone before the blob's outline, so its facets never show.
  Image img(64, 64);
  img.paint([](double u, double v, int, int) {
    double r = std::hypot(u - 0.5, v - 0.5) * 2;
    double core = std::exp(-r * r * 5);
    Color c = mix(rgb255(110, 165, 255), rgb255(250, 252, 255), core);
    double halo = 0.2 * (1 - smoothstep(0.3, 0.92, r));
    c.a = r >= 0.92 ? 0.0 : clamp01(0.85 * core + halo);
    return c;
  });
  return img;
}

Image fallback() {
  // Used wherever a mesh's own texture is missing: plain mid-grey stone.
  Image img(64, 64);
  img.paint([](double u, double v, int, int) {
    return scale(rgb255(170, 168, 160), 0.85 + 0.25 * fbm(u * 8, v * 8, 8, 3, 201));
  });
  return img;
}

}  // namespace

std::map<std::string, Image> paintTextures() {
  std::map<std::string, Image> t;
  t.emplace("arena_floor.bmp", floorStone());
  t.emplace("arena_emblem.bmp", floorEmblem());
  t.emplace("arena_band.bmp", floorBand());
  t.emplace("arena_sand.bmp", sand());
  t.emplace("arena_wall.bmp", wallStone());
  t.emplace("arena_pillar.bmp", pillarStone());
  t.emplace("arena_bronze.bmp", bronze());
  t.emplace("arena_stands.bmp", stands());
  t.emplace("arena_hills.bmp", hills());
  t.emplace("arena_banner.bmp", banner());

  t.emplace("brask_head.bmp",
            head({rgb255(214, 168, 130), rgb255(46, 36, 30), rgb255(70, 90, 60),
                  rgb255(170, 110, 95), rgb255(50, 38, 30), 0.3, 0.5, true, 211}));
  t.emplace("brask_jacket.bmp", jacket());
  t.emplace("brask_sleeve.bmp", sleeve(rgb255(104, 98, 62), 221));
  t.emplace("brask_trousers.bmp", trousers());
  t.emplace("brask_boots.bmp", leather(rgb255(58, 44, 36), 231));
  t.emplace("brask_skin.bmp", skinTexture(rgb255(214, 168, 130), 241));
  t.emplace("gun_metal.bmp", gunMetal());

  t.emplace("ysel_head.bmp",
            head({rgb255(240, 206, 186), rgb255(150, 34, 40), rgb255(60, 170, 200),
                  rgb255(190, 80, 90), rgb255(110, 30, 34), 0.24, 0.75, false, 251}));
  t.emplace("ysel_suit.bmp", bodySuit());
  t.emplace("ysel_limb.bmp", suitLimb());
  t.emplace("ysel_hair.bmp", hairTexture(rgb255(150, 34, 40), 261));
  t.emplace("ysel_skin.bmp", skinTexture(rgb255(240, 206, 186), 271));
  t.emplace("ysel_boots.bmp", leather(rgb255(210, 210, 220), 281));

  t.emplace("tree_bark.bmp", bark());
  t.emplace("tree_leaves.bmp", leaves());
  t.emplace("tree_splinters.bmp", splinters());

  t.emplace("hand_wrap.bmp", handWrap());
  t.emplace("hand_sleeve.bmp", sleeve(rgb255(58, 40, 86), 291));
  t.emplace("spark.bmp", spark());
  t.emplace("vec.tga", vectorGlow());
  t.emplace("texture.bmp", fallback());
  return t;
}

}  // namespace assetgen
