// The object browser: a window of columns, each listing the sub-items of the
// cell selected to its left under a category chosen above the column.  The
// core loads this framework by name (+[ZNInterp loadBrowser]); callers then
// send +browseFromObject:path: to ZNKelBrowser.
#pragma once

#import <AppKit/AppKit.h>
#import <KelAppKit/KelAppKit.h>
#import <KelBrowser/ZNYBPath.h>
#import <KelCore/ZNObject.h>

@class ZNYBCell, ZNYBCCategory, ZNYBColumnControl, ZNYBFilter;

extern NSString *const ZNYBBrowserAddedNotification;
extern NSString *const ZNYBBrowserRemovedNotification;

// The browser view: a control over the title area of each visible column.
@interface ZNPopupBrowser : NSBrowser {
    NSMutableArray *_titleList;
}
- (ZNYBColumnControl *)controlInColumn:(int)column;
- (ZNYBColumnControl *)selectedControl;
- (BOOL)selectCellNamed:(NSString *)name inColumn:(int)column;
- (void)browserDidScroll:(id)sender;
- (void)browser:(id)sender createRowsForColumn:(NSInteger)column inMatrix:(NSMatrix *)matrix;
- (void)_removeExtraColumns:(int)first;
- (NSRect)_frameForControlInColumn:(int)column;
- (void)_addControlForColumn:(int)column inRect:(NSRect)rect;
@end

@interface ZNKelBrowser : ZNObject {
    ZNPopupBrowser *_browser;
    ZNYBCell *_rootCell;
    id _rootObject;
    id _inspectDriver;
    NSButton *_newBrowserButton;
    NSButton *_inspectorButton;
    NSMutableArray *_titleList;
    NSMutableArray *_catListList;
    NSMutableArray *_filterList;
    NSMutableArray *_controlCache;
    NSMutableArray *_columnControls;
    NSString *_defaultCategory;
    int _minRevCol;
    int _selCol;
    unsigned int _flags;
    NSWindow *_window;
}
+ (id)browseFromObject:(id)object path:(id)path;
+ (id)browseFromObject:(id)object;
- (id)initForObject:(id)object;
- (id)initForCell:(ZNYBCell *)cell;
- (void)run;
- (void)setReleasedWhenClosed:(BOOL)flag;
- (BOOL)isReleasedWhenClosed;
+ (void)setMinColumnWidth:(int)width;
+ (float)minColumnWidth;
+ (void)setMaxVisibleColumns:(int)count;
+ (int)maxVisibleColumns;

- (ZNYBCell *)rootCell;
- (id)selectedCell;
- (ZNYBCCategory *)selectedCategory;
- (id)parentOfColumn:(int)column;
- (id)selectedCellInColumn:(int)column;
- (ZNYBCCategory *)categoryInColumn:(int)column;
- (NSString *)filterInColumn:(int)column;
- (int)columnOfCell:(ZNYBCell *)cell;
- (int)lastColumn;
- (NSWindow *)window;
- (ZNPopupBrowser *)_browserView;
- (id)newCellForObject:(id)object;
+ (NSImage *)getImageNamed:(NSString *)name;

- (void)newBrowserForSelectedCell:(id)sender;
- (void)showInspector:(id)sender;
- (id)_inspectDriver;

- (void)_doSelectCell:(id)sender;
- (void)_doDoubleSelectCell:(id)sender;
- (void)_doTitleChange:(id)sender;
- (void)_doFilterChange:(id)sender;
@end

// Each column's category and filter, and the control made for a column.
@interface ZNKelBrowser (Columns)
- (void)setCategoryName:(NSString *)name inColumn:(int)column;
- (void)setFilter:(NSString *)filter inColumn:(int)column;
- (ZNYBColumnControl *)_newControlForColumn:(int)column
                                 parentCell:(id)parent
                                    default:(NSString *)title;
@end

