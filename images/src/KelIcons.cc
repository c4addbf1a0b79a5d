// Each image is a few shapes: a badge with letters, a page, a window, a
// cube, a well.  Sizes are for a 32 by 32 canvas.
#include "KelIcons.h"

#include "KelFont.h"

#include <functional>
#include <map>

namespace kelimages {
namespace {

const Colour kWhite = rgb(0xffffff);
const Colour kInk = rgb(0x303030);
const Colour kShadow = rgb(0x000000, 0.25f);

// A rounded square in a colour with letters on it.
void badge(Canvas &c, uint32_t colour, const std::string &letters, uint32_t ink = 0xffffff) {
    Colour fill = rgb(colour);
    c.fill(roundRect(3, 4, 27, 27, 6), kShadow);
    c.framed(roundRect(2, 2, 27, 27, 6), roundRect(3, 3, 25, 25, 5), fill, shade(fill, -0.45f));
    c.fill(roundRect(4, 4, 23, 10, 4), rgb(0xffffff, 0.22f));
    float dot = letters.size() <= 1 ? 2.6f : letters.size() == 2 ? 2.0f : 1.4f;
    c.fill(centredText(letters, 15.5f, 16, dot), rgb(ink));
}

// A sheet of paper with its corner folded, and something written on it.
void page(Canvas &c, const std::string &letters, uint32_t ink) {
    c.fill(polygon({{8, 4}, {22, 4}, {27, 9}, {27, 30}, {8, 30}}), kShadow);
    c.framed(polygon({{6, 2}, {20, 2}, {26, 8}, {26, 29}, {6, 29}}),
             polygon({{7, 3}, {19.5f, 3}, {25, 8.5f}, {25, 28}, {7, 28}}), kWhite, kInk);
    c.framed(polygon({{19.5f, 3}, {25, 8.5f}, {19.5f, 8.5f}}),
             polygon({{20.3f, 4.8f}, {23.3f, 7.8f}, {20.3f, 7.8f}}), rgb(0xdddddd), kInk);
    for (int i = 0; i < 3; i++)
        c.fill(line({9.5f, 22.5f + 2.2f * i}, {22.5f, 22.5f + 2.2f * i}, 1.0f), rgb(0xa0a0a0));
    c.fill(centredText(letters, 15.5f, 14, letters.size() > 2 ? 1.3f : 1.8f), rgb(ink));
}

// A window: its title bar, and what the content shows.
void window(Canvas &c, uint32_t bar, uint32_t content, const std::function<void()> &inside) {
    c.fill(roundRect(3, 6, 28, 24, 2), kShadow);
    c.framed(roundRect(2, 4, 28, 24, 2), roundRect(3, 5, 26, 22, 1.5f), rgb(content), kInk);
    c.fill(roundRect(3, 5, 26, 5, 1.5f), rgb(bar));
    c.fill(circle(6, 7.5f, 1.2f), kWhite);
    inside();
}

// An isometric cube: the object of an ordinary class.
void cube(Canvas &c, uint32_t colour) {
    Colour fill = rgb(colour);
    Point top = {16, 3}, left = {4, 9.5f}, right = {28, 9.5f}, middle = {16, 16};
    Point bottomLeft = {4, 23}, bottomRight = {28, 23}, bottom = {16, 29.5f};
    c.fill(polygon({{17, 5}, {30, 11}, {30, 25}, {17, 31.5f}, {6, 25}}), kShadow);
    c.fill(polygon({top, right, middle, left}), shade(fill, 0.35f));
    c.fill(polygon({left, middle, bottom, bottomLeft}), fill);
    c.fill(polygon({middle, right, bottomRight, bottom}), shade(fill, -0.35f));
    Colour edge = shade(fill, -0.6f);
    for (auto [a, b] : std::initializer_list<std::pair<Point, Point>>{{top, right},
                                                                      {right, bottomRight},
                                                                      {bottomRight, bottom},
                                                                      {bottom, bottomLeft},
                                                                      {bottomLeft, left},
                                                                      {left, top},
                                                                      {left, middle},
                                                                      {middle, right},
                                                                      {middle, bottom}})
        c.fill(line(a, b, 1.0f), edge);
}

// Rows of bars in a frame: the contents of a collection.
void list(Canvas &c, uint32_t frame, int columns) {
    Colour f = rgb(frame);
    c.fill(roundRect(4, 5, 26, 25, 3), kShadow);
    c.framed(roundRect(3, 3, 26, 25, 3), roundRect(4, 4, 24, 23, 2), kWhite, shade(f, -0.3f));
    for (int row = 0; row < 4; row++) {
        float y = 7 + 5 * row;
        if (columns == 1) {
            c.fill(roundRect(7, y, 18, 3, 1), f);
        } else {
            c.fill(roundRect(6.5f, y, 7, 3, 1), shade(f, -0.25f));
            c.fill(roundRect(16, y, 10, 3, 1), f);
        }
    }
}

// The object well: a dark hollow holding a ball.
void well(Canvas &c) {
    c.fill(circle(16.5f, 17, 14), kShadow);
    c.fill(circle(16, 16, 14), rgb(0x505058));
    c.fill(circle(16, 16, 12.5f), rgb(0x8c8c96));
    c.fill(circle(16, 17, 11), rgb(0x3c3c44));
    c.fill(circle(16, 18, 9.5f), rgb(0x24242a));
    c.fill(circle(16, 18, 6), rgb(0x2f6fd0));
    c.fill(circle(14, 16, 2.2f), rgb(0xffffff, 0.7f));
}

// A crooked arrow on a card: a link that leads elsewhere.
void link(Canvas &c) {
    c.fill(roundRect(4, 5, 26, 26, 5), kShadow);
    c.framed(roundRect(3, 3, 26, 26, 5), roundRect(4, 4, 24, 24, 4), rgb(0xe8f0ff), rgb(0x4a6fa5));
    Colour ink = rgb(0x2a5cb0);
    c.fill(line({9, 23}, {9, 15}, 2.6f), ink);
    c.fill(line({9, 15}, {19, 15}, 2.6f), ink);
    c.fill(polygon({{18, 9.5f}, {25, 15}, {18, 20.5f}}), ink);
}

// Helpers for the class images.
void stringCard(Canvas &c) {
    c.fill(roundRect(3, 8, 28, 20, 3), kShadow);
    c.framed(roundRect(2, 6, 28, 20, 3), roundRect(3, 7, 26, 18, 2), rgb(0xfff8e0), rgb(0x9a7b2a));
    c.fill(centredText("abc", 16, 16, 1.4f), rgb(0x6b4f00));
}

using Painter = std::function<void(Canvas &)>;

// The interactor window's console, and the editor above its console.
void console(Canvas &c) {
    window(c, 0x505050, 0x1c1c1c, [&] { c.fill(text(">_", 6, 14, 1.6f), rgb(0x5fe05f)); });
}
void editor(Canvas &c) {
    window(c, 0x505050, 0xfafafa, [&] {
        for (int i = 0; i < 3; i++)
            c.fill(line({6, 13.0f + 3 * i}, {i == 1 ? 20.0f : 25.0f, 13.0f + 3 * i}, 1.2f),
                   rgb(0x5070a0));
        c.fill(roundRect(3, 21, 26, 6, 1), rgb(0x1c1c1c));
        c.fill(text(">_", 5, 21.6f, 0.7f), rgb(0x5fe05f));
    });
}

// The languages' badges.
void python(Canvas &c) { badge(c, 0x3572a5, "Py", 0xffd43b); }
void tcl(Canvas &c) { badge(c, 0xc03030, "Tcl"); }
void perl(Canvas &c) { badge(c, 0x39457e, "pl"); }
void webScript(Canvas &c) { badge(c, 0x2f8f5f, "WS"); }

const std::map<std::string, Painter> &painters() {
    static const std::map<std::string, Painter> table = {
        // Browser cells (variables, methods and selectors, C data, symbols, links).
        {"Ivar", [](Canvas &c) { badge(c, 0x3f8f4f, "iv"); }},
        {"SEL", [](Canvas &c) { badge(c, 0xd9822b, "SEL"); }},
        {"function", [](Canvas &c) { badge(c, 0x7b4fb0, "f()"); }},
        {"global", [](Canvas &c) { badge(c, 0x1f8a8a, "$"); }},
        {"constant", [](Canvas &c) { badge(c, 0x5a6a80, "="); }},
        {"type", [](Canvas &c) { badge(c, 0x8a5a2b, "T"); }},
        {"symbol", [](Canvas &c) { badge(c, 0xb09020, "#", 0x2a2000); }},
        {"link", link},
        // Class images: the root's, and some classes one meets often.
        {"NSObject", [](Canvas &c) { cube(c, 0x4f7fc0); }},
        {"NSString", stringCard},
        {"NSNumber", [](Canvas &c) { badge(c, 0x2f6f9f, "123"); }},
        {"NSArray", [](Canvas &c) { list(c, 0x3f7f3f, 1); }},
        {"NSDictionary", [](Canvas &c) { list(c, 0x8f4f1f, 2); }},
        {"NSView",
         [](Canvas &c) {
             window(c, 0x9a9a9a, 0xe8e8e8, [&] {
                 c.framed(roundRect(7, 13, 18, 11, 1), roundRect(8, 14, 16, 9, 0.5f), rgb(0xffffff),
                          rgb(0x3060c0));
             });
         }},
        {"NSWindow",
         [](Canvas &c) {
             window(c, 0x2f5fb0, 0xf4f4f4, [&] {
                 for (int i = 0; i < 3; i++)
                     c.fill(line({6, 14.5f + 3.5f * i}, {24, 14.5f + 3.5f * i}, 1.2f),
                            rgb(0xb0b0b0));
             });
         }},
        {"NSBundle",
         [](Canvas &c) {
             c.fill(roundRect(4, 9, 26, 21, 2), kShadow);
             c.framed(roundRect(3, 7, 26, 21, 2), roundRect(4, 8, 24, 19, 1.5f), rgb(0xc8955a),
                      rgb(0x6e4a22));
             c.fill(polygon({{3, 7}, {7, 3}, {25, 3}, {29, 7}}), rgb(0xdcae78));
             c.fill(roundRect(13, 3, 6, 25, 0.5f), rgb(0x8e6a3a));
         }},
        // The frameworks' classes in nibs and in the browser.
        {"ZNObjectWell", well},
        {"ZNDictionary", [](Canvas &c) { list(c, 0x6f3f9f, 2); }},
        {"ZNInterpCode", [](Canvas &c) { page(c, "{}", 0x2a5cb0); }},
        {"ZNNibImplementation", [](Canvas &c) { page(c, "S", 0x3f8f4f); }},
        // In a document as on the palette's page: the interactors, and the
        // interpreter objects by the class of their language.
        {"ZNWInteractor", console},
        {"ZNEditWInteractor", editor},
        {"ZNKelPyInterp", python},
        {"ZNKelTclInterp", tcl},
        {"ZNKelPerlInterp", perl},
        {"ZNKelWebScriptInterp", webScript},
        // The palette's covers.
        {"KelPalettePy", python},
        {"KelPaletteTcl", tcl},
        {"KelPalettePerl", perl},
        {"KelPaletteWebScript", webScript},
        {"KelPaletteSymbols", [](Canvas &c) { list(c, 0x6f3f9f, 2); }},
        {"KelPaletteInteractor", console},
        {"KelPaletteEditor", editor},
        {"KelPaletteCode", [](Canvas &c) { page(c, "{}", 0x2a5cb0); }},
    };
    return table;
}

} // namespace

std::vector<std::string> iconNames() {
    std::vector<std::string> names;
    for (const auto &entry : painters())
        names.push_back(entry.first);
    return names;
}

bool drawIcon(const std::string &name, Canvas &canvas) {
    auto found = painters().find(name);
    if (found == painters().end())
        return false;
    found->second(canvas);
    return true;
}

} // namespace kelimages
