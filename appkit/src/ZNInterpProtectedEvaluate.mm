// Evaluating scheduled or chosen script code: an error is logged and shown,
// never raised into the run loop.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>

namespace {
NSString *raisedName(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised name]
                                                      : NSStringFromClass([raised class]);
}

NSString *raisedReason(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}

// Long code is cut in the log line: the alert must stay readable.
NSString *shownCode(NSString *code) {
    const NSUInteger shown = 200;
    NSString *text = [code description];
    if ([text length] <= shown)
        return text;
    return [[text substringToIndex:shown] stringByAppendingString:@"..."];
}

NSString *text(NSString *value) { return value ? value : @""; }
} // namespace

@implementation ZNInterp (ProtectedEvaluate)

- (void)evalString:(NSString *)code reportError:(NSString *)extra {
    if (ZNOpt_Expert == 6)
        ZNTraceLog("Eval code ... ");
    id result = nil;
    id raised = ZNGuard([&] { result = [self evalString:code]; });
    if (!raised) {
        if (ZNOpt_Expert == 6)
            ZNTraceLog("  ... %s", [[text([result description]) description] UTF8String]);
        return;
    }
    NSString *more = extra ? [NSString stringWithFormat:@"\n  %@", extra] : @"";
    NSString *reason = text(raisedReason(raised));
    ZNLog("[%s] %s\n  while executing: %s%s", [text(raisedName(raised)) UTF8String],
          [reason UTF8String], [shownCode(text(code)) UTF8String], [more UTF8String]);
    NSString *title = [NSString stringWithFormat:@"Exec %@ Error", text([(id)self languageName])];
    KelAppKit_Alert([title UTF8String], [[reason stringByAppendingString:more] UTF8String]);
}

- (void)evalStringReportError:(NSString *)code {
    [self evalString:code reportError:nil];
}

- (void)evalFileReportError:(NSString *)path {
    if (ZNOpt_Expert == 6)
        ZNTraceLog("Eval file %s... ", [text(path) UTF8String]);
    id raised = ZNGuard([&] {
        if (![[NSFileManager defaultManager] fileExistsAtPath:text(path)])
            [NSException raise:NSGenericException format:@"No file %@", path];
        [self evalFile:path];
    });
    if (!raised)
        return;
    NSString *more = [NSString stringWithFormat:@"\n  while executing %@", path];
    NSString *reason = text(raisedReason(raised));
    ZNLog("[%s] %s%s", [text(raisedName(raised)) UTF8String], [reason UTF8String],
          [more UTF8String]);
    NSString *title = [NSString stringWithFormat:@"Source %@ Error", text([(id)self languageName])];
    KelAppKit_Alert([title UTF8String], [[reason stringByAppendingString:more] UTF8String]);
}

@end
