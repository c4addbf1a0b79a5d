// An uncompressed RGBA TIFF file, the format the platform's image classes
// read for named images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelimages {

// Writes 8-bit, non-premultiplied RGBA rows (top first) at 72 dots per inch.
// Answers whether the whole file was written.
bool writeTiff(const std::string &path, int width, int height, const std::vector<uint8_t> &rgba);

} // namespace kelimages