// Paths of categories, cells and filters (ZNYBPath) from a column on.
@interface ZNKelBrowser (Paths)
- (ZNYBPath *)pathFromColumn:(int)column;
- (BOOL)setPath:(id)path fromColumn:(int)column;
- (int)selectPath:(ZNYBPath *)path;
@end

// Changes shown through one update on the run loop, reloads through one
// revalidation of the columns.
@interface ZNKelBrowser (Updates)
- (void)loadColumnZero;
- (void)setLastColumn:(int)column;
- (void)setLastColumn0:(int)column;
- (void)reloadFromColumn:(int)column;
- (void)fullReload:(id)sender;
- (void)moveBack:(id)sender;
- (void)_update;
- (void)_doDelayedUpdateNow;
- (void)_doDelayedRevalidate;
- (void)_reselectFromColumn:(int)column;
@end

// What the browser and the inspector ask of a cell.
@protocol ZNYBCellProtocol
- (id)dragDataForEvent:(NSEvent *)event;
- (id)object;
- (void)setObject:(id)object;
- (id)browser;
- (void)setBrowser:(id)browser;
- (void)cellDeselected;
- (void)cellSelected;
- (NSString *)populateArray:(NSMutableArray *)names withInspectorClassNamesForCategory:(id)category;
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category;
- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories;
- (BOOL)loadCellAtRow:(int)row inColumn:(int)column;
- (id)copyNewRoot;
- (BOOL)canBeRootCell;
- (BOOL)isCellValid;
- (id)infoForInspector;
- (NSImage *)getCellImage;
- (NSString *)getCellName;
@end

@interface ZNYBCell : NSBrowserCell <ZNYBCellProtocol> {
    id _object;
    ZNKelBrowser *_browser;
    ZNYBCell *_realCell;
    id _customInfo;
    unsigned int _cflags; // bit 0: the object is retained; bit 1: filterable (unused)
}
+ (id)newCopyOf:(ZNYBCell *)cell;
- (BOOL)objectIsInvalid;
- (NSString *)objectName;
- (void)_setRealCell:(ZNYBCell *)cell;
- (ZNYBCell *)_realCell;
- (void)setCustomInfo:(id)info;
- (id)customInfo;
- (NSString *)dragData;
- (int)cellColumn;
- (void)_preload;
- (void)revalidate;
- (BOOL)isFilterable;
@end

@interface ZNYBCNil : ZNYBCell
@end
@interface ZNYBCIllegalId : ZNYBCNil
@end
@interface ZNYBCUnknownId : ZNYBCNil
@end
@interface ZNYBCIllegal : ZNYBCell {
    NSString *_description;
}
- (void)setDescription:(NSString *)text;
@end
// A row that is a label, not an item: never filtered out, never selected.
@interface ZNYBCLabel : ZNYBCell
@end

// The cell for any pointer: nil, a faulty pointer or an object's own cell.
ZN_EXPORT ZNYBCell *ZNYB_GetCellForKelBrowser(id object, ZNKelBrowser *browser);
ZN_EXPORT ZNYBCell *ZNYBCell_NewCellForBrowser(id object, ZNKelBrowser *browser);
// Inserts the cell in title order from index start on, after equal titles.
ZN_EXPORT void ZNYB_SortedInsertCellIntoArray(ZNYBCell *cell, NSMutableArray *rows, int start);

// Hooks by which an object takes part in browsing.
@interface NSObject (ZNKelBrowsing)
- (NSString *)ybGetCellClassName;
- (ZNYBCell *)ybNewCellForBrowser:(ZNKelBrowser *)browser;
- (NSString *)ybPopulateArrayWithSubcellCategories:(NSMutableArray *)categories;
- (NSString *)ybPopulateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category;
- (NSImage *)ybGetImage;
@end

@interface ZNYBCCategory : ZNObject {
    NSString *stringValue;
}
- (void)setStringValue:(NSString *)title;
- (NSString *)stringValue;
- (NSString *)title;
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent;
@end

// The root of a browser opened on nothing: the process.
@interface ZNYBCRoot : ZNYBCell
+ (id)rootCell;
@end

