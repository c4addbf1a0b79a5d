// Evaluating scheduled script code: an error is logged and shown, never
// raised into the run loop.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>

@implementation ZNInterp (ProtectedEvaluate)

- (void)evalStringReportError:(NSString *)code {
    id raised = ZNGuard([&] { [self evalString:code]; });
    if (!raised)
        return;
    bool isException = [raised isKindOfClass:[NSException class]];
    NSString *name = isException ? [raised name] : NSStringFromClass([raised class]);
    NSString *reason = isException ? [raised reason] : [raised description];
    const NSUInteger shown = 200;
    NSString *text = [code description];
    bool cut = [text length] > shown;
    NSString *message =
        [NSString stringWithFormat:@"[%@] %@\n  while executing: %@%s", name, reason,
                                   cut ? [text substringToIndex:shown] : text, cut ? "..." : ""];
    ZNLog("%s", [message UTF8String]);
    KelAppKit_Alert([[name description] UTF8String], [message UTF8String]);
}

@end
