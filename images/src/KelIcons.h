// The images by name: the browser's cell and class images, the frameworks'
// images of their classes and the palette's covers.
#pragma once

#include "KelCanvas.h"

#include <string>
#include <vector>

namespace kelimages {

// Every name drawIcon knows.
std::vector<std::string> iconNames();
// Draws the image of that name on a 32 by 32 canvas; false for an unknown name.
bool drawIcon(const std::string &name, Canvas &canvas);

} // namespace kelimages
