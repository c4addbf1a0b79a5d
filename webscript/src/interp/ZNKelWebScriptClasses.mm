// Loading MultiScript.framework by name and the classes the bridge uses.
#import <KelWebScript/ZNKelWebScriptInterp.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

namespace {

// The class of that name once the framework is loaded; a missing class is
// reported and looked up again on the next call.
Class frameworkClass(Class *cache, const char *name) {
    if (!*cache) {
        [ZNKelWebScriptInterp loadMultiScript];
        *cache = objc_lookUpClass(name);
        if (!*cache)
            ZNWarning("MultiScript.framework has no class %s", name);
    }
    return *cache;
}

} // namespace

#define KEL_FRAMEWORK_CLASS(NAME)                                                                  \
    +(Class) class##NAME {                                                                         \
        static Class cached;                                                                       \
        return frameworkClass(&cached, #NAME);                                                     \
    }

@implementation ZNKelWebScriptInterp (WebScriptClasses)

+ (void)loadMultiScript {
    if (objc_lookUpClass("WebScript"))
        return;
    NSMutableArray *paths = [NSMutableArray array];
    NSString *core = ZNConfig_LibraryPath("Frameworks/KelCore.framework", [ZNInterp class]);
    if (core)
        [paths addObject:[[core stringByDeletingLastPathComponent]
                             stringByAppendingPathComponent:@"MultiScript.framework"]];
    NSString *root = ZNConfig_LibraryPath("Frameworks/MultiScript.framework", Nil);
    if (root)
        [paths addObject:root];
    NSArray *local =
        NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSLocalDomainMask, YES);
    if ([local count])
        [paths addObject:[[local objectAtIndex:0]
                             stringByAppendingPathComponent:@"Frameworks/MultiScript.framework"]];
    NSString *tried = @"MultiScript.framework";
    for (NSUInteger i = 0; i < [paths count]; i++) {
        tried = [paths objectAtIndex:i];
        NSBundle *bundle = [NSBundle bundleWithPath:tried];
        if (bundle && [bundle load] && objc_lookUpClass("WebScript"))
            return;
    }
    [NSException raise:NSGenericException format:@"Could not load %@", tried];
}

KEL_FRAMEWORK_CLASS(WebScript)
KEL_FRAMEWORK_CLASS(NMSType)
KEL_FRAMEWORK_CLASS(NMSDebugger)
KEL_FRAMEWORK_CLASS(NMSStatements)
KEL_FRAMEWORK_CLASS(WOExpressionStatement)
KEL_FRAMEWORK_CLASS(NMSScriptedObject)
KEL_FRAMEWORK_CLASS(WOModule)
KEL_FRAMEWORK_CLASS(NMSScope)
KEL_FRAMEWORK_CLASS(WOCategory)

@end
