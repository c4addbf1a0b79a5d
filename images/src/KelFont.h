// A five-by-seven pixel font of the characters the images write.
#pragma once

#include "KelCanvas.h"

#include <string>

namespace kelimages {

// The text as a shape: each dot of a character a square of `dot` pixels,
// one dot between characters, the top left corner at (x, y).
Shape text(const std::string &characters, float x, float y, float dot);
// The width of that shape.
float textWidth(const std::string &characters, float dot);
// The text centred on (cx, cy).
Shape centredText(const std::string &characters, float cx, float cy, float dot);

} // namespace kelimages
