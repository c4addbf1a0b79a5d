// The inspector window of a browser: chooses the inspector for the selected
// cell and category, moves that inspector's views into its box, and keeps
// itself placed relative to the browser window.
#import <KelAppKit/ZNTextView.h>
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBInspector.h>
#import <KelBrowser/ZNYBTextInspectors.h>

#include <KelAppKit/ZNWindowBuilder.h>
#include "ZNYBRegistrationOff.h"

#include <KelCore/ZNLoad.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

namespace {
// Where the platform draws the title bar itself, the centred title clears
// the buttons at both ends (each about as wide as the bar is high): the
// window grows for a long object's name rather than hide it.
void fitTitle(NSWindow *window) {
    NSRect frame = [window frame];
    float bar = NSMaxY(frame) - NSMaxY([window contentRectForFrameRect:frame]);
    if (bar <= 0)
        return;
    NSDictionary *font = [NSDictionary dictionaryWithObject:[NSFont titleBarFontOfSize:0]
                                                     forKey:NSFontAttributeName];
    float needed = [[window title] sizeWithAttributes:font].width + 2 * (bar + 4);
    if (needed > NSWidth(frame)) {
        frame.size.width = ceil(needed);
        [window setFrame:frame display:YES];
    }
}

enum : unsigned int { kClosed = 1, kShowsDescription = 2 };
const float kNoOffset = -1000000.0f;
bool ignoreResize = false;
bool ignoreMove = false;

// Sets a flag for a scope.
class FlagScope {
  public:
    explicit FlagScope(bool &flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

  private:
    bool &flag_;
    bool saved_;
};

int preference(NSString *key) {
    id value = [[ZNPreferences sharedPreferences] objectForKey:key];
    return [value respondsToSelector:@selector(intValue)] ? [value intValue] : 0;
}

bool onSomeScreen(NSRect frame) {
    NSArray *screens = [NSScreen screens];
    for (NSUInteger i = 0; i < [screens count]; i++)
        if (NSIntersectsRect([[screens objectAtIndex:i] frame], frame))
            return true;
    return false;
}

void setIvar(id object, const char *name, id value) {
    if (Ivar ivar = class_getInstanceVariable(object_getClass(object), name))
        object_setIvar(object, ivar, value);
}

} // namespace

@implementation ZNYBInspectDriver

// The window made in code: icon, description and popup over the box, and
// the OK and Revert row kept aside until an inspector wants it.
- (void)_buildWindow {
    window = [[NSWindow alloc]
        initWithContentRect:NSMakeRect(0, 0, 300, 360)
                  styleMask:NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask
                    backing:NSBackingStoreBuffered
                      defer:NO];
    [window setReleasedWhenClosed:NO];
    [window setMinSize:NSMakeSize(220, 240)];
    NSView *content = [window contentView];
    imageButton = [[[_ZNDragButton alloc] initWithFrame:NSMakeRect(4, 304, 52, 52)] autorelease];
    [imageButton setAutoresizingMask:NSViewMinYMargin];
    [content addSubview:imageButton];
    _descriptionText = [ZNWindowBuilder textViewOfClass:[ZNTextView class]
                                                  frame:NSMakeRect(60, 304, 236, 52)
                                                 inView:content];
    [[_descriptionText enclosingScrollView]
        setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    popupButton = [[[NSPopUpButton alloc] initWithFrame:NSMakeRect(4, 274, 292, 24)
                                              pullsDown:NO] autorelease];
    [popupButton setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [content addSubview:popupButton];
    NSBox *frameBox = [[[NSBox alloc] initWithFrame:NSMakeRect(4, 4, 292, 266)] autorelease];
    [frameBox setTitlePosition:NSNoTitle];
    [frameBox setBorderType:NSNoBorder];
    [frameBox setContentViewMargins:NSMakeSize(0, 0)];
    [frameBox setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [content addSubview:frameBox];
    box = frameBox;
    buttonBox = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 292, 34)] autorelease];
    [buttonBox setAutoresizingMask:NSViewWidthSizable | NSViewMaxYMargin];
    revertButton = [ZNWindowBuilder buttonWithTitle:@"Revert"
                                              frame:NSMakeRect(108, 4, 88, 26)
                                             target:self
                                             action:@selector(revert:)
                                             inView:buttonBox];
    okButton = [ZNWindowBuilder buttonWithTitle:@"OK"
                                          frame:NSMakeRect(200, 4, 88, 26)
                                         target:self
                                         action:@selector(ok:)
                                         inView:buttonBox];
    [revertButton setAutoresizingMask:NSViewMinXMargin];
    [okButton setAutoresizingMask:NSViewMinXMargin];
}

- (id)initForBrowser:(ZNKelBrowser *)browser {
    if (!(self = [super init]))
        return nil;
    [ZNWindowBuilder loadWindowsNamed:@"ZNYBInspectDriver"
                                owner:self
                              builder:@selector(_buildWindow)];
    ZNAssert(window != nil);
    [popupButton setToolTip:@"Select inspector"];
    [imageButton setToolTip:@"Drag me"];
    if (_descriptionText && ![_descriptionText isKindOfClass:[ZNTextView class]])
        object_setClass(_descriptionText, [ZNTextView class]);
    [(ZNTextView *)_descriptionText znAwake];
    [_descriptionText setBackgroundColor:[NSColor colorWithCalibratedWhite:0.8333 alpha:1.0]];
    [_descriptionText setEditable:NO];
    _browser = browser;
    _flags = 0;
    [buttonBox retain];
    [buttonBox removeFromSuperview];
    [self _setInitialWindowPosition];
    return self;
}

- (void)loadInspectorForCell:(ZNYBCell *)newCell
                 forCategory:(ZNYBCCategory *)newCategory
                       force:(BOOL)force {
    [window setHidesOnDeactivate:preference(@"BrowserHideInspector") != 0];
    if (preference(@"BrowserInspectorShowsDescription"))
        _flags |= kShowsDescription;
    else
        _flags &= ~kShowsDescription;
    if (!force && newCell == cell &&
        [[newCategory stringValue] isEqual:[category stringValue]] == YES)
        return;
    if (newCell != cell) {
        [imageButton setDelegate:newCell];
        [imageButton setImage:[newCell getCellImage]];
        [window setTitle:[NSString stringWithFormat:@"Inspecting: %@", [newCell getCellName]]];
        fitTitle(window);
        cell = newCell;
        NSString *text = nil;
        id shown = [self object];
        if ((_flags & kShowsDescription) && shown &&
            class_getInstanceMethod(object_getClass(shown), @selector(description)))
            text = ZNYB_DescribeSafely(shown, nil);
        if (![text length])
            text = [cell getCellName];
        [_descriptionText setString:text ? text : @""];
    }
    if (!inspectorList)
        inspectorList =
            [[NSMutableArray allocWithZone:cell ? [cell zone] : NSDefaultMallocZone()] init];
    [inspectorList removeAllObjects];
    NSString *preferred = [cell populateArray:inspectorList
           withInspectorClassNamesForCategory:newCategory];
    for (NSInteger i = [popupButton numberOfItems] - 1; i >= 0; i--)
        [popupButton removeItemAtIndex:i];
    for (NSUInteger i = 0; i < [inspectorList count];) {
        NSString *name = [inspectorList objectAtIndex:i];
        if ([name isKindOfClass:[NSString class]] &&
            (NSClassFromString(name) || ZNClass_Load([name UTF8String]))) {
            [popupButton insertItemWithTitle:[self _inspectorNameForClassName:name] atIndex:i];
            i++;
        } else {
            [inspectorList removeObjectAtIndex:i];
        }
    }
    if (![inspectorList count]) {
        [popupButton addItemWithTitle:@"No Inspector"];
        [inspectorList addObject:@"ZNYBNoInspector"];
    }
    NSString *title = nil;
    if (defaultInspector) {
        NSString *name = [self _inspectorNameForClassName:defaultInspector];
        if ([popupButton indexOfItemWithTitle:name] >= 0)
            title = name;
    }
    if (!title && preferred) {
        NSString *name = [self _inspectorNameForClassName:preferred];
        if ([popupButton indexOfItemWithTitle:name] >= 0)
            title = name;
    }
    if (title)
        [popupButton selectItemWithTitle:title];
    else
        [popupButton selectItemAtIndex:0];
    [self loadInspectorClass:[inspectorList objectAtIndex:[popupButton indexOfSelectedItem]]
                 forceRevert:YES];
    [popupButton setTarget:self];
    [popupButton setAction:@selector(doChangeInspector:)];
    [category autorelease];
    category = [newCategory retain];
}

- (void)loadInspectorClass:(NSString *)className forceRevert:(BOOL)force {
    Class cls = NSClassFromString(className);
    if (!cls)
        cls = [ZNYBNoInspector class];
    if (inspector && [inspector class] == cls) {
        if (force)
            [self revert:self];
        return;
    }
    [window setDelegate:nil];
    [inspector release];
    inspector = [[cls allocWithZone:[self zone]] init];
    NSWindow *nibWindow = [inspector window];

    NSSize border = NSZeroSize, chrome = NSZeroSize;
    if (nibWindow) {
        NSSize outer = [nibWindow frame].size, inner = [[nibWindow contentView] frame].size;
        border = NSMakeSize(outer.width - inner.width, outer.height - inner.height);
    }
    NSSize boxSize = [box frame].size;
    NSRect frame = [window frame];
    chrome = NSMakeSize(frame.size.width - boxSize.width, frame.size.height - boxSize.height);
    NSSize wanted = nibWindow ? [nibWindow minSize] : NSZeroSize;
    NSSize minimum =
        NSMakeSize(MAX(wanted.width - border.width + chrome.width, minWinSize.width),
                   MAX(wanted.height - border.height + chrome.height, minWinSize.height));
    [window setMinSize:minimum];
    BOOL changed = NO;
    if (frame.size.width < minimum.width) {
        frame.size.width = minimum.width;
        changed = YES;
    }
    if (frame.size.height < minimum.height) {
        frame.origin.y -= minimum.height - frame.size.height;
        frame.size.height = minimum.height;
        changed = YES;
    }
    if (changed)
        [window setFrame:frame display:YES];

    // Flushing is held back while the views move, and only then: the
    // inspector's revert may ask for an interpreter in a modal panel.
    [window disableFlushWindow];
    NSView *content = [box contentView];
    NSView *nibContent = [nibWindow contentView];
    [nibContent setFrameSize:[content frame].size];
    [buttonBox removeFromSuperview];
    NSArray *old = [NSArray arrayWithArray:[content subviews]];
    [self _cleanUp:old];
    for (NSInteger i = (NSInteger)[old count] - 1; i >= 0; i--)
        [[old objectAtIndex:i] removeFromSuperview];
    NSArray *moving = [NSArray arrayWithArray:[nibContent subviews]];
    for (NSInteger i = (NSInteger)[moving count] - 1; i >= 0; i--) {
        NSView *view = [[moving objectAtIndex:i] retain];
        [view removeFromSuperview];
        [content addSubview:view];
        [view release];
    }
    if ([inspector wantsButtons]) {
        [buttonBox
            setFrame:NSMakeRect(0, 0, [content frame].size.width, [buttonBox frame].size.height)];
        [content addSubview:buttonBox];
        setIvar(inspector, "okButton", okButton);
        setIvar(inspector, "revertButton", revertButton);
        [okButton setTarget:self];
        [okButton setAction:@selector(ok:)];
        [revertButton setTarget:self];
        [revertButton setAction:@selector(revert:)];
    }
    if ([inspector respondsToSelector:@selector(setWindow:)])
        [inspector setWindow:window];
    [window setDelegate:(id)self];
    [nibWindow release];
    [window enableFlushWindow];
    [self revert:self];
    [self _redisplay];
}

// Draws the whole window and puts it on the screen.  Drawing that happened
// while the window was off the screen, while its flushing was held back or
// while a modal panel ran reaches the screen only through the exposure
// the platform handles when it next reads the display's events, which can
// be long after.
- (void)_redisplay {
    if ([window isVisible])
        [window display];
}

- (void)doChangeInspector:(id)sender {
    ZNYBRegistrationOff off;
    NSInteger index = [sender indexOfSelectedItem];
    if (index < 0 || index >= (NSInteger)[inspectorList count])
        return;
    [defaultInspector autorelease];
    defaultInspector = [[inspectorList objectAtIndex:index] retain];
    [self loadInspectorClass:defaultInspector forceRevert:NO];
}

- (void)revert:(id)sender {
    if (!inspector)
        return;
    if ([inspector respondsToSelector:@selector(setCell:)])
        [inspector setCell:cell];
    if ([inspector respondsToSelector:@selector(setInfo:)])
        [inspector setInfo:[cell infoForInspector]];
    if ([inspector respondsToSelector:@selector(setObject:)])
        [inspector setObject:[self object]];
    [inspector revert:sender];
    [window displayIfNeeded];
}

- (void)ok:(id)sender {
    [inspector ok:sender];
    [window displayIfNeeded];
}

- (id)object {
    id cellInfo = [cell infoForInspector];
    if (cellInfo && [cellInfo respondsToSelector:@selector(object)])
        return [cellInfo object];
    if ([cell respondsToSelector:@selector(object)])
        return [cell object];
    return nil;
}

- (NSWindow *)window {
    return window;
}
- (ZNYBInspector *)inspector {
    return inspector;
}
- (NSPopUpButton *)popupButton {
    return popupButton;
}
- (id)box {
    return box;
}

- (NSString *)_inspectorNameForClassName:(NSString *)name {
    Class cls = NSClassFromString(name);
    if (cls && [cls respondsToSelector:@selector(inspectorName)])
        return [cls inspectorName];
    return name;
}

- (NSString *)_classNameForInspectorName:(NSString *)name {
    for (NSUInteger i = 0; i < [inspectorList count]; i++)
        if ([[self _inspectorNameForClassName:[inspectorList objectAtIndex:i]] isEqual:name])
            return [inspectorList objectAtIndex:i];
    return @"ZNYBNoInspector";
}

- (void)_cleanUp:(NSArray *)views {
    for (NSUInteger i = 0; i < [views count]; i++) {
        id view = [views objectAtIndex:i];
        if ([view respondsToSelector:@selector(setDelegate:)])
            [view setDelegate:nil];
        [self _cleanUp:[view subviews]];
    }
}

- (void)dealloc {
    [buttonBox removeFromSuperview];
    [window setDelegate:nil];
    [window orderOut:nil];
    [inspector release];
    [buttonBox release];
    [window release];
    [inspectorList release];
    [category release];
    [defaultInspector release];
    [super dealloc];
}

@end

@implementation ZNYBInspectDriver (Window)

- (BOOL)isVisible {
    return (_flags & kClosed) ? NO : [window isVisible];
}

- (void)makeKeyAndOrderFront:(id)sender {
    _flags &= ~kClosed;
    [window makeKeyAndOrderFront:sender];
    [self _redisplay];
}

- (void)close {
    _flags |= kClosed;
    [window orderOut:nil];
    [window performClose:nil];
}

- (BOOL)windowShouldClose:(id)sender {
    BOOL answer = [inspector respondsToSelector:@selector(windowShouldClose:)]
                      ? [(id)inspector windowShouldClose:sender]
                      : YES;
    if (answer)
        _flags |= kClosed;
    return answer;
}

- (void)windowDidClose:(NSNotification *)note {
    _flags &= ~kClosed;
    if ([inspector respondsToSelector:@selector(windowDidClose:)])
        [(id)inspector windowDidClose:note];
}

- (void)windowWillMove:(NSNotification *)note {
    if (!ignoreMove && [inspector respondsToSelector:@selector(windowWillMove:)])
        [(id)inspector windowWillMove:note];
}

- (void)windowDidMove:(NSNotification *)note {
    if (ignoreMove)
        return;
    if ([note object] == window) {
        [window saveFrameUsingName:@"YBInspector"];
        [self _getOffset];
        if ([inspector respondsToSelector:@selector(windowDidMove:)])
            [(id)inspector windowDidMove:note];
    } else {
        [self _moveToOffset];
    }
}

// The platform reports a move of a window also as a resize of the same
// size: a browser window that kept its size has moved, and takes the
// inspector window along.
- (void)windowDidResize:(NSNotification *)note {
    if (ignoreResize)
        return;
    if ([note object] != window && NSEqualSizes([[_browser window] frame].size, _browserSize)) {
        [self _moveToOffset];
        return;
    }
    [self _getOffset];
    if ([note object] == window) {
        [window saveFrameUsingName:@"YBInspector"];
        if ([inspector respondsToSelector:@selector(windowDidResize:)])
            [(id)inspector windowDidResize:note];
    }
}

- (void)windowDidBecomeKey:(NSNotification *)note {
    (void)note;
    if (![self isVisible])
        return;
    NSWindow *browserWindow = [_browser window];
    [browserWindow makeMainWindow];
    [browserWindow orderWindow:NSWindowBelow relativeTo:[window windowNumber]];
}

// A saved frame that lies off every screen is not used: the window would
// open where nobody sees it.
- (void)_setInitialWindowPosition {
    minWinSize = [window minSize];
    {
        FlagScope scope(ignoreResize);
        NSRect before = [window frame];
        if ([window setFrameUsingName:@"YBInspector"] && !onSomeScreen([window frame]))
            [window setFrame:before display:NO];
    }
    xoff = yoff = kNoOffset;
    NSString *saved = [[NSUserDefaults standardUserDefaults] stringForKey:@"YBInspector Offset"];
    if (saved) {
        float x = 0, y = 0;
        if (sscanf([saved UTF8String], "%f%f", &x, &y) == 2) {
            xoff = x;
            yoff = y;
        }
    }
    [self _moveToOffset];
}

- (void)_moveToOffset {
    NSRect b = [[_browser window] frame];
    NSRect i = [window frame];
    NSPoint origin;
    if (xoff < -10000 || yoff < -10000)
        origin = NSMakePoint(NSMinX(b) + NSWidth(b), NSMinY(b) + NSHeight(b) - NSHeight(i));
    else
        origin = NSMakePoint(NSMinX(b) + xoff, NSMinY(b) + NSHeight(b) + yoff - NSHeight(i));
    {
        FlagScope scope(ignoreMove);
        [window setFrameOrigin:origin];
    }
    _browserSize = b.size;
    [self _getOffset];
}

- (void)_getOffset {
    NSRect b = [[_browser window] frame];
    _browserSize = b.size;
    NSRect i = [window frame];
    float dx = NSMinX(i) - NSMinX(b);
    float dy = NSMaxY(i) - NSMaxY(b);
    if (dx < -10000 || dx > 3000 || dy < -10000 || dy > 3000)
        return;
    if (dx == xoff && dy == yoff)
        return;
    xoff = dx;
    yoff = dy;
    [[NSUserDefaults standardUserDefaults] setObject:[NSString stringWithFormat:@"%g %g", dx, dy]
                                              forKey:@"YBInspector Offset"];
}

@end

@implementation ZNYBInspectDriver (Find)
- (void)findNext:(id)sender {
    if ([inspector respondsToSelector:@selector(findNext:)])
        [(id)inspector findNext:sender];
}
- (void)findPrevious:(id)sender {
    if ([inspector respondsToSelector:@selector(findPrevious:)])
        [(id)inspector findPrevious:sender];
}
- (void)jumpToSelection:(id)sender {
    if ([inspector respondsToSelector:@selector(jumpToSelection:)])
        [(id)inspector jumpToSelection:sender];
}
@end
