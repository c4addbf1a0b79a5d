// File cells, directory listings and the "File" inspector.
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBFiles.h>

#include "ZNYBCountText.h"

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNLog.h>

#include <sys/stat.h>

#include <climits>
#include <initializer_list>
#include <cstdlib>

namespace {
enum : unsigned { kDirectory = 1, kLink = 2, kEnterable = 4 };

NSString *resolved(NSString *path) {
    char buffer[PATH_MAX];
    if (!path || !realpath([path fileSystemRepresentation], buffer))
        return nil;
    return [NSString stringWithUTF8String:buffer];
}

// A name or its value; both stay at the top when the face grows.
NSTextField *label(NSView *parent, NSString *text, float y, bool value) {
    NSRect frame = value ? NSMakeRect(96, y, 188, 20) : NSMakeRect(8, y, 86, 20);
    NSTextField *field = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [field setStringValue:text];
    [field setEditable:NO];
    [field setSelectable:value];
    [field setBordered:NO];
    [field setDrawsBackground:NO];
    [field setAutoresizingMask:value ? NSViewWidthSizable | NSViewMinYMargin : NSViewMinYMargin];
    [parent addSubview:field];
    return field;
}

// Info-gnustep.plist or Info.plist of a directory, when it names an executable.
bool isApplicationBundle(NSString *path) {
    NSString *extension = [[path pathExtension] lowercaseString];
    if ([extension isEqual:@"app"] || [extension isEqual:@"debug"] ||
        [extension isEqual:@"profile"])
        return true;
    for (NSString *plistName : {@"Resources/Info-gnustep.plist", @"Contents/Info.plist"}) {
        NSDictionary *plist = [NSDictionary
            dictionaryWithContentsOfFile:[path stringByAppendingPathComponent:plistName]];
        if ([plist objectForKey:@"NSExecutable"] || [plist objectForKey:@"CFBundleExecutable"])
            return true;
    }
    return false;
}
} // namespace

BOOL ZNYB_LinkLoops(NSString *linkPath, NSString *target) {
    if (!target)
        return NO;
    // Each directory on the link's path, as the user walked it.
    NSArray *parts = [[linkPath stringByDeletingLastPathComponent] pathComponents];
    NSString *prefix = @"";
    for (NSUInteger i = 0; i < [parts count]; i++) {
        prefix = i ? [prefix stringByAppendingPathComponent:[parts objectAtIndex:i]]
                   : [parts objectAtIndex:0];
        if ([resolved(prefix) isEqual:target])
            return YES;
    }
    return NO;
}

