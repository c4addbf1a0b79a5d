// The graphical shell's application delegate: the first interactor window,
// and files handed over by the platform opened in editor windows.
#pragma once

#import <AppKit/AppKit.h>

@interface Controller : NSObject {
    char _openFile;
}
- (void)newInteractor:(id)sender;
- (void)applicationDidFinishLaunching:(NSNotification *)notification;
- (BOOL)application:(NSApplication *)application openFile:(NSString *)path;
@end

// Why path cannot be opened (it is missing, not a regular file or not
// readable), or nil when it can.
NSString *KelShell_RefusalReason(NSString *path);
