// Baseline TIFF: one strip, little-endian, the directory after the pixels.
#include "KelTiff.h"

#include <cstdio>
#include <memory>

namespace kelimages {
namespace {

// Lays out a whole TIFF file in memory and writes it in one go. The offsets are worked out first
// from the sizes of the parts, so the parts must be appended in exactly that order: header,
// pixels, bit depths, resolution, directory. A 32 by 32 image has 4096 bytes of pixels, which puts
// the bit depths at 4104, the resolution at 4112 and the directory at 4120.
enum Type : uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// The value is the number itself when it fits in four bytes, else the file offset where the data
// lies.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

void put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(v & 0xff);
    out.push_back(v >> 8);
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out.push_back((v >> (8 * i)) & 0xff);
}

} // namespace

bool writeTiff(const std::string &path, int width, int height, const std::vector<uint8_t> &rgba) {
    const uint32_t pixels = (uint32_t)width * height * 4;
    // A size that does not match the buffer is refused before the file is opened, so an existing
    // file stays as it was.
    if (width <= 0 || height <= 0 || rgba.size() != pixels)
        return false;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'I', 'I', 42, 0});
    const uint32_t pixelsAt = 8;
    const uint32_t bitsAt = pixelsAt + pixels; // four shorts
    const uint32_t resolutionAt = bitsAt + 8;  // one rational
    const uint32_t directoryAt = resolutionAt + 8;
    put32(out, directoryAt);
    out.insert(out.end(), rgba.begin(), rgba.end());
    for (int i = 0; i < 4; i++)
        put16(out, 8);
    // The rational 72/1, shared by both resolution entries.
    put32(out, 72);
    put32(out, 1);
    // Tags in ascending order, as readers expect.
    const Entry entries[] = {
        {256, kLong, 1, (uint32_t)width},  // ImageWidth
        {257, kLong, 1, (uint32_t)height}, // ImageLength
        {258, kShort, 4, bitsAt},          // BitsPerSample
        {259, kShort, 1, 1},               // Compression: none
        {262, kShort, 1, 2},               // PhotometricInterpretation: RGB
        {273, kLong, 1, pixelsAt},         // StripOffsets
        {277, kShort, 1, 4},               // SamplesPerPixel
        {278, kLong, 1, (uint32_t)height}, // RowsPerStrip
        {279, kLong, 1, pixels},           // StripByteCounts
        {282, kRational, 1, resolutionAt}, // XResolution
        {283, kRational, 1, resolutionAt}, // YResolution
        {284, kShort, 1, 1},               // PlanarConfiguration: chunky
        {296, kShort, 1, 2},               // ResolutionUnit: inch
        {338, kShort, 1, 2},               // ExtraSamples: unassociated alpha
    };
    put16(out, (uint16_t)(sizeof entries / sizeof entries[0]));
    for (const Entry &e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        // A single short fills the first two bytes of the four-byte field and zeros pad the rest.
        // The four bit depths need eight bytes, so that entry takes the other branch and stores
        // their offset.
        if (e.type == kShort && e.count == 1) {
            put16(out, (uint16_t)e.value);
            put16(out, 0);
        } else {
            put32(out, e.value);
        }
    }
    // A next-directory offset of zero ends the chain: the file holds one image.
    put32(out, 0);
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(path.c_str(), "wb"), fclose);
    return file && fwrite(out.data(), 1, out.size(), file.get()) == out.size();
}

} // namespace kelimages
