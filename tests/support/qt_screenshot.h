// A picture Qt drew (a widget grabbed, an image read), as a screenshot of the real game is held,
// so that the two can be compared pixel for pixel. Needs Qt: for the real tests only.
#pragma once

#include <QImage>
#include <cstdint>

#include "support/real_game.h"

namespace kestrane {

inline Screenshot toScreenshot(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  Screenshot shot;
  shot.width = rgb.width();
  shot.height = rgb.height();
  for (int y = 0; y < rgb.height(); ++y) {
    const uint8_t* row = rgb.constScanLine(y);
    shot.rgb.insert(shot.rgb.end(), row, row + rgb.width() * 3);
  }
  return shot;
}

}  // namespace kestrane
