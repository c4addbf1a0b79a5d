// The graphical shell's application delegate.
#import "Controller.h"

#include <KelCore/ZNLog.h>
#import <KelAppKit/KelAppKit.h>
#import <KelCore/ZNInterp.h>

#include <sys/stat.h>
#include <unistd.h>

NSString *KelShell_RefusalReason(NSString *path) {
    const char *name = [path fileSystemRepresentation];
    struct stat info;
    if (!name || stat(name, &info) != 0)
        return @"no such file";
    if (!S_ISREG(info.st_mode))
        return @"not a regular file";
    if (access(name, R_OK) != 0)
        return @"not readable";
    return nil;
}

@implementation Controller

- (void)newInteractor:(id)sender {
    (void)sender;
    [NSApp sendAction:@selector(newWInteractor:) to:nil from:self];
}

- (void)applicationDidFinishLaunching:(NSNotification *)notification {
    (void)notification;
    if (!_openFile)
        [self newInteractor:self];
}

- (BOOL)application:(NSApplication *)application openFile:(NSString *)path {
    (void)application;
    _openFile = YES;
    if (!path)
        return NO;
    // Checked before any language is loaded for the file's extension.
    NSString *reason = KelShell_RefusalReason(path);
    BOOL opened = NO;
    if (reason)
        ZNLog("cannot open \"%s\": %s", [path UTF8String], [reason UTF8String]);
    else
        opened = [ZNInterp openFileForEditing:path];
    if (!opened) {
        ZNLog("refused \"%s\" (beep)", [path UTF8String]);
        NSBeep();
    }
    return opened;
}

@end