@interface ZNYBCCClasses : ZNYBCCategory {
    unsigned int _flags; // bits 0-1: filter; 2: all subclasses; 3: root; 4: bundle
}
- (void)setFilter:(int)filter;
- (void)setAllSubclasses:(BOOL)flag;
- (void)setRoot:(BOOL)flag;
- (void)setForBundle:(BOOL)flag;
@end

@interface ZNYBCCInstances : ZNYBCCategory {
    unsigned int _flags; // bit 0: all instances; bit 1: root
}
- (void)setAllInstances:(BOOL)flag;
- (void)setRoot:(BOOL)flag;
@end

// The control above a column: drag button, parent's name, category popup, filter.
@interface ZNYBColumnControl : NSView {
    int _tag;
    NSPopUpButton *_popupButton;
    NSTextField *_textField;
    id _imageButton;
    ZNYBFilter *_filter;
}
+ (float)height;
- (NSString *)title;
- (int)tag;
- (void)setTag:(int)tag;
- (NSPopUpButton *)popupButton;
- (NSTextField *)textField;
- (id)imageButton;
- (ZNYBFilter *)instantFilter;
- (void)loadForCell:(ZNYBCell *)cell;
@end

@interface ZNYBFilter : NSView {
    NSTextField *_textField;
    id _target;
    SEL _action;
}
- (void)_doEnterText:(id)sender;
- (void)_doClearText:(id)sender;
- (void)setTarget:(id)target;
- (id)target;
- (void)setAction:(SEL)action;
- (SEL)action;
- (void)setTag:(int)tag;
- (int)tag;
- (void)setStringValue:(NSString *)text;
- (NSString *)stringValue;
- (void)selectText:(id)sender;
- (void)setPreviousFilter:(ZNYBFilter *)filter;
- (NSTextField *)textField;
// A filter that does not compile shows its field red.
- (void)setBadFilter:(BOOL)flag;
- (BOOL)isBadFilter;
- (void)_drawSquigglyRect:(NSRect)rect;
@end

@interface _ZNDragButton : ZNObjectWell {
    id delegate;
}
- (void)setDelegate:(id)cell;
- (id)delegate;
- (NSString *)dragDataForEvent:(NSEvent *)event;
@end

@interface NSMatrix (ZNKelBrowserCellPosition)
// The row whose cell is the cell or reaches it through real cells; NSNotFound.
- (int)_bmatrixGetRowOfCell:(id)cell;
@end

@interface ZNKelBrowser (Actions)
// The application's interactor when it has one, else a new interactor window.
- (void)showInteractor:(id)sender;
- (void)showInfoPanel:(id)sender;
// The favourite language's interpreter, else one chosen in the selection panel.
+ (id)getDefaultInterp;
@end

// The text finder's target: rows of the columns, last column first.
@interface ZNKelBrowser (Find)
- (BOOL)znFindString:(NSString *)string options:(unsigned)options wrap:(BOOL)wrap;
- (void)orderFrontFindPanel:(id)sender;
- (void)findNext:(id)sender;
- (void)findPrevious:(id)sender;
- (void)enterSelection:(id)sender;
- (void)jumpToSelection:(id)sender;
- (void)scrollSelToVisible;
- (BOOL)copyTextSelectionToPasteboard:(NSPasteboard *)pasteboard;
- (BOOL)writeSelectionToPasteboard:(NSPasteboard *)pasteboard types:(NSArray *)types;
@end

@interface ZNKelBrowser (Window)
- (void)windowDidMove:(NSNotification *)note;
- (void)windowDidResize:(NSNotification *)note;
- (void)windowDidBecomeKey:(NSNotification *)note;
- (void)windowWillMiniaturize:(NSNotification *)note;
- (void)windowDidDeminiaturize:(NSNotification *)note;
- (BOOL)windowShouldClose:(id)sender;
@end

// A popup button that never takes the keyboard focus.
@interface ZNExpandingPopUpButton : NSPopUpButton
@end

#import <KelBrowser/ZNYBInspector.h>
