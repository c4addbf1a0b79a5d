#import "KelPalettePrivate.h"

#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNEditWInteractor.h>
#import <KelAppKit/ZNNibObjects.h>
#import <KelAppKit/ZNWInteractor.h>

namespace {

const NSSize pageSize = {272, 160};
const NSSize coverSize = {56, 40};

NSButton *cover(NSView *page, NSString *title, NSPoint origin) {
    NSButton *button = [[NSButton alloc]
        initWithFrame:NSMakeRect(origin.x, origin.y, coverSize.width, coverSize.height)];
    [button setTitle:title];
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

    // Top row: one interpreter object per language.
    pyInterpObject = [[ZNInterpNibProxy alloc] init];
    pyInterpCover = cover(page, @"Python", NSMakePoint(8, 112));
    tclInterpObject = [[ZNInterpNibProxy alloc] init];
    tclInterpCover = cover(page, @"Tcl", NSMakePoint(74, 112));
    perlInterpObject = [[ZNInterpNibProxy alloc] init];
    perlInterpCover = cover(page, @"Perl", NSMakePoint(140, 112));
    wosInterpObject = [[ZNInterpNibProxy alloc] init];
    wosInterpCover = cover(page, @"WebScript", NSMakePoint(206, 112));

    // Second row: the symbol table, the interactors and a code object.
    symTabObject = [[ZNDictionaryNibProxy alloc] init];
    symTabCover = cover(page, @"Symbols", NSMakePoint(8, 64));
    wiObject = [[ZNWInteractor alloc] init];
    wiCover = cover(page, @"Interactor", NSMakePoint(74, 64));
    eiObject = [[ZNEditWInteractor alloc] init];
    eiCover = cover(page, @"Editor", NSMakePoint(140, 64));
    codeObject = [[ZNInterpCode alloc] init];
    codeCover = cover(page, @"Code", NSMakePoint(206, 64));

    // The object well stands for itself.
    owObject = [[ZNObjectWell alloc] initWithFrame:NSMakeRect(8, 8, 48, 48)];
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
