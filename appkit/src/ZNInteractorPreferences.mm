// The interactor page of the preferences: the colour and font of each row
// of prompts, input or output, word wrap, and the general text look.  Every
// change goes to the owning class's setter (which stores it), then the open
// script windows take the new look.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNCommandText.h>
#import <KelAppKit/ZNPreferencesPanels.h>
#import <KelAppKit/ZNTextView.h>
#import <KelAppKit/ZNWInteractor.h>
#include <KelAppKit/ZNWindowBuilder.h>

namespace {
// One row of a group: its label, the class and selectors of its attributes.
struct Row {
    const char *label;
    Class (*owner)();
    SEL getter;
    SEL setter;
};

Class commandText() { return [ZNCommandText class]; }
Class interactor() { return [ZNWInteractor class]; }

const Row kGroups[3][3] = {
    {{"Default:", commandText, @selector(promptAttr), @selector(setPromptAttr:)},
     {"Old:", commandText, @selector(oldPromptAttr), @selector(setOldPromptAttr:)},
     {"History:", commandText, @selector(histPromptAttr), @selector(setHistPromptAttr:)}},
    {{"Default:", commandText, @selector(inputAttr), @selector(setInputAttr:)},
     {"Old:", commandText, @selector(oldInputAttr), @selector(setOldInputAttr:)},
     {"History:", commandText, @selector(histInputAttr), @selector(setHistInputAttr:)}},
    {{"Default:", interactor, @selector(defaultAttr), @selector(setDefaultAttr:)},
     {"Result:", interactor, @selector(resultAttr), @selector(setResultAttr:)},
     {"Error:", interactor, @selector(errorAttr), @selector(setErrorAttr:)}},
};

NSDictionary *attributesOf(const Row &row) {
    id value = [row.owner() performSelector:row.getter];
    return [value isKindOfClass:[NSDictionary class]] ? value : [NSDictionary dictionary];
}

void setAttributesOf(const Row &row, NSDictionary *attributes) {
    [row.owner() performSelector:row.setter withObject:attributes];
}

NSMutableDictionary *with(NSDictionary *attributes, id value, NSString *key) {
    NSMutableDictionary *copy = [[attributes mutableCopy] autorelease];
    if (value)
        [copy setObject:value forKey:key];
    return copy;
}

// The open script views take the general look and, when given, a font for all their text.
void refreshOpenViews(NSView *view, NSFont *font) {
    if ([view isKindOfClass:[ZNTextView class]]) {
        ZNTextView *text = (id)view;
        if (font) {
            NSTextStorage *storage = [text textStorage];
            [storage addAttribute:NSFontAttributeName
                            value:font
                            range:NSMakeRange(0, [storage length])];
        }
        [text _setDefaultAttributes];
        if ([text isKindOfClass:[ZNCommandText class]]) {
            // The command line in the prompt and input look now set.
            ZNCommandText *command = (id)text;
            [command setPromptAttr:[ZNCommandText promptAttr]];
            [command setOldPromptAttr:[ZNCommandText oldPromptAttr]];
            [command setHistPromptAttr:[ZNCommandText histPromptAttr]];
            [command setInputAttr:[ZNCommandText inputAttr]];
            [command setOldInputAttr:[ZNCommandText oldInputAttr]];
            [command setHistInputAttr:[ZNCommandText histInputAttr]];
            [command _redrawInput];
        }
        [text setNeedsDisplay:YES];
    }
    NSArray *subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; i++)
        refreshOpenViews([subviews objectAtIndex:i], font);
}

void refreshOpenWindows(NSFont *font) {
    NSArray *windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; i++)
        refreshOpenViews([[windows objectAtIndex:i] contentView], font);
}
} // namespace

@implementation _ZNInteractorPreferences

- (NSString *)title {
    return @"Interactor";
}

- (void)buildView:(NSView *)view {
    Class builder = [ZNWindowBuilder class];
    _popup =
        [builder popUpWithTitles:[NSArray arrayWithObjects:@"Prompts", @"Input", @"Output", nil]
                           frame:NSMakeRect(20, 280, 140, 24)
                          target:self
                          action:@selector(switchPreference:)
                          inView:view];
    NSTextField **labels[] = {&_l_def, &_l_old, &_l_hist};
    NSColorWell **wells[] = {&_cw_def, &_cw_old, &_cw_hist};
    NSTextField **fonts[] = {&_fv_def, &_fv_old, &_fv_hist};
    for (int i = 0; i < 3; i++) {
        CGFloat y = 244 - 34 * i;
        *labels[i] = [builder labelWithString:@"" frame:NSMakeRect(20, y, 70, 22) inView:view];
        *wells[i] = [builder
            control:[[[NSColorWell alloc] initWithFrame:NSMakeRect(95, y, 44, 24)] autorelease]
             target:self
             action:@selector(setAttributeColor:)
             inView:view];
        *fonts[i] = [builder
            control:[[[ZNFontView alloc] initWithFrame:NSMakeRect(150, y, 250, 24)] autorelease]
             target:self
             action:@selector(setAttributeFont:)
             inView:view];
    }
    _wordWrapSwitch = [builder switchWithTitle:@"Wrap lines at words"
                                         frame:NSMakeRect(20, 130, 200, 22)
                                        target:self
                                        action:@selector(setWordWrap:)
                                        inView:view];
    [builder labelWithString:@"Text:" frame:NSMakeRect(20, 90, 70, 22) inView:view];
    NSColorWell **general[] = {&_cw_fg, &_cw_bg, &_cw_sel};
    for (int i = 0; i < 3; i++)
        *general[i] = [builder
            control:[[[NSColorWell alloc] initWithFrame:NSMakeRect(95 + 54 * i, 90, 44, 24)]
                        autorelease]
             target:self
             action:@selector(setTextColor:)
             inView:view];
    _fv_font = [builder
        control:[[[ZNFontView alloc] initWithFrame:NSMakeRect(95, 50, 305, 24)] autorelease]
         target:self
         action:@selector(setTextFont:)
         inView:view];
}

