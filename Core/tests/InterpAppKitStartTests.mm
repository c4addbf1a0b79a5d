// With AppKit loaded in the process, the application's will-finish-launching
// notification starts the bundle scan, once.
#include "InterpTestSupport.h"
#import <AppKit/NSApplication.h>
#import <KelCore/ZNInterpLibraryPaths.h>

@interface InterpScanCounter : NSObject {
  @public
    int scans;
}
- (void)scanned:(NSNotification *)notification;
@end

@implementation InterpScanCounter
- (void)scanned:(NSNotification *)notification {
    (void)notification;
    scans++;
}
@end

namespace {
TEST(InterpAppKitStart, WillFinishLaunchingStartsTheBundleScan) {
    KelCore_Init();
    InterpScanCounter *counter = [[[InterpScanCounter alloc] init] autorelease];
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    [center addObserver:counter
               selector:@selector(scanned:)
                   name:ZNInterpLoadAllBundlesNotification
                 object:nil];
    [center postNotificationName:NSApplicationWillFinishLaunchingNotification object:nil];
    EXPECT_EQ(counter->scans, 1);
    [center postNotificationName:NSApplicationWillFinishLaunchingNotification object:nil];
    EXPECT_EQ(counter->scans, 1);
    [center removeObserver:counter];
}
} // namespace
