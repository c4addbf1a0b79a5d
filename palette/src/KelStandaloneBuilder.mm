// "Save Standalone...": the palette's application template copied to a new
// application directory and renamed after it; the active document saved as
// its main interface.  Each step that fails tells why and stops, leaving
// what was already made.
#import "KelPalettePrivate.h"

#import <KelPalette/ZNStandalone.h>

#import <AppKit/AppKit.h>
#import <KelAppKit/KelAppKit.h>
#include <KelCore/ZNLog.h>

#include <sys/stat.h>

NSString *const KelPaletteStandalonePathDefault = @"KelPaletteStandalonePath";

NSString *KelPalette_ChooseStandalonePath(void) {
    id answer =
        [[NSUserDefaults standardUserDefaults] objectForKey:KelPaletteStandalonePathDefault];
    if (answer)
        return [answer isKindOfClass:[NSString class]] && [answer length] ? answer : nil;
    NSSavePanel *panel = [NSSavePanel savePanel];
    [panel setAccessoryView:nil];
    [panel setRequiredFileType:@"app"];
    [panel setTreatsFilePackagesAsDirectories:NO];
    return [panel runModal] == NSOKButton ? [panel filename] : nil;
}

namespace {

NSString *const templateName = @"Standalone";
NSString *const interfaceType = @"GSGormFileType";

void alert(NSString *message) { KelAppKit_Alert("Save Standalone", [message UTF8String]); }

// Every component of the chosen path is a plain name.
bool isPlainPath(NSString *path) {
    if (![path isAbsolutePath])
        return false;
    NSArray *components = [path pathComponents];
    for (NSUInteger i = 0; i < [components count]; ++i) {
        NSString *component = [components objectAtIndex:i];
        if (![component isEqualToString:@"/"] && !KelPalette_IsPlainName(component))
            return false;
    }
    return true;
}

bool exists(NSString *path) {
    struct stat info;
    return lstat([path fileSystemRepresentation], &info) == 0;
}

// "Standalone[.ext]" in `folder` renamed after the application.
void renameAfter(NSString *folder, NSString *extension, NSString *name) {
    NSString *from = [folder stringByAppendingPathComponent:templateName];
    NSString *to = [folder stringByAppendingPathComponent:name];
    if ([extension length]) {
        from = [from stringByAppendingPathExtension:extension];
        to = [to stringByAppendingPathExtension:extension];
    }
    if (![[NSFileManager defaultManager] movePath:from toPath:to handler:nil])
        ZNWarning("Could not move %s to %s", [from fileSystemRepresentation],
                  [to fileSystemRepresentation]);
}

// The information file read as a property list and written back with the
// application's executable, icon and main interface.
void nameInInfoFile(NSString *resources, NSString *name) {
    NSString *path = [resources stringByAppendingPathComponent:@"Info-gnustep.plist"];
    NSData *data = [NSData dataWithContentsOfFile:path];
    id list =
        data ? [NSPropertyListSerialization propertyListFromData:data
                                                mutabilityOption:NSPropertyListMutableContainers
                                                          format:NULL
                                                errorDescription:NULL]
             : nil;
    if (![list isKindOfClass:[NSMutableDictionary class]]) {
        ZNWarning("No file %s", [path fileSystemRepresentation]);
        return;
    }
    [list setObject:name forKey:@"ApplicationName"];
    [list setObject:name forKey:@"NSExecutable"];
    [list setObject:[name stringByAppendingPathExtension:@"tiff"] forKey:@"NSIcon"];
    [list setObject:name forKey:@"NSMainNibFile"];
    BOOL written = [list writeToFile:path atomically:YES];
    ZNAssert(written);
}

} // namespace

@implementation NSApplication (ZNStandalone)

- (void)saveAsStandaloneApp:(id)sender {
    (void)sender;
    id document = KelPalette_ActiveDocument();
    if (!document) {
        alert(@"No document to save.");
        return;
    }
    NSString *path = KelPalette_ChooseStandalonePath();
    if (!path)
        return;
    NSString *name = [[path lastPathComponent] stringByDeletingPathExtension];
    if (!isPlainPath(path) || !KelPalette_IsPlainName(name)) {
        alert([NSString stringWithFormat:@"Cannot use %@ as an application name", path]);
        return;
    }
    NSBundle *bundle = [NSBundle bundleForClass:[KelPalette class]];
    NSString *source = [bundle pathForResource:templateName ofType:@"app"];
    ZNAssert(source != nil);
    if (!source)
        return;
    NSFileManager *files = [NSFileManager defaultManager];
    // Never into (or through) something already there.
    if (exists(path) || ![files copyPath:source toPath:path handler:nil]) {
        alert([NSString stringWithFormat:@"Could not create %@!", path]);
        return;
    }
    NSString *resources = [path stringByAppendingPathComponent:@"Resources"];
    renameAfter(path, nil, name);
    renameAfter(resources, @"tiff", name);
    // The copy may drop the execute bits: the executable keeps the template's mode.
    struct stat info;
    NSString *executable = [path stringByAppendingPathComponent:name];
    if (stat([[source stringByAppendingPathComponent:templateName] fileSystemRepresentation],
             &info) == 0)
        chmod([executable fileSystemRepresentation], info.st_mode & 07777);
    nameInInfoFile(resources, name);

    // A save-to: the document keeps its own path.
    NSString *nib =
        [[resources stringByAppendingPathComponent:name] stringByAppendingPathExtension:@"gorm"];
    NSError *error = nil;
    BOOL saved = [document respondsToSelector:@selector(saveToURL:
                                                           ofType:forSaveOperation:error:)] &&
                 [document saveToURL:[NSURL fileURLWithPath:nib]
                               ofType:interfaceType
                     forSaveOperation:NSSaveToOperation
                                error:&error];
    if (!saved)
        alert([NSString stringWithFormat:@"Could not save nib file %@!", nib]);
}

@end
