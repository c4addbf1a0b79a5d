// The documents' save hook: while the editor writes a document, every
// implementation in it queues itself; their source files are written once
// the document has been written, into the document's folder.
#import "ZNNibCodePersistence.h"

#import <GormCore/GormDocument.h>
#import <InterfaceBuilder/InterfaceBuilder.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

namespace {
bool saving = false;
NSMutableArray *queue = nil;
NSString *outerNibPath = nil;

const char *text(id object) { return object ? [[object description] UTF8String] : "(null)"; }

void endSave() {
    [NSBundle _setCurrentNibPath:outerNibPath];
    [outerNibPath release];
    outerNibPath = nil;
    saving = false;
}
} // namespace

@implementation GormDocument (ZNMeddle)

+ (void)_initializeInKelPalette {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    [center addObserver:self
               selector:@selector(_zn_willSave:)
                   name:IBWillSaveDocumentNotification
                 object:nil];
    [center addObserver:self
               selector:@selector(_zn_didSave:)
                   name:IBDidSaveDocumentNotification
                 object:nil];
    [center addObserver:[ZNNibImplementation class]
               selector:@selector(_kelDocumentDidOpen:)
                   name:IBDidOpenDocumentNotification
                 object:nil];
}

+ (BOOL)_zn_isSaving {
    return saving;
}

+ (void)_zn_queueForSaveCodeIntoFile:(id)implementation {
    if (!implementation)
        return;
    if (!queue)
        queue = [[NSMutableArray alloc] initWithCapacity:10];
    if ([queue indexOfObjectIdenticalTo:implementation] == NSNotFound)
        [queue addObject:implementation];
}

+ (void)_zn_willSave:(NSNotification *)notification {
    id document = [notification object];
    if (saving) {
        ZNAssert(!"a save inside a save");
        endSave();
    }
    // Every source path of the save points into the document being written.
    outerNibPath = [[NSBundle currentNibPath] retain];
    [NSBundle _setCurrentNibPath:[document documentPath]];
    saving = true;
    [queue removeAllObjects];
    // A save that fails posts no "did save": the state is restored once
    // the save has returned to the run loop.
    [self performSelector:@selector(_zn_endFailedSave) withObject:nil afterDelay:0];
}

+ (void)_zn_endFailedSave {
    if (!saving)
        return;
    ZNLog("the document was not saved: its source files are not written");
    [queue removeAllObjects];
    endSave();
}

+ (void)_zn_didSave:(NSNotification *)notification {
    (void)notification;
    if (!saving)
        return;
    [NSObject cancelPreviousPerformRequestsWithTarget:self
                                             selector:@selector(_zn_endFailedSave)
                                               object:nil];
    while ([queue count]) {
        id implementation = [[[queue lastObject] retain] autorelease];
        ZNAssert([implementation respondsToSelector:@selector(_saveCodeIntoFile)]);
        id raised = ZNGuard([&] { [implementation _saveCodeIntoFile]; });
        if (raised) {
            bool isException = [raised isKindOfClass:[NSException class]];
            ZNLog("%s: %s", text(isException ? [raised name] : NSStringFromClass([raised class])),
                  text(isException ? [raised reason] : [raised description]));
            break;
        }
        [queue removeObjectIdenticalTo:implementation];
    }
    endSave();
}

@end
