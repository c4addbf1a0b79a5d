/* A stand-in for the WebScript interpreter class, found by name. */
#import <Foundation/Foundation.h>
#include <KelCore/KelCore.h>

static int evaluations = 0;

int FXWebScript_Evaluations(void) { return evaluations; }

@interface ZNKelWebScriptInterp : NSObject
@end

@implementation ZNKelWebScriptInterp

+ (id)getDefaultInterp {
    static id one = nil;
    if (!one)
        one = [self new];
    return one;
}

/* The text and what the same text gives while this evaluation runs. */
- (id)evalString:(NSString *)source {
    evaluations++;
    if ([source isEqual:@"[fail]"])
        [NSException raise:@"WebScriptError" format:@"failed"];
    id inner = [[ZNObjCObject valueForString:source] objCObjectValue];
    return [NSArray arrayWithObjects:source, inner, nil];
}

@end