- (int)_group {
    NSInteger group = [_popup indexOfSelectedItem];
    return group >= 0 && group < 3 ? (int)group : 0;
}

- (void)revert:(id)sender {
    (void)sender;
    int group = [self _group];
    const Row *rows = kGroups[group];
    NSTextField *labels[] = {_l_def, _l_old, _l_hist};
    NSColorWell *wells[] = {_cw_def, _cw_old, _cw_hist};
    NSTextField *fonts[] = {_fv_def, _fv_old, _fv_hist};
    for (int i = 0; i < 3; i++) {
        NSDictionary *attributes = attributesOf(rows[i]);
        [labels[i] setStringValue:[NSString stringWithUTF8String:rows[i].label]];
        if (NSColor *colour = [attributes objectForKey:NSForegroundColorAttributeName])
            [wells[i] setColor:colour];
        if (NSFont *font = [attributes objectForKey:NSFontAttributeName])
            [fonts[i] setFont:font];
    }
    [_wordWrapSwitch setState:[ZNTextView wordWrap] ? NSOnState : NSOffState];
    NSDictionary *general = [ZNTextView generalAttr];
    if (NSFont *font = [general objectForKey:NSFontAttributeName])
        [_fv_font setFont:font];
    if (NSColor *colour = [general objectForKey:NSForegroundColorAttributeName])
        [_cw_fg setColor:colour];
    if (NSColor *colour = [general objectForKey:NSBackgroundColorAttributeName])
        [_cw_bg setColor:colour];
    if (NSColor *colour = [[ZNTextView selectAttr] objectForKey:NSBackgroundColorAttributeName])
        [_cw_sel setColor:colour];
}

- (void)switchPreference:(id)sender {
    [self revert:sender];
}

- (void)ok:(id)sender {
    [self revert:sender];
}

- (void)_storeRows {
    int group = [self _group];
    const Row *rows = kGroups[group];
    NSColorWell *wells[] = {_cw_def, _cw_old, _cw_hist};
    NSTextField *fonts[] = {_fv_def, _fv_old, _fv_hist};
    for (int i = 0; i < 3; i++) {
        NSMutableDictionary *attributes =
            with(attributesOf(rows[i]), [wells[i] color], NSForegroundColorAttributeName);
        if (NSFont *font = [fonts[i] font])
            [attributes setObject:font forKey:NSFontAttributeName];
        setAttributesOf(rows[i], attributes);
    }
    refreshOpenWindows(nil);
    [self revert:nil];
}

- (void)setAttributeColor:(id)sender {
    (void)sender;
    [self _storeRows];
}

- (void)setAttributeFont:(id)sender {
    (void)sender;
    [self _storeRows];
}

- (void)setWordWrap:(id)sender {
    (void)sender;
    [ZNTextView setWordWrap:[_wordWrapSwitch state] == NSOnState];
    [self revert:nil];
}

- (void)setTextColor:(id)sender {
    (void)sender;
    NSMutableDictionary *general =
        with([ZNTextView generalAttr], [_cw_fg color], NSForegroundColorAttributeName);
    if (NSColor *background = [_cw_bg color])
        [general setObject:background forKey:NSBackgroundColorAttributeName];
    [ZNTextView setGeneralAttr:general];
    [ZNTextView setSelectAttr:with([ZNTextView selectAttr], [_cw_sel color],
                                   NSBackgroundColorAttributeName)];
    refreshOpenWindows(nil);
    [self revert:nil];
}

- (void)setTextFont:(id)sender {
    (void)sender;
    NSFont *font = [_fv_font font];
    if (!font)
        return;
    for (const auto &group : kGroups)
        for (const Row &row : group)
            setAttributesOf(row, with(attributesOf(row), font, NSFontAttributeName));
    [ZNTextView setGeneralAttr:with([ZNTextView generalAttr], font, NSFontAttributeName)];
    refreshOpenWindows(font);
    [self revert:nil];
}

@end
