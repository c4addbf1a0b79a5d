// Inspectors of the object browser: small controllers, each with its own
// nib, that show one aspect of the selected cell's object; and the inspector
// window that hosts the chosen inspector's views beside its browser.
#pragma once

#import <AppKit/AppKit.h>
#import <KelCore/ZNObject.h>

@class ZNYBCell, ZNYBCCategory, ZNKelBrowser, _ZNDragButton;

@protocol ZNYBInspectorProtocol
- (BOOL)wantsButtons;
- (void)revert:(id)sender;
- (void)ok:(id)sender;
+ (NSString *)inspectorName;
@end

@interface ZNYBInspector : ZNObject <ZNYBInspectorProtocol> {
    ZNYBCell *cell;
    id info;
    id object;
    NSWindow *window;
    NSButton *okButton;
    NSButton *revertButton;
    unsigned int _flags; // bit 0: object is retained
}
- (id)initAndLoadNib;
- (BOOL)loadNib:(NSString *)name;
- (NSString *)_pathForNib:(NSString *)name;
- (void)_ok:(id)sender;
- (void)_revert:(id)sender;
- (void)touch:(id)sender;
- (void)textDidBeginEditing:(NSNotification *)note;
- (void)textDidChange:(NSNotification *)note;
- (id)object;
- (void)setObject:(id)object;
- (NSWindow *)window;
- (void)setWindow:(NSWindow *)window;
- (ZNYBCell *)cell;
- (void)setCell:(ZNYBCell *)cell;
- (id)info;
- (void)setInfo:(id)info;
@end

// Shown when a cell offers no inspector that can be loaded.
@interface ZNYBNoInspector : ZNYBInspector
@end

@interface ZNYBInspectDriver : ZNObject {
    ZNYBCell *cell;
    ZNYBCCategory *category;
    id defaultInspector;
    NSWindow *window;
    NSButton *okButton, *revertButton;
    id box;
    id buttonBox;
    ZNYBInspector *inspector;
    NSPopUpButton *popupButton;
    NSMutableArray *inspectorList;
    float xoff, yoff;
    id _browser;
    NSSize minWinSize;
    _ZNDragButton *imageButton;
    NSTextView *_descriptionText;
    unsigned int _flags; // bit 0: closed by the user; bit 1: shows descriptions
    NSSize _browserSize; // the browser window's size when last placed beside it
}
- (id)initForBrowser:(ZNKelBrowser *)browser;
- (void)loadInspectorForCell:(ZNYBCell *)cell
                 forCategory:(ZNYBCCategory *)category
                       force:(BOOL)force;
- (void)loadInspectorClass:(NSString *)className forceRevert:(BOOL)force;
- (void)doChangeInspector:(id)sender;
- (void)revert:(id)sender;
- (void)ok:(id)sender;
- (id)object;
- (NSWindow *)window;
- (ZNYBInspector *)inspector;
- (NSPopUpButton *)popupButton;
- (id)box;
- (NSString *)_inspectorNameForClassName:(NSString *)name;
- (NSString *)_classNameForInspectorName:(NSString *)name;
- (void)_cleanUp:(NSArray *)views;
- (void)_redisplay;
@end

@interface ZNYBInspectDriver (Window)
- (BOOL)isVisible;
- (void)makeKeyAndOrderFront:(id)sender;
- (void)close;
- (BOOL)windowShouldClose:(id)sender;
- (void)windowDidClose:(NSNotification *)note;
- (void)windowWillMove:(NSNotification *)note;
- (void)windowDidMove:(NSNotification *)note;
- (void)windowDidResize:(NSNotification *)note;
- (void)windowDidBecomeKey:(NSNotification *)note;
- (void)_setInitialWindowPosition;
- (void)_getOffset;
- (void)_moveToOffset;
@end

@interface ZNYBInspectDriver (Find)
- (void)findNext:(id)sender;
- (void)findPrevious:(id)sender;
- (void)jumpToSelection:(id)sender;
@end
