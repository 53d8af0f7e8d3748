// The desktop icon, drawn by the generator like every other picture of the game.
#pragma once

#include "image.h"

namespace assetgen {

// A square icon `size` pixels on a side, transparent around its rounded tile.
Image drawIcon(int size);

}  // namespace assetgen
