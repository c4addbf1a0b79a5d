/*
 * The preferences panel: one panel whose pop-up swaps between pages; each
 * page reads its values from their owners when shown and writes a change
 * through at once (there is no separate confirmation).
 */
#ifndef KELAPPKIT_ZNPREFERENCESPANELS_H
#define KELAPPKIT_ZNPREFERENCESPANELS_H

#import <KelAppKit/ZNPanels.h>

@interface _ZNPreferencesPanel : _ZNPanelManager {
    NSPopUpButton *_swapPopup;
    NSView *_swapView;
    NSMutableArray *_views;
}
- (void)swapViewIndex:(NSInteger)index;
- (void)swapView:(id)sender;
/* Reads the shown page's values again (after the favourite language changed). */
- (void)update;
- (NSArray *)views;
- (NSPopUpButton *)swapPopup;
- (NSView *)swapView;
@end

@interface _ZNPreferencesView : _ZNPanelManager {
    NSView *_view;
}
- (NSView *)view;
- (NSString *)title;
- (void)revert:(id)sender;
- (void)ok:(id)sender;
/* Makes the page's controls in view when there is no nib. */
- (void)buildView:(NSView *)view;
@end

/* Colours and fonts of the interactor's rows, word wrap, the general text look. */
@interface _ZNInteractorPreferences : _ZNPreferencesView {
  @public
    NSTextField *_l_def, *_l_old, *_l_hist;
    NSColorWell *_cw_def, *_cw_old, *_cw_hist;
    NSTextField *_fv_def, *_fv_old, *_fv_hist;
    NSPopUpButton *_popup;
    NSButton *_wordWrapSwitch;
    NSColorWell *_cw_fg, *_cw_bg, *_cw_sel;
    NSTextField *_fv_font;
}
- (void)switchPreference:(id)sender;
- (void)setAttributeColor:(id)sender;
- (void)setAttributeFont:(id)sender;
- (void)setWordWrap:(id)sender;
- (void)setTextColor:(id)sender;
- (void)setTextFont:(id)sender;
@end

/* Indentation, the favourite language, the browser's switches, saved history. */
@interface _ZNMiscPreferences : _ZNPreferencesView {
  @public
    NSTextField *_indentLevel;
    NSButton *_autoIndentSwitch;
    NSPopUpButton *_langPopup;
    NSButton *_regexSwitch, *_hideInspectorSwitch, *_showDescriptionSwitch;
    NSTextField *_linesField;
    NSButton *_saveSwitch;
}
@end

/* A field showing a font as "<display name> <size>"; the font panel changes it. */
@interface ZNFontView : NSTextField
- (void)showFontPanel:(id)sender;
@end

#endif
