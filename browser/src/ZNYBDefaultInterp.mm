// The interpreter whose language the inspectors speak: the favourite
// language's default interpreter, else the one the user picks.

#import <KelBrowser/ZNYBObjectCells.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNInterp.h>

#include "ZNInterpSelectPanel.h"

@implementation ZNKelBrowser (DefaultInterp)
+ (id)getDefaultInterp {
    id interp = nil;
    ZNGuard([&] {
        NSString *name = [ZNInterp favoriteLanguageName];
        if ([name length] && [ZNInterp loadLanguageName:name]) {
            Class cls = [ZNInterp getClassForLanguageName:name];
            interp = cls ? [(id)cls getDefaultInterp] : nil;
        }
        if (!interp)
            interp =
                [_ZNInterpSelectPanel getInterpByRunningModalWithTitle:@"Language for browser..."
                                                             forClient:nil];
    });
    return interp;
}
@end
