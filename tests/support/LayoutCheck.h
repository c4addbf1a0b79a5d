// Whether a window shows all that its controls hold: each control's cell
// size against its frame (a cell that truncates with an ellipsis or
// scrolls may be narrower, a wrapping one is measured at its width), each
// cell of a matrix against the matrix's cell size, each view inside its
// superview, and the window's title clear of the buttons beside it.  One
// line per fault; drivers print them as a table over their windows.
#pragma once

#import <AppKit/AppKit.h>

#include <objc/runtime.h>

#include <cstdio>
#include <string>
#include <vector>

namespace KelLayout {

inline std::string text(NSString *s) { return s ? [s UTF8String] : ""; }

inline std::string size(NSSize s) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%gx%g", s.width, s.height);
    return buffer;
}

// A view as the table names it: its class and what it shows.
inline std::string nameOf(id view) {
    std::string name = class_getName(object_getClass(view));
    NSString *shown = nil;
    if ([view isKindOfClass:[NSCell class]] || [view isKindOfClass:[NSButton class]])
        shown = [view title];
    else if ([view respondsToSelector:@selector(stringValue)])
        shown = [view stringValue];
    if ([shown length])
        name += " \"" + text(shown) + "\"";
    return name;
}

// The text of a cell that may be cut off with an ellipsis or scrolled into
// view (what the user types scrolls; what the system shows must fit).
inline bool mayBeNarrower(NSCell *cell) {
    if (![cell isKindOfClass:[NSButtonCell class]] && [cell type] == NSTextCellType &&
        [cell isEditable])
        return true;
    NSLineBreakMode mode = [cell lineBreakMode];
    return mode == NSLineBreakByTruncatingTail || mode == NSLineBreakByTruncatingHead ||
           mode == NSLineBreakByTruncatingMiddle;
}

// The height a wrapping text takes at `width`, laid out as the cell draws
// it: the platform's own cell size measures a single line.
inline float wrappedHeight(NSAttributedString *text, float width) {
    NSTextStorage *storage = [[[NSTextStorage alloc] initWithAttributedString:text] autorelease];
    NSLayoutManager *layout = [[[NSLayoutManager alloc] init] autorelease];
    NSTextContainer *container =
        [[[NSTextContainer alloc] initWithContainerSize:NSMakeSize(width, 1e7)] autorelease];
    [container setLineFragmentPadding:0];
    [layout addTextContainer:container];
    [storage addLayoutManager:layout];
    [layout glyphRangeForTextContainer:container];
    return NSHeight([layout usedRectForTextContainer:container]);
}

// What a cell needs in a frame of that size, and whether it fits (a point
// and a half of slack: bezels are drawn a point inside their frame).
inline bool cellFits(NSCell *cell, NSSize frame, NSSize *needed) {
    *needed = [cell cellSize];
    // A button's title is meant for one line; a wrapping label's lines must
    // fit the rectangle the cell draws its text in.
    if (![cell isKindOfClass:[NSButtonCell class]] && [cell type] == NSTextCellType &&
        [cell wraps] && !mayBeNarrower(cell)) {
        NSAttributedString *text = [cell attributedStringValue];
        NSSize line = [text size];
        NSRect inside = [cell titleRectForBounds:NSMakeRect(0, 0, frame.width, frame.height)];
        if (![text length] || line.width <= NSWidth(inside) + 0.5)
            return needed->height <= frame.height + 1.5;
        float height = wrappedHeight(text, NSWidth(inside));
        *needed = NSMakeSize(frame.width, height + frame.height - NSHeight(inside));
        return height <= MAX(NSHeight(inside), line.height) + 0.5;
    }
    // The platform's button pads for the rounded ends of a title, which one
    // letter does not need: the letter and the bezel must fit.
    if ([cell isKindOfClass:[NSButtonCell class]] && [[cell title] length] == 1) {
        NSSize letter = [[(NSButtonCell *)cell attributedTitle] size];
        *needed = NSMakeSize(letter.width + 4, letter.height);
    }
    bool wide = needed->width <= frame.width + 0.5 || mayBeNarrower(cell);
    return wide && needed->height <= frame.height + 1.5;
}