NSString *ZNYB_RefusalToOpen(NSString *path) {
    struct stat info;
    if (!path || lstat([path fileSystemRepresentation], &info) != 0)
        return [NSString stringWithFormat:@"Cannot open %@: it does not exist", path];
    if (S_ISLNK(info.st_mode) && stat([path fileSystemRepresentation], &info) != 0)
        return [NSString stringWithFormat:@"Cannot open %@: a broken link", path];
    if (S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return [NSString stringWithFormat:@"Refusing to open an executable: %@", path];
    if (S_ISDIR(info.st_mode) && isApplicationBundle(path))
        return [NSString stringWithFormat:@"Refusing to open an executable: %@", path];
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return [NSString stringWithFormat:@"Cannot open %@: not a file or folder", path];
    return nil;
}

@implementation ZNYBCFile
- (void)setFilePath:(NSString *)path {
    NSString *old = _path;
    _path = [path copy];
    [old release];
}
- (NSString *)filePath {
    return _path;
}
- (BOOL)isDirectory {
    if (![self isLoaded])
        [self _readFlags];
    return (_flags & kDirectory) != 0;
}
- (BOOL)isLink {
    if (![self isLoaded])
        [self _readFlags];
    return (_flags & kLink) != 0;
}
- (BOOL)isEnterable {
    if (![self isLoaded])
        [self _readFlags];
    return (_flags & kEnterable) != 0;
}
- (void)_preload {
    [self setStringValue:[self getCellName]];
}
- (BOOL)loadCellAtRow:(int)row inColumn:(int)column {
    (void)row;
    (void)column;
    [self _readFlags];
    return YES;
}
- (void)_readFlags {
    struct stat info;
    const char *path = [_path fileSystemRepresentation];
    _flags = 0;
    bool exists = _path && lstat(path, &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        _flags |= kLink;
        struct stat target;
        if (stat(path, &target) == 0 && S_ISDIR(target.st_mode)) {
            _flags |= kDirectory;
            if (!ZNYB_LinkLoops(_path, resolved(_path)))
                _flags |= kEnterable;
        }
    } else if (exists && S_ISDIR(info.st_mode)) {
        _flags |= kDirectory | kEnterable;
    }
    [self setLoaded:YES];
    [self setEnabled:exists];
    [self setLeaf:!(_flags & kEnterable)];
}
- (BOOL)isCellValid {
    struct stat info;
    return _path && lstat([_path fileSystemRepresentation], &info) == 0;
}
- (BOOL)canBeRootCell {
    return [self isEnterable];
}
- (id)copyNewRoot {
    ZNYBCFile *root = [[[ZNYBCFile allocWithZone:[self zone]] init] autorelease];
    [root setFilePath:_path];
    [root setStringValue:[root getCellName]];
    return root;
}
- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories {
    if ([self isEnterable])
        [categories addObject:[[[ZNYBCCFile allocWithZone:[categories zone]] init] autorelease]];
    return nil;
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category {
    if ([self isCellValid] && [category isKindOfClass:[ZNYBCCategory class]])
        [category populateArray:rows withSubcellsForCell:self];
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)category;
    [names addObject:@"ZNYBFileInspector"];
    return @"ZNYBFileInspector";
}
- (id)infoForInspector {
    return self;
}
- (NSImage *)getCellImage {
    if ([self isLink])
        if (NSImage *image = [ZNKelBrowser getImageNamed:@"link"])
            return image;
    return _path ? [[NSWorkspace sharedWorkspace] iconForFile:_path] : nil;
}
- (NSString *)getCellName {
    NSString *name = [_path lastPathComponent];
    return [name length] ? name : @"/";
}
- (NSString *)dragData {
    return _path;
}
- (void)dealloc {
    [_path release];
    [super dealloc];
}
@end

@implementation ZNYBCCFile
- (NSString *)stringValue {
    return @"directory contents";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    if (![parent isKindOfClass:[ZNYBCFile class]] || ![(ZNYBCFile *)parent isEnterable] ||
        ![(ZNYBCFile *)parent filePath]) {
        ZNAssert(0);
        return;
    }
    [self populateArray:rows withSubcellsForCell:parent forPath:[(ZNYBCFile *)parent filePath]];
}
- (void)populateArray:(NSMutableArray *)rows
    withSubcellsForCell:(ZNYBCell *)parent
                forPath:(NSString *)path {
    NSUInteger start = [rows count];
    NSError *error = nil;
    NSFileManager *manager = [NSFileManager defaultManager];
    NSArray *names = [manager contentsOfDirectoryAtPath:path error:&error];
    // GNUstep answers a folder it cannot open with an empty list, not nil.
    if (!names || ([names count] == 0 && ![manager isReadableFileAtPath:path])) {
        ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:[rows zone]] init] autorelease];
        [label setStringValue:[NSString stringWithFormat:@"Cannot read %@", path]];
        [rows addObject:label];
        return;
    }
    NSZone *zone = [parent zone];
    for (NSUInteger i = 0; i < [names count]; i++) {
        NSString *name = [names objectAtIndex:i];
        ZNYBCFile *cell = [[[ZNYBCFile allocWithZone:zone] init] autorelease];
        [cell setBrowser:[parent browser]];
        [cell setFilePath:[path stringByAppendingPathComponent:name]];
        [cell setStringValue:name];
        ZNYB_SortedInsertCellIntoArray(cell, rows, (int)start);
    }
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:[rows zone]] init] autorelease];
    [label setStringValue:ZNYB_CountText((int)([rows count] - start), @"items")];
    [rows insertObject:label atIndex:start];
}
@end

