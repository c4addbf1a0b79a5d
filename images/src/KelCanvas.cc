// Shapes sampled four by four times per pixel, composed over each other.
#include "KelCanvas.h"

#include <algorithm>
#include <cmath>

namespace kelimages {

// Builds shapes as yes-or-no functions of a point and paints them on a canvas that keeps sixteen
// samples per pixel. The shape functions capture their arguments by value, so a shape may outlive
// the call that made it, and both and except nest shapes inside new ones. Canvas::fill asks the
// shape about each sample's centre and lays the colour over what earlier calls left, so the order
// of fills decides what shows. Canvas::rgba then averages the samples into bytes and leaves the
// canvas unchanged.
Colour rgb(uint32_t hex, float alpha) {
    return {((hex >> 16) & 0xff) / 255.0f, ((hex >> 8) & 0xff) / 255.0f, (hex & 0xff) / 255.0f,
            alpha};
}

// Lightening moves each channel towards 1 and darkening scales it towards 0: from 0.2, an amount
// of 0.35 gives 0.48 and -0.35 gives 0.13.
Colour shade(Colour c, float amount) {
    auto mix = [amount](float v) { return amount > 0 ? v + (1 - v) * amount : v * (1 + amount); };
    return {mix(c.r), mix(c.g), mix(c.b), c.a};
}

Shape roundRect(float x, float y, float w, float h, float radius) {
    return [=](float px, float py) {
        if (px < x || py < y || px > x + w || py > y + h)
            return false;
        // The nearest point of the rectangle inset by the radius; only near a corner do both dx
        // and dy differ from 0. The radius must not exceed half of w or h, or clamp gets its
        // bounds reversed.
        float cx = std::clamp(px, x + radius, x + w - radius);
        float cy = std::clamp(py, y + radius, y + h - radius);
        float dx = px - cx, dy = py - cy;
        return dx * dx + dy * dy <= radius * radius;
    };
}

Shape circle(float cx, float cy, float radius) {
    return [=](float px, float py) {
        float dx = px - cx, dy = py - cy;
        return dx * dx + dy * dy <= radius * radius;
    };
}

Shape polygon(std::vector<Point> points) {
    return [points](float px, float py) {
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point &a = points[i], &b = points[j];
            // Each edge crossed to the right of the point flips the answer. The first test also
            // skips horizontal edges, which would divide by zero.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    };
}

Shape line(Point a, Point b, float width) {
    return [=](float px, float py) {
        float dx = b.x - a.x, dy = b.y - a.y;
        float length = dx * dx + dy * dy;
        // Equal end points give t = 0, so the line becomes a dot of that width.
        float t = length > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / length : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        float ex = a.x + t * dx - px, ey = a.y + t * dy - py;
        return ex * ex + ey * ey <= width * width / 4;
    };
}

Shape ring(float cx, float cy, float outer, float inner) {
    return except(circle(cx, cy, outer), circle(cx, cy, inner));
}

Shape both(Shape a, Shape b) {
    return [a, b](float x, float y) { return a(x, y) || b(x, y); };
}

Shape except(Shape a, Shape b) {
    return [a, b](float x, float y) { return a(x, y) && !b(x, y); };
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height),
      pixels_((size_t)width * height * kSamples * kSamples * 4, 0.0f) {}

void Canvas::fill(const Shape &shape, Colour c) {
    const int sw = width_ * kSamples, sh = height_ * kSamples;
    for (int sy = 0; sy < sh; sy++)
        for (int sx = 0; sx < sw; sx++) {
            float x = (sx + 0.5f) / kSamples, y = (sy + 0.5f) / kSamples;
            if (!shape(x, y))
                continue;
            float *p = &pixels_[((size_t)sy * sw + sx) * 4];
            // Samples are premultiplied, so what lies beneath is only scaled by the opacity left
            // over.
            float keep = 1 - c.a;
            p[0] = c.r * c.a + p[0] * keep;
            p[1] = c.g * c.a + p[1] * keep;
            p[2] = c.b * c.a + p[2] * keep;
            p[3] = c.a + p[3] * keep;
        }
}

void Canvas::framed(const Shape &outer, const Shape &inner, Colour colour, Colour border) {
    fill(outer, border);
    fill(inner, colour);
}

std::vector<uint8_t> Canvas::rgba() const {
    std::vector<uint8_t> out((size_t)width_ * height_ * 4);
    const int sw = width_ * kSamples;
    for (int y = 0; y < height_; y++)
        for (int x = 0; x < width_; x++) {
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < kSamples; j++)
                for (int i = 0; i < kSamples; i++) {
                    const float *p =
                        &pixels_[((size_t)(y * kSamples + j) * sw + x * kSamples + i) * 4];
                    for (int k = 0; k < 4; k++)
                        sum[k] += p[k];
                }
            float n = kSamples * kSamples, alpha = sum[3] / n;
            uint8_t *o = &out[((size_t)y * width_ + x) * 4];
            // Dividing by alpha undoes the premultiplication: opaque white on 8 of 16 samples
            // gives alpha 0.5 and colour 0.5 / 0.5 = 1, stored as 255 with alpha 128.
            for (int k = 0; k < 3; k++)
                o[k] = (uint8_t)std::lround(
                    std::clamp(alpha > 0 ? sum[k] / n / alpha : 0.0f, 0.0f, 1.0f) * 255);
            o[3] = (uint8_t)std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255);
        }
    return out;
}

} // namespace kelimages