// A titled browser's column titles: each shows whole or ends in an ellipsis.
inline void checkBrowser(NSBrowser *browser, const std::string &where,
                         std::vector<std::string> &faults) {
    if (![browser isTitled] || [browser lastColumn] < 0)
        return;
    NSDictionary *font = [NSDictionary dictionaryWithObject:[NSFont titleBarFontOfSize:0]
                                                     forKey:NSFontAttributeName];
    for (NSInteger c = [browser firstVisibleColumn]; c <= [browser lastVisibleColumn]; c++) {
        NSString *title = [browser titleOfColumn:c];
        if (![title length] || [title hasSuffix:@"\u2026"])
            continue;
        float width = [title sizeWithAttributes:font].width;
        float room = NSWidth([browser titleFrameOfColumn:c]) - 4;
        if (width > room)
            faults.push_back(where + "NSBrowser column " + std::to_string((int)c) + " title \"" +
                             text(title) + "\" needs " + std::to_string((int)width) + ", has " +
                             std::to_string((int)room));
    }
}

inline void checkView(NSView *view, const std::string &where, std::vector<std::string> &faults) {
    if ([view isHidden])
        return;
    NSView *super = [view superview];
    // What scrolls or is laid out by its container is not placed by hand.
    bool placed = super && ![super isKindOfClass:[NSClipView class]] &&
                  ![super isKindOfClass:[NSScrollView class]] &&
                  ![super isKindOfClass:[NSSplitView class]] &&
                  ![super isKindOfClass:[NSBrowser class]];
    if (placed) {
        NSRect f = [view frame], b = [super bounds];
        if (NSMinX(f) < NSMinX(b) - 0.5 || NSMinY(f) < NSMinY(b) - 0.5 ||
            NSMaxX(f) > NSMaxX(b) + 0.5 || NSMaxY(f) > NSMaxY(b) + 0.5)
            faults.push_back(where + nameOf(view) + " " + size(f.size) + " at " +
                             std::to_string((int)NSMinX(f)) + "," + std::to_string((int)NSMinY(f)) +
                             " outside its superview " + nameOf(super) + " " + size(b.size));
    }
    NSSize needed;
    if ([view isKindOfClass:[NSBrowser class]])
        checkBrowser((NSBrowser *)view, where, faults);
    if ([view isKindOfClass:[NSMatrix class]]) {
        NSMatrix *matrix = (NSMatrix *)view;
        NSSize cellSize = [matrix cellSize];
        for (NSInteger r = 0; r < [matrix numberOfRows]; r++)
            for (NSInteger c = 0; c < [matrix numberOfColumns]; c++) {
                NSCell *cell = [matrix cellAtRow:r column:c];
                if ([cell isKindOfClass:[NSFormCell class]]) {
                    // A form's entry scrolls; its title must show whole.
                    NSFormCell *entry = (NSFormCell *)cell;
                    NSSize title = [[entry attributedTitle] size];
                    if (title.width + 8 > cellSize.width)
                        faults.push_back(where + nameOf(cell) + " title needs " + size(title) +
                                         " in " + size(cellSize));
                } else if (cell && !cellFits(cell, cellSize, &needed)) {
                    faults.push_back(where + nameOf(cell) + " needs " + size(needed) + " has " +
                                     size(cellSize));
                }
            }
    } else if ([view isKindOfClass:[NSControl class]] && ![view isKindOfClass:[NSScroller class]] &&
               ![view isKindOfClass:[NSBrowser class]] &&
               ![view isKindOfClass:[NSColorWell class]] &&
               ![view isKindOfClass:[NSImageView class]] &&
               ![view isKindOfClass:[NSSlider class]]) {
        NSCell *cell = [(NSControl *)view cell];
        NSSize frame = [view frame].size;
        if (cell && !cellFits(cell, frame, &needed))
            faults.push_back(where + nameOf(view) + " needs " + size(needed) + " has " +
                             size(frame));
    }
    NSArray *subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; i++)
        checkView([subviews objectAtIndex:i], where, faults);
}

// The title bar the platform draws itself (none under a window manager's
// decorations): the title is centred, so it must clear the buttons' room
// on both sides.
inline void checkTitle(NSWindow *window, std::vector<std::string> &faults) {
    NSRect frame = [window frame];
    NSRect content = [window contentRectForFrameRect:frame];
    float bar = NSMaxY(frame) - NSMaxY(content);
    if (bar <= 0 || ![[window title] length])
        return;
    NSDictionary *font = [NSDictionary dictionaryWithObject:[NSFont titleBarFontOfSize:0]
                                                     forKey:NSFontAttributeName];
    NSSize title = [[window title] sizeWithAttributes:font];
    float room = NSWidth(frame) - 2 * (bar + 4);
    if (title.width > room)
        faults.push_back("the title \"" + text([window title]) + "\" needs " +
                         std::to_string((int)title.width) + " beside its buttons, has " +
                         std::to_string((int)room));
}

inline std::vector<std::string> faults(NSWindow *window) {
    std::vector<std::string> found;
    checkTitle(window, found);
    checkView([window contentView], "", found);
    return found;
}

} // namespace KelLayout
