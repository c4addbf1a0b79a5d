#import "KelPalettePrivate.h"

#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNEditWInteractor.h>
#import <KelAppKit/ZNNibObjects.h>
#import <KelAppKit/ZNWInteractor.h>

#include <KelCore/ZNValue.h>

namespace {

const NSSize pageSize = {272, 192};
const NSSize coverSize = {64, 58};
const float titleFontSize = 10;

// A cover: the palette's image of the object above its whole title.
NSButton *cover(NSView *page, NSString *title, NSString *image, NSPoint origin) {
    NSButton *button = [[NSButton alloc]
        initWithFrame:NSMakeRect(origin.x, origin.y, coverSize.width, coverSize.height)];
    [button setTitle:title];
    [button setFont:[NSFont systemFontOfSize:titleFontSize]];
    [button setImage:ZNImage_ForClass([KelPalette class], image)];
    [button setImagePosition:NSImageAbove];
    [button setButtonType:NSMomentaryPushInButton];
    [button setBezelStyle:NSRegularSquareBezelStyle];
    [page addSubview:button];
    [button release];
    return button;
}

} // namespace

@implementation KelPalette (Page)

- (NSWindow *)_buildPage {
    NSWindow *window =
        [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, pageSize.width, pageSize.height)
                                    styleMask:NSTitledWindowMask
                                      backing:NSBackingStoreBuffered
                                        defer:YES];
    [window setReleasedWhenClosed:NO];
    [window setTitle:@"Kel"];
    NSView *page = [window contentView];
    const float column[] = {4, 72, 140, 208}, top = 128, middle = 66;

    // Top row: one interpreter object per language.
    pyInterpObject = [[ZNInterpNibProxy alloc] init];
    pyInterpCover = cover(page, @"Python", @"KelPalettePy", NSMakePoint(column[0], top));
    tclInterpObject = [[ZNInterpNibProxy alloc] init];
    tclInterpCover = cover(page, @"Tcl", @"KelPaletteTcl", NSMakePoint(column[1], top));
    perlInterpObject = [[ZNInterpNibProxy alloc] init];
    perlInterpCover = cover(page, @"Perl", @"KelPalettePerl", NSMakePoint(column[2], top));
    wosInterpObject = [[ZNInterpNibProxy alloc] init];
    wosInterpCover = cover(page, @"WebScript", @"KelPaletteWebScript", NSMakePoint(column[3], top));

    // Second row: the symbol table, the interactors and a code object.
    symTabObject = [[ZNDictionaryNibProxy alloc] init];
    symTabCover = cover(page, @"Symbols", @"KelPaletteSymbols", NSMakePoint(column[0], middle));
    wiObject = [[ZNWInteractor alloc] init];
    wiCover = cover(page, @"Interactor", @"KelPaletteInteractor", NSMakePoint(column[1], middle));
    eiObject = [[ZNEditWInteractor alloc] init];
    eiCover = cover(page, @"Editor", @"KelPaletteEditor", NSMakePoint(column[2], middle));
    codeObject = [[ZNInterpCode alloc] init];
    codeCover = cover(page, @"Code", @"KelPaletteCode", NSMakePoint(column[3], middle));

    // The object well stands for itself, with the wells' image.
    owObject = [[ZNObjectWell alloc] initWithFrame:NSMakeRect(12, 8, 48, 48)];
    [page addSubview:owObject];
    [owObject release];

    versionField = [[NSTextField alloc] initWithFrame:NSMakeRect(180, 8, 84, 20)];
    [versionField setEditable:NO];
    [versionField setBezeled:NO];
    [versionField setDrawsBackground:NO];
    [versionField setAlignment:NSRightTextAlignment];
    [page addSubview:versionField];
    [versionField release];
    return window;
}

@end