@implementation ZNYBCCBundleFileContent
- (NSString *)stringValue {
    return @"file content";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id bundle = [parent object];
    if (![bundle isKindOfClass:[NSBundle class]] ||
        ![[bundle bundlePath] isKindOfClass:[NSString class]]) {
        ZNAssert(0);
        return;
    }
    [self populateArray:rows withSubcellsForCell:parent forPath:[bundle bundlePath]];
}
@end

@implementation ZNYBFileInspector
+ (NSString *)inspectorName {
    return @"File";
}
- (BOOL)wantsButtons {
    return NO;
}
// Without its nib the inspector lays its fields out in code.
- (id)init {
    if (!(self = [super init]))
        return nil;
    if ([self loadNib:@"ZNYBFileInspector"] && window)
        return self;
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 292, 196)
                                         styleMask:NSTitledWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:YES];
    [window setMinSize:NSMakeSize(240, 196)];
    NSView *view = [window contentView];
    NSTextField **fields[] = {&_pathField, &_typeField,  &_modDateField,
                              &_sizeField, &_ownerField, &_permissionsField};
    NSString *names[] = {@"Path:", @"Type:", @"Modified:", @"Size:", @"Owner:", @"Permissions:"};
    for (int i = 0; i < 6; i++) {
        float y = 166 - 24 * i;
        label(view, names[i], y, false);
        *fields[i] = label(view, @"", y, true);
    }
    NSButton *open = [[[NSButton alloc] initWithFrame:NSMakeRect(204, 8, 80, 24)] autorelease];
    [open setAutoresizingMask:NSViewMinXMargin];
    [open setTitle:@"Open"];
    [open setTarget:self];
    [open setAction:@selector(openFile:)];
    [view addSubview:open];
    return self;
}
- (NSTextField *)fieldNamed:(NSString *)name {
    NSDictionary *fields = [NSDictionary
        dictionaryWithObjectsAndKeys:_pathField, @"path", _typeField, @"type", _modDateField,
                                     @"modified", _sizeField, @"size", _ownerField, @"owner",
                                     _permissionsField, @"permissions", nil];
    return [fields objectForKey:name];
}
- (NSString *)_path {
    return [info isKindOfClass:[ZNYBCFile class]] ? [(ZNYBCFile *)info filePath] : nil;
}
// Only regular files and folders, never an executable or an application,
// and never through a shell.
- (void)openFile:(id)sender {
    (void)sender;
    NSString *path = [self _path];
    if (NSString *refusal = ZNYB_RefusalToOpen(path)) {
        KelAppKit_Alert("Open", [refusal UTF8String]);
        return;
    }
    if (![[NSWorkspace sharedWorkspace] openFile:path])
        KelAppKit_Alert("Open",
                        [[NSString stringWithFormat:@"Could not open %@", path] UTF8String]);
}
- (void)revert:(id)sender {
    if (info && ![info isKindOfClass:[ZNYBCFile class]])
        ZNAssert(0);
    NSString *path = [self _path];
    [_pathField setStringValue:path ? path : @""];
    NSDictionary *attributes =
        path ? [[NSFileManager defaultManager] fileAttributesAtPath:path traverseLink:NO] : nil;
    if (!attributes) {
        for (NSTextField *field : {_typeField, _modDateField, _sizeField, _ownerField})
            [field setStringValue:@""];
        [_permissionsField setStringValue:path ? @"(cannot read the attributes)" : @""];
        [super revert:sender];
        return;
    }
    NSString *type = [attributes objectForKey:NSFileType];
    [_typeField setStringValue:[type length] > 10 ? [type substringFromIndex:10] : @""];
    [_modDateField setStringValue:[[attributes objectForKey:NSFileModificationDate] description]];
    [_sizeField setStringValue:[NSString stringWithFormat:@"%@ bytes",
                                                          [attributes objectForKey:NSFileSize]]];
    [_ownerField
        setStringValue:[NSString
                           stringWithFormat:@"%@/%@",
                                            [attributes objectForKey:NSFileOwnerAccountName],
                                            [attributes objectForKey:NSFileGroupOwnerAccountName]]];
    [_permissionsField
        setStringValue:[NSString stringWithFormat:@"0%o", (unsigned)[[attributes
                                                              objectForKey:NSFilePosixPermissions]
                                                              unsignedIntValue]]];
    [super revert:sender];
}
@end
