// The documents' save hook: while the editor writes a document, every
// implementation in it queues itself; their source files are written once
// the document has been written, into the document's folder.
#import "ZNNibCodePersistence.h"

#import <GormCore/GormDocument.h>
#import <InterfaceBuilder/InterfaceBuilder.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

namespace {
typedef BOOL (*WriteSafelyIMP)(id, SEL, NSURL *, NSString *, NSSaveOperationType, NSError **);

bool saving = false;
NSMutableArray *queue = nil;
NSString *outerNibPath = nil;
// Implementation (not retained, the document holds it) to the bytes of its
// unread source file, for the length of one save.
NSMutableDictionary *carriedBytes = nil;

const char *text(id object) { return object ? [[object description] UTF8String] : "(null)"; }

void endSave() {
    [NSBundle _setCurrentNibPath:outerNibPath];
    [outerNibPath release];
    outerNibPath = nil;
    [carriedBytes release];
    carriedBytes = nil;
    saving = false;
}

// Reads the source files the document's implementations could not read as
// text, as bytes, from the folder they are in before the save replaces it.
NSMutableDictionary *unreadFilesOf(GormDocument *document) {
    NSMutableDictionary *found = [[NSMutableDictionary alloc] init];
    NSArray *objects = [document objects];
    for (NSUInteger i = 0; i < [objects count]; i++) {
        id object = [objects objectAtIndex:i];
        if (![object isKindOfClass:[ZNNibImplementation class]] ||
            !([object flags] & KelPaletteCodeUnread))
            continue;
        // The file is where it was found, though its parent may have been
        // renamed since; else under the parent's present name.
        NSString *path = KelPalette_UnreadSourcePath(object);
        NSData *bytes = path ? [NSData dataWithContentsOfFile:path] : nil;
        if (!bytes) {
            path = [object _absoluteSourcePath];
            bytes = path ? [NSData dataWithContentsOfFile:path] : nil;
        }
        if (bytes)
            [found setObject:bytes forKey:[NSValue valueWithNonretainedObject:object]];
        else
            ZNLog("could not read %s to keep it", text(path));
    }
    return found;
}
} // namespace

@implementation GormDocument (ZNMeddle)

+ (void)_initializeInKelPalette {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    [center addObserver:[ZNNibImplementation class]
               selector:@selector(_kelDocumentDidOpen:)
                   name:IBDidOpenDocumentNotification
                 object:nil];
}

+ (BOOL)_zn_isSaving {
    return saving;
}

+ (NSData *)_zn_carriedBytesFor:(id)implementation {
    return [carriedBytes objectForKey:[NSValue valueWithNonretainedObject:implementation]];
}

+ (void)_zn_queueForSaveCodeIntoFile:(id)implementation {
    if (!implementation)
        return;
    if (!queue)
        queue = [[NSMutableArray alloc] initWithCapacity:10];
    if ([queue indexOfObjectIdenticalTo:implementation] == NSNotFound)
        [queue addObject:implementation];
}

// The editor posts its will-save and did-save notifications while it builds
// the document's contents, before anything is on disk (and, for a first
// save, before the document has a path); writing the document then replaces
// its folder.  So the source files are written once the document's safe
// write has returned, into the folder it wrote.
- (BOOL)writeSafelyToURL:(NSURL *)url
                  ofType:(NSString *)type
        forSaveOperation:(NSSaveOperationType)operation
                   error:(NSError **)error {
    WriteSafelyIMP write = reinterpret_cast<WriteSafelyIMP>(
        reinterpret_cast<void (*)(void)>(class_getMethodImplementation([NSDocument class], _cmd)));
    if (saving) {
        ZNAssert(!"a save inside a save");
        return write(self, _cmd, url, type, operation, error);
    }
    NSArray *objects = [self objects];
    for (NSUInteger i = 0; i < [objects count]; i++) {
        id object = [objects objectAtIndex:i];
        if ([object isKindOfClass:[ZNNibImplementation class]])
            [object _prepareForSaveIn:self];
    }
    carriedBytes = unreadFilesOf(self);
    // Every source path of the save points into the document being written.
    outerNibPath = [[NSBundle currentNibPath] retain];
    [NSBundle _setCurrentNibPath:[url path]];
    saving = true;
    [queue removeAllObjects];
    BOOL written = NO;
    id raised = ZNGuard([&] { written = write(self, _cmd, url, type, operation, error); });
    if (raised || !written) {
        [queue removeAllObjects];
        endSave();
        if (raised)
            ZNException_Reraise(raised);
        return written;
    }
    while ([queue count]) {
        id implementation = [[[queue lastObject] retain] autorelease];
        ZNAssert([implementation respondsToSelector:@selector(_saveCodeIntoFile)]);
        raised = ZNGuard([&] { [implementation _saveCodeIntoFile]; });
        if (raised) {
            bool isException = [raised isKindOfClass:[NSException class]];
            ZNLog("%s: %s", text(isException ? [raised name] : NSStringFromClass([raised class])),
                  text(isException ? [raised reason] : [raised description]));
            break;
        }
        [queue removeObjectIdenticalTo:implementation];
    }
    endSave();
    return written;
}

@end
