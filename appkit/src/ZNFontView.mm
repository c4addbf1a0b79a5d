// A field that shows a font as text; a click brings the font panel, whose
// choice becomes the field's font and is sent as the field's action.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNPreferencesPanels.h>

@implementation ZNFontView

- (id)initWithFrame:(NSRect)frame {
    if (!(self = [super initWithFrame:frame]))
        return nil;
    [self setEditable:NO];
    [self setSelectable:NO];
    [self setBordered:YES];
    [self setBezeled:NO];
    [self setDrawsBackground:YES];
    [self setBackgroundColor:[NSColor lightGrayColor]];
    [[self cell] setScrollable:YES];
    return self;
}

- (void)setFont:(NSFont *)font {
    if (!font)
        return;
    [super setFont:font];
    [self setStringValue:[NSString stringWithFormat:@"%@ %g", [font displayName],
                                                    (double)[font pointSize]]];
}

- (NSFont *)font {
    return [super font];
}

- (BOOL)acceptsFirstResponder {
    return YES;
}

- (void)mouseDown:(NSEvent *)event {
    (void)event;
    [self showFontPanel:self];
}

- (void)showFontPanel:(id)sender {
    (void)sender;
    [[self window] makeFirstResponder:self];
    [[NSFontManager sharedFontManager] orderFrontFontPanel:self];
}

- (void)changeFont:(id)sender {
    NSFont *font = [sender respondsToSelector:@selector(convertFont:)]
                       ? [sender convertFont:[self font]]
                       : nil;
    if (!font)
        return;
    [self setFont:font];
    [self sendAction:[self action] to:[self target]];
}

- (BOOL)becomeFirstResponder {
    BOOL accepted = [super becomeFirstResponder];
    if (accepted) {
        [self setBackgroundColor:[NSColor whiteColor]];
        [self setBezeled:YES];
        if (NSFont *font = [self font])
            [[NSFontManager sharedFontManager] setSelectedFont:font isMultiple:NO];
    }
    return accepted;
}

- (BOOL)resignFirstResponder {
    BOOL resigned = [super resignFirstResponder];
    if (resigned) {
        [self setBackgroundColor:[NSColor lightGrayColor]];
        [self setBordered:YES];
    }
    return resigned;
}

@end
