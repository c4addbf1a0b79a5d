// Script implementations inside the interface editor: they find their
// document and parent there, name themselves after the parent, keep their
// code in a source file beside the saved document and notice outside edits.
#import "KelPalettePrivate.h"
#import "ZNNibCodePersistence.h"

#import <AppKit/AppKit.h>
#import <GormCore/GormDocument.h>
#import <InterfaceBuilder/InterfaceBuilder.h>

#import <KelAppKit/KelAppKit.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNClass.h>

#include <cerrno>
#include <objc/runtime.h>
#include <sys/stat.h>
#include <unistd.h>

NSString *const ZNNibImplementationDidChange = @"ZNNibImplementationDidChange";

@interface NSObject (KelPaletteDocumentQuestions)
- (NSString *)nibLabel;
- (id)_nibDocument;
@end

// Polls the source files of implementations for outside edits.
@interface KelPaletteSourceWatch : NSObject {
    NSMutableArray *watched;
}
+ (KelPaletteSourceWatch *)sharedWatch;
- (void)watch:(id)implementation;
@end

namespace {
const NSTimeInterval kWatchInterval = 1.0;

const char *text(id object) { return object ? [[object description] UTF8String] : "(null)"; }

// Implementations read while their document was being opened: their code
// is read once the document (and so its path) is known.
NSMutableArray *pendingLoads = nil;

// While a document is written the editor takes its parent connections
// apart, and while one is announced as opened it is not yet among the open
// documents: then implementations keep the parent and name they were given
// (by the save hook just before, or by the archive) instead of asking.
bool openingDocument = false;
bool parentsFrozen() { return openingDocument || [GormDocument _zn_isSaving]; }

// A document folder that is still to be made, or a real folder that can be written.
bool folderTakesFiles(NSString *folder) {
    struct stat st;
    if (lstat([folder fileSystemRepresentation], &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && access([folder fileSystemRepresentation], W_OK) == 0;
}

bool appRuns() { return [NSApp isRunning]; }

void alert(NSString *message) {
    if (appRuns())
        KelAppKit_Alert("", [message UTF8String]);
}

NSString *shownClassName(id object) {
    Class cls = object ? object_getClass(object) : Nil;
    return [NSString stringWithUTF8String:ZNClass_ShownName(cls)];
}

NSArray *openDocuments() {
    Class controller = NSClassFromString(@"NSDocumentController");
    return [[controller sharedDocumentController] documents];
}

// The open document that holds the object (the active one first), or nil.
// A document that is saved or opened need not be the active one.
id documentHolding(id object) {
    if (!object)
        return nil;
    id active = KelPalette_ActiveDocument();
    if ([active containsObject:object])
        return active;
    NSArray *documents = openDocuments();
    for (NSUInteger i = 0; i < [documents count]; i++) {
        id document = [documents objectAtIndex:i];
        if ([document respondsToSelector:@selector(containsObject:)] &&
            [document containsObject:object])
            return document;
    }
    return nil;
}

// A name for the object that no other object of the document has: its
// name there, else its label or class, with a counter when taken.
NSString *uniqueName(id document, id object) {
    NSString *base = [document nameForObject:object];
    if (![base length] && [object respondsToSelector:@selector(nibLabel)])
        base = [object nibLabel];
    if (![base length] && [object respondsToSelector:@selector(className)])
        base = [object className];
    if (![base length])
        base = shownClassName(object);
    NSString *candidate = base;
    for (int counter = 2; DocContainsObjWithName(document, object, candidate); counter++)
        candidate = [NSString stringWithFormat:@"%@%d", base, counter];
    return candidate;
}

// Implementations whose source file could not be read: the path it was
// read from, so that a save finds it when the parent was renamed since.
NSMutableDictionary *unreadPaths = nil;

NSValue *keyOf(id implementation) { return [NSValue valueWithNonretainedObject:implementation]; }

void rememberUnreadPath(id implementation, NSString *path) {
    if (!unreadPaths)
        unreadPaths = [[NSMutableDictionary alloc] init];
    [unreadPaths setObject:[[path copy] autorelease] forKey:keyOf(implementation)];
}

void forgetUnreadPath(id implementation) { [unreadPaths removeObjectForKey:keyOf(implementation)]; }
} // namespace

NSString *KelPalette_UnreadSourcePath(id implementation) {
    if (!([implementation flags] & KelPaletteCodeUnread))
        return nil;
    return [unreadPaths objectForKey:keyOf(implementation)];
}

void KelPalette_SetDocumentName(id document, NSString *name, id object) {
    static NSMutableArray *oldNames = nil;
    if (!document || !object || ![name length])
        return;
    NSString *old = [document nameForObject:object];
    if ([old isEqualToString:name])
        return;
    if (old) {
        if (!oldNames)
            oldNames = [[NSMutableArray alloc] init];
        [oldNames addObject:old];
    }
    [document setName:[[name copy] autorelease] forObject:object];
}

BOOL DocContainsObjWithName(id document, id object, NSString *name) {
    if (!document || !name)
        return NO;
    if ([document respondsToSelector:@selector(objectForName:)]) {
        id other = [document objectForName:name];
        return other && other != object;
    }
    NSArray *objects = [document objects];
    for (NSUInteger i = 0; i < [objects count]; i++) {
        id other = [objects objectAtIndex:i];
        if (other != object && [[document nameForObject:other] isEqualToString:name])
            return YES;
    }
    return NO;
}

@implementation KelPaletteSourceWatch

+ (KelPaletteSourceWatch *)sharedWatch {
    static KelPaletteSourceWatch *shared = nil;
    if (!shared) {
        shared = [[KelPaletteSourceWatch alloc] init];
        NSTimer *timer = [NSTimer timerWithTimeInterval:kWatchInterval
                                                 target:shared
                                               selector:@selector(check:)
                                               userInfo:nil
                                                repeats:YES];
        NSRunLoop *loop = [NSRunLoop currentRunLoop];
        [loop addTimer:timer forMode:NSDefaultRunLoopMode];
        [loop addTimer:timer forMode:NSModalPanelRunLoopMode];
    }
    return shared;
}

- (id)init {
    if ((self = [super init]))
        watched = [[NSMutableArray alloc] init];
    return self;
}

- (void)watch:(id)implementation {
    if (![watched containsObject:implementation])
        [watched addObject:implementation];
}

- (void)check:(NSTimer *)timer {
    (void)timer;
    // An implementation only this watch still holds is gone from the editor.
    for (NSUInteger i = [watched count]; i-- > 0;) {
        id implementation = [watched objectAtIndex:i];
        if ([implementation retainCount] <= 1)
            [watched removeObjectAtIndex:i];
        else
            [implementation _checkIfFileChanged];
    }
}

@end

@implementation ZNNibImplementation (KelPalette)

- (id)_nibDocument {
    id holder = documentHolding(self);
    if (holder)
        return holder;
    id active = KelPalette_ActiveDocument();
    if ([active conformsToProtocol:@protocol(IBDocuments)] &&
        [active respondsToSelector:@selector(documentPath)])
        return active;
    return nil;
}

- (NSString *)nibPath {
    NSString *path = [NSBundle currentNibPath];
    if (path)
        return path;
    path = [[self _nibDocument] documentPath];
    BOOL isFolder = NO;
    if (![path length] ||
        [[[path lastPathComponent] stringByDeletingPathExtension] isEqualToString:@"UNTITLED"] ||
        ![[path pathExtension] isEqualToString:@"gorm"] ||
        ![[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&isFolder] || !isFolder)
        return nil;
    return path;
}

+ (NSString *)nameForObject:(id)object {
    id document = nil;
    if ([object respondsToSelector:@selector(_nibDocument)])
        document = [object _nibDocument];
    else
        document = documentHolding(object);
    if (!document)
        document = KelPalette_ActiveDocument();
    ZNAssert(document != nil);
    return uniqueName(document, object);
}

- (id)_setParentObject {
    if (parentsFrozen())
        return _parentObject;
    return [self _setParentObjectIn:[self _nibDocument]];
}

- (id)_setParentObjectIn:(id)document {
    // The editor's top-level objects have no parent: an implementation there
    // implements itself.
    _parentObject = nil;
    if ([document containsObject:self]) {
        _parentObject = [document parentOfObject:self];
        if (!_parentObject || _parentObject == [document filesOwner])
            _parentObject = self;
    }
    return _parentObject;
}

- (NSString *)_parentNameInNib {
    id document = [self _nibDocument];
    ZNAssert(document != nil);
    if (![document containsObject:self])
        return nil;
    // The parent is an object of this document, whichever one is active.
    [self _setParentObject];
    return uniqueName(document, _parentObject ? _parentObject : self);
}

- (NSString *)parentName {
    if (parentsFrozen())
        return _parentName;
    NSString *name = [self _parentNameInNib];
    if ([name length])
        [self setParentName:name];
    return _parentName;
}

- (id)connectedInterp {
    id document = [self _nibDocument];
    NSArray *connectors = [document connectorsForSource:self];
    for (NSUInteger i = 0; i < [connectors count]; i++) {
        id connector = [connectors objectAtIndex:i];
        if ([[connector label] isEqual:@"interp"])
            return [connector destination];
    }
    return nil;
}

- (NSString *)languageName {
    id interp = [self connectedInterp];
    if (interp)
        return [interp languageName];
    return _interp ? [_interp languageName] : _languageName;
}

- (void)setSourceCode:(NSString *)code {
    if (code == _sourceCode || [code isEqual:_sourceCode])
        return;
    if (_flags & KelPaletteCodeUnread)
        forgetUnreadPath(self);
    _flags &= ~(ZNNibImplementationInFile | KelPaletteCodeUnread);
    NSString *old = _sourceCode;
    _sourceCode = [code isKindOfClass:[NSString class]] ? [code copy] : nil;
    [old release];
    [_codeChangeDate release];
    _codeChangeDate = [[NSDate alloc] init];
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNNibImplementationDidChange
                                                        object:self];
}

// The source file: the nib folder, the parent's name checked as a file
// name, and the language's extension; nil when any is missing.
- (NSString *)_absoluteSourcePath {
    NSString *nib = [self nibPath];
    NSString *name = [self parentName];
    NSString *language = [self languageName];
    NSString *extension =
        language ? [[ZNInterp defaultExtensionsForLanguageNames] objectForKey:language] : nil;
    if (!nib || !extension || !KelPalette_IsSourceFileName(name))
        return nil;
    return [nib stringByAppendingPathComponent:[name stringByAppendingPathExtension:extension]];
}

- (NSDate *)_fileChangeDate:(NSString *)path {
    NSFileManager *files = [NSFileManager defaultManager];
    if (!path || ![files fileExistsAtPath:path])
        return nil;
    return [[files fileAttributesAtPath:path traverseLink:YES] fileModificationDate];
}

- (void)_checkIfFileChanged {
    NSString *path = [self _absoluteSourcePath];
    NSDate *date = [self _fileChangeDate:path];
    if (!date || !_fileChangeDate || [date compare:_fileChangeDate] != NSOrderedDescending)
        return;
    ZNWarning("%s has been externally edited!", [path UTF8String]);
    [_fileChangeDate release];
    _fileChangeDate = [date retain];
}

- (void)_watchChanges {
    if (_flags & ZNNibImplementationPalette)
        return;
    _flags |= ZNNibImplementationPalette;
    [[KelPaletteSourceWatch sharedWatch] watch:self];
}

- (void)_saveCodeIntoFile {
    NSString *name = [self parentName];
    if (!KelPalette_IsSourceFileName(name)) {
        ZNLog("Cannot use %s as a file name", text(name));
        alert([NSString stringWithFormat:@"Cannot use %@ as a file name", name]);
        return;
    }
    NSString *path = [self _absoluteSourcePath];
    ZNAssert(path != nil);
    if (!path) {
        ZNLog("no source file for the %s implementation of %s", text([self languageName]),
              text(name));
        return;
    }
    // A file the editor could not read is carried into the saved document as
    // it was; it is never written over with code the editor does not have.
    NSData *carried = nil;
    if (_flags & KelPaletteCodeUnread) {
        carried = [GormDocument _zn_carriedBytesFor:self];
        if (!carried) {
            ZNLog("could not save file %s! Its code was never read", [path UTF8String]);
            alert([NSString stringWithFormat:@"Could not save file %@!", path]);
            return;
        }
    }
    NSString *code = _sourceCode;
    if (!code && !carried) {
        ZNWarning("Empty source code for %s", [path UTF8String]);
        code = @"";
    }
    NSString *folder = [path stringByDeletingLastPathComponent];
    BOOL isFolder = NO;
    bool folderExists =
        [[NSFileManager defaultManager] fileExistsAtPath:folder isDirectory:&isFolder] && isFolder;
    ZNAssert(folderExists);
    NSString *reason = nil;
    NSString *file = [path lastPathComponent];
    if (!folderExists ||
        !(carried ? KelPalette_WriteDataInDirectory(folder, file, carried, &reason)
                  : KelPalette_WriteFileInDirectory(folder, file, code, &reason))) {
        ZNLog("could not save file %s! %s", [path UTF8String], text(reason));
        alert([NSString stringWithFormat:@"Could not save file %@!", path]);
        return;
    }
    // The kept file is now there under this name.
    if (carried)
        rememberUnreadPath(self, path);
    _flags |= ZNNibImplementationInFile;
    [_fileChangeDate release];
    _fileChangeDate = [[self _fileChangeDate:path] retain];
    [self _watchChanges];
}

- (void)_loadCodeFromFile {
    if (!(_flags & ZNNibImplementationInFile)) {
        ZNAssert(!"the code is not in a file");
        return;
    }
    NSString *path = [self _absoluteSourcePath];
    ZNAssert(path != nil);
    if (!path) {
        ZNLog("Could not read code from file for the %s implementation of %s",
              text([self languageName]), text(_parentName));
        return;
    }
    [_fileChangeDate release];
    _fileChangeDate = nil;
    // A file that is there but cannot be read keeps the implementation
    // marked: the next save carries the file instead of writing over it.
    bool there = [[NSFileManager defaultManager] fileExistsAtPath:path];
    NSString *code = there ? [[NSString alloc] initWithContentsOfFile:path] : nil;
    if (!code) {
        ZNLog("Could not read code from file %s%s", [path UTF8String],
              there ? "" : ": there is no such file");
        alert([NSString stringWithFormat:@"Could not read file %@!", path]);
        if (there) {
            _flags |= KelPaletteCodeUnread;
            rememberUnreadPath(self, path);
        }
        return;
    }
    NSDate *date = [self _fileChangeDate:path];
    ZNAssert(date != nil);
    [self setSourceCode:code];
    [code release];
    _fileChangeDate = [date retain];
    [self _watchChanges];
}

// Reads the code of implementations of a document that has just opened.
+ (void)_kelDocumentDidOpen:(NSNotification *)notification {
    id document = [notification object];
    NSString *path =
        [document respondsToSelector:@selector(documentPath)] ? [document documentPath] : nil;
    if (![pendingLoads count] || !path)
        return;
    NSString *outer = [[NSBundle currentNibPath] retain];
    [NSBundle _setCurrentNibPath:path];
    // The source file is named by the parent name in the archive, as the
    // application names it.
    openingDocument = true;
    for (NSUInteger i = [pendingLoads count]; i-- > 0;) {
        ZNNibImplementation *implementation = [[pendingLoads objectAtIndex:i] retain];
        if ([document containsObject:implementation]) {
            [pendingLoads removeObjectAtIndex:i];
            [implementation _setParentObjectIn:document];
            if ([implementation _absoluteSourcePath])
                [implementation _loadCodeFromFile];
        }
        [implementation release];
    }
    openingDocument = false;
    [NSBundle _setCurrentNibPath:outer];
    [outer release];
}

- (id)initWithCoder:(NSCoder *)coder {
    if (!(self = [self init]))
        return nil;
    [self _decodeArchivedFieldsWithCoder:coder];
    bool keyed = [coder allowsKeyedCoding];
    _flags &= ~(ZNNibImplementationPalette | KelPaletteCodeUnread);
    _languageClass = Nil;
    if ((_flags & ZNNibImplementationInFile) && [NSBundle currentNibPath]) {
        [self _loadCodeFromFile];
    } else if (_flags & ZNNibImplementationInFile) {
        // Read while its document is being opened: the code is read once
        // the document (and so its path) is known.
        if (!pendingLoads)
            pendingLoads = [[NSMutableArray alloc] init];
        [pendingLoads addObject:self];
    }
    id interp = keyed ? [coder decodeObjectForKey:@"interp"] : [coder decodeObject];
    [_interp release];
    _interp = [interp retain];
    _parentObject = keyed ? [coder decodeObjectForKey:@"parentObject"] : [coder decodeObject];
    _flags &= ~ZNNibImplementationAwoken;
    return self;
}

- (void)_prepareForSaveIn:(id)document {
    [self _setParentObjectIn:document];
    id interp = [self connectedInterp];
    if (interp)
        [self setLanguageName:[interp languageName]];
    [self parentName];
}

- (void)encodeWithCoder:(NSCoder *)coder {
    // The name is refreshed before it is archived, so the archive and the
    // file written in the same save agree (a save refreshed it before it
    // started writing).
    if (!parentsFrozen())
        [self _prepareForSaveIn:[self _nibDocument]];
    NSString *code = _sourceCode;
    if ([GormDocument _zn_isSaving]) {
        // A parent name that cannot name a file, or a folder the file
        // cannot be written into, keeps the code in the archive: the save
        // reports it and loses nothing.
        NSString *path = [self _absoluteSourcePath];
        if (path && folderTakesFiles([path stringByDeletingLastPathComponent])) {
            _flags |= ZNNibImplementationInFile;
            [self _checkIfFileChanged];
            code = nil;
        } else {
            _flags &= ~ZNNibImplementationInFile;
        }
        [GormDocument _zn_queueForSaveCodeIntoFile:self];
    } else {
        _flags &= ~ZNNibImplementationInFile;
    }
    unsigned int flags = _flags & ~KelPaletteCodeUnread;
    if ([coder allowsKeyedCoding]) {
        [coder encodeInt:(int)[ZNNibImplementation version] forKey:@"version"];
        [coder encodeObject:_languageName forKey:@"languageName"];
        [coder encodeObject:_parentName forKey:@"parentName"];
        [coder encodeObject:code forKey:@"sourceCode"];
        [coder encodeInt:(int)flags forKey:@"flags"];
        [coder encodeObject:_interp forKey:@"interp"];
        [coder encodeObject:_parentObject forKey:@"parentObject"];
        return;
    }
    [coder encodeObject:_languageName];
    [coder encodeObject:_parentName];
    [coder encodeObject:code];
    [coder encodeValueOfObjCType:@encode(unsigned int) at:&flags];
    [coder encodeObject:_interp];
    [coder encodeObject:_parentObject];
}

@end

@implementation ZNNibProxy (KelPalette)

- (id)_nibDocument {
    id holder = documentHolding(self);
    return holder ? holder : KelPalette_ActiveDocument();
}

- (NSString *)nibPath {
    NSString *path = [NSBundle currentNibPath];
    if (path)
        return path;
    path = [[self _nibDocument] documentPath];
    BOOL isFolder = NO;
    if (![path length] || ![[path pathExtension] isEqualToString:@"gorm"] ||
        ![[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&isFolder] || !isFolder)
        return nil;
    return path;
}

@end
