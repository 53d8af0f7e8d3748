// The title's lettering and the vectors' glowing beads, shared by the title picture and the icon.
#pragma once

#include <string>

#include "image.h"

namespace assetgen {

// Draws `text` (the capitals of the game's name) with its baseline's left end at
// (left, baseline), `height` pixels tall: a glow, a dark outline and a bright metal fill. The
// pixels it touches become opaque.
void drawName(Image& img, const std::string& text, double left, double baseline, double height);

// The width `text` takes when drawn `height` pixels tall, slant included.
double nameWidth(const std::string& text, double height);

// Adds a soft glowing dot of the given radius in pixels, as the game draws a vector's segment.
void bead(Image& img, double sx, double sy, double pixels, Color colour, double strength);

}  // namespace assetgen
