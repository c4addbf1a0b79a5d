// A small picture drawn with shapes, each pixel sampled several times so
// that edges come out smooth.  Coordinates are in pixels from the top left.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kelimages {

struct Colour {
    float r, g, b, a;
};

// A colour from 0xRRGGBB and an opacity.
Colour rgb(uint32_t hex, float alpha = 1.0f);
// The colour made lighter (amount > 0) or darker (amount < 0), -1 .. 1.
Colour shade(Colour c, float amount);

struct Point {
    float x, y;
};

// Whether a point lies inside a shape.
using Shape = std::function<bool(float x, float y)>;

Shape roundRect(float x, float y, float w, float h, float radius);
Shape circle(float cx, float cy, float radius);
Shape polygon(std::vector<Point> points);
// A stroke of the given width between two points, round at the ends.
Shape line(Point a, Point b, float width);
// The ring between two circles of one centre.
Shape ring(float cx, float cy, float outer, float inner);
Shape both(Shape a, Shape b);
Shape except(Shape a, Shape b);

class Canvas {
  public:
    Canvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // Lays the colour over everything inside the shape.
    void fill(const Shape &shape, Colour colour);
    // The shape filled, a border of the given width in a darker tone.
    void framed(const Shape &outer, const Shape &inner, Colour fill, Colour border);
    // Non-premultiplied 8-bit RGBA, row by row from the top.
    std::vector<uint8_t> rgba() const;

  private:
    static const int kSamples = 4;
    int width_, height_;
    std::vector<float> pixels_; // premultiplied RGBA per sample
};

} // namespace kelimages
