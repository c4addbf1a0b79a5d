// The coalesced update and the revalidation: changes schedule one update of
// the inspector and buttons on the run loop, reloads one revalidation that
// rebuilds the columns and selects their path again.

#import <KelBrowser/KelBrowser.h>

#include "ZNKelBrowserPrivate.h"
#include "ZNYBRegistrationOff.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

@implementation ZNKelBrowser (Updates)

- (void)loadColumnZero {
    ZNYBRegistrationOff off;
    [_browser loadColumnZero];
    [self _update];
}

- (void)setLastColumn:(int)column {
    if (column < 0)
        column = 0;
    NSString *saved = [_defaultCategory retain];
    [_defaultCategory release];
    _defaultCategory = [[[self categoryInColumn:column] stringValue] copy];
    if (column == 0) {
        [_browser loadColumnZero];
    } else {
        [_browser setLastColumn:column];
        [[_browser matrixInColumn:column] deselectAllCells];
    }
    [_defaultCategory release];
    _defaultCategory = saved;
    [self _update];
}

- (void)setLastColumn0:(int)column {
    if (column < 0)
        column = 0;
    [_browser setLastColumn:column];
    [[_browser matrixInColumn:column] deselectAllCells];
    [self _update];
}

- (void)reloadFromColumn:(int)column {
    if (column < 0)
        column = 0;
    if (column < _minRevCol)
        _minRevCol = column;
    [NSObject cancelPreviousPerformRequestsWithTarget:self
                                             selector:@selector(_doDelayedRevalidate)
                                               object:nil];
    [self performSelector:@selector(_doDelayedRevalidate)
               withObject:nil
               afterDelay:0
                  inModes:modes()];
}

- (void)fullReload:(id)sender {
    (void)sender;
    _flags |= kShowReloading;
    [self reloadFromColumn:0];
}

- (void)moveBack:(id)sender {
    ZNYBRegistrationOff off;
    int last = [self lastColumn];
    if (last >= 1)
        [self setLastColumn0:last - 1];
    else
        [[_browser matrixInColumn:0] deselectAllCells];
    if (last > 1)
        [self _update];
    else
        [self fullReload:sender];
}

- (void)_update {
    [NSObject cancelPreviousPerformRequestsWithTarget:self
                                             selector:@selector(_doDelayedUpdateNow)
                                               object:nil];
    [self performSelector:@selector(_doDelayedUpdateNow)
               withObject:nil
               afterDelay:0.05
                  inModes:modes()];
}

- (void)_updateNow {
    if ([_inspectDriver isVisible])
        [_inspectDriver loadInspectorForCell:[self selectedCell]
                                 forCategory:[self selectedCategory]
                                       force:(_flags & kForceInspector) != 0];
    _flags &= ~kForceInspector;
    [_newBrowserButton setEnabled:[[self selectedCell] canBeRootCell]];
}

// The platform fires a delayed message again from a modal run that the
// message itself started (an inspector asking for an interpreter) when the
// message is due in that run's mode too: the nested update waits for the
// first one to end.
- (void)_doDelayedUpdateNow {
    if (_flags & kUpdating) {
        [self _update];
        return;
    }
    ZNYBRegistrationOff off;
    id raised = nil;
    {
        FlagBit busy(_flags, kUpdating);
        raised = ZNGuard([&] { [self _updateNow]; });
    }
    if (raised) {
        ZNLogFunction("Exception [%s] during update: %s", cstr(nameOf(raised)),
                      cstr(reasonOf(raised)));
        alertException(raised);
    }
    [[self window] display];
    if (_selCol >= 0) {
        [[entryAt(_controlCache, _selCol) instantFilter] selectText:self];
        _selCol = -1;
    }
}

- (void)_reselectFromColumn:(int)column {
    ZNYBRegistrationOff off;
    int first = (int)[_browser firstVisibleColumn];
    ZNYBPath *path = [self pathFromColumn:column];
    [self setLastColumn:column];
    [self selectPath:path];
    int now = (int)[_browser firstVisibleColumn];
    if (now != first)
        [_browser scrollColumnsRightBy:now - first];
}

- (void)_revalidateNow {
    [self _reselectFromColumn:_minRevCol >= kNoRevalidation ? 0 : _minRevCol];
    _flags |= kForceInspector;
    [self _update];
}

// Fired again from the alert's modal run (see _doDelayedUpdateNow), a
// second revalidation would alert and release the browser twice.
- (void)_doDelayedRevalidate {
    if (_flags & kRevalidating)
        return;
    ZNYBRegistrationOff off;
    FlagBit busy(_flags, kRevalidating);
    if (![_rootCell isCellValid]) {
        if (_flags & kReleasedWhenClosed) {
            KelAppKit_Alert("Alert", "Root browser cel is invalid.  Closing browser.");
            [_rootObject release];
            _rootObject = nil;
            [[self window] orderOut:nil];
            [self autorelease];
        } else {
            KelAppKit_Alert("Alert", "Root browser cel is invalid.");
        }
        return;
    }
    id raised = ZNGuard([&] { [self _revalidateNow]; });
    _minRevCol = kRevalidated;
    if (raised)
        ZNLogFunction("Exception [%s] during revalidate: %s", cstr(nameOf(raised)),
                      cstr(reasonOf(raised)));
}

@end
