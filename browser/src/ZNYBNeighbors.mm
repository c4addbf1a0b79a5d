// Neighbours: objects related to an object by a message its class names in a
// small property list ("<Class>.neighbors", "#<Class>.neighbors" for class
// objects) shipped with the browser or with the class's own bundle.
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBNeighbors.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNVars.h>

#include <objc/runtime.h>

#include <cctype>

namespace {
NSString *const kCacheKey = @"__yb__NeighborMethods__";

NSBundle *browserBundle() {
    static NSBundle *bundle = [[NSBundle bundleForClass:[ZNKelBrowser class]] retain];
    return bundle;
}

// A neighbour method takes no argument: a plain identifier, no colon.
bool isPlainSelectorName(id name) {
    if (![name isKindOfClass:[NSString class]])
        return false;
    const char *text = [name UTF8String];
    if (!text || !(isalpha((unsigned char)*text) || *text == '_'))
        return false;
    for (const char *p = text; *p; p++)
        if (!isalnum((unsigned char)*p) && *p != '_')
            return false;
    return true;
}

// Adds the entries of the bundle's list; a list that does not parse, or an
// entry that is not a name and a selector name, is skipped with a log line.
void addList(NSMutableDictionary *methods, NSBundle *bundle, NSString *name) {
    NSString *path = [bundle pathForResource:name ofType:@"neighbors"];
    if (!path)
        return;
    NSData *data = [NSData dataWithContentsOfFile:path];
    id list = nil;
    if (data)
        ZNGuard([&] {
            list = [NSPropertyListSerialization propertyListFromData:data
                                                    mutabilityOption:NSPropertyListImmutable
                                                              format:nullptr
                                                    errorDescription:nullptr];
        });
    if (![list isKindOfClass:[NSDictionary class]]) {
        ZNLog("neighbour list %s is not a dictionary; skipped", [path UTF8String]);
        return;
    }
    NSEnumerator *keys = [list keyEnumerator];
    while (id key = [keys nextObject]) {
        id selector = [list objectForKey:key];
        if (![key isKindOfClass:[NSString class]] || !isPlainSelectorName(selector)) {
            ZNLog("neighbour list %s: entry %s is not a selector name; skipped", [path UTF8String],
                  [[key description] UTF8String]);
            continue;
        }
        [methods setObject:selector forKey:key];
    }
}

// Whether the object answers the selector with an object and no arguments:
// any other method would be called with the wrong frame.
bool answersWithObject(id object, SEL selector) {
    if (!class_respondsToSelector(object_getClass(object), selector))
        return false;
    bool ok = false;
    ZNGuard([&] {
        NSMethodSignature *signature = [object methodSignatureForSelector:selector];
        const char *type = [signature methodReturnType];
        while (type && strchr("rnNoORV", *type))
            type++;
        ok = signature && [signature numberOfArguments] == 2 && type &&
             (*type == '@' || *type == '#');
    });
    return ok;
}
} // namespace

NSMutableDictionary *ZNYB_NeighborMethods(Class cls) {
    if (!cls)
        return [NSMutableDictionary dictionary];
    [NSObject __load];
    id cached = ZNXVar_Lookup((id)cls, nullptr, kCacheKey);
    if (cached) {
        ZNAssert([cached isKindOfClass:[NSMutableDictionary class]]);
        return cached;
    }
    NSMutableDictionary *methods =
        [[ZNYB_NeighborMethods(class_getSuperclass(cls)) mutableCopy] autorelease];
    const char *name = class_getName(cls);
    NSString *file = class_isMetaClass(cls) ? [NSString stringWithFormat:@"#%s", name]
                                            : [NSString stringWithUTF8String:name];
    addList(methods, browserBundle(), file);
    // A class object's list lives in the bundle of its class.
    NSBundle *own = [NSBundle bundleForClass:class_isMetaClass(cls) ? objc_getClass(name) : cls];
    if (own && own != browserBundle())
        addList(methods, own, file);
    ZNXVar_SetOrNil((id)cls, nullptr, methods, kCacheKey);
    return methods;
}

NSMutableDictionary *ZNYB_Neighbors(id object) {
    NSMutableDictionary *result = [NSMutableDictionary dictionary];
    if (!object)
        return result;
    NSDictionary *methods = ZNYB_NeighborMethods(object_getClass(object));
    NSEnumerator *keys = [methods keyEnumerator];
    while (id key = [keys nextObject]) {
        SEL selector = NSSelectorFromString([methods objectForKey:key]);
        if (!selector || !answersWithObject(object, selector)) {
            ZNLog("neighbour %s: %s does not answer %s with an object; skipped",
                  [[key description] UTF8String], class_getName(object_getClass(object)),
                  [[[methods objectForKey:key] description] UTF8String]);
            continue;
        }
        id value = nil;
        id raised = ZNGuard([&] { value = [object performSelector:selector]; });
        [result setObject:raised ? raised : (value ? value : ZNNilObject) forKey:key];
    }
    return result;
}

@implementation NSObject (ZNYBNeighbors)
// Declared once, when the browser's principal class is first used, so the
// "neighbors" property category is there before anything is browsed.
+ (void)__load {
    static bool done = false;
    if (done)
        return;
    done = true;
    KelCore_Init();
    NSArray *names = [NSArray arrayWithObjects:@"__yb__PropertyMethods__", @"neighbors", nil];
    [NSObject cvarDeclare:names];
    [NSObject cvarSet:@"__yb__PropertyMethods__"
              toValue:[NSMutableArray arrayWithObject:@"neighbors"]];
    [NSObject cvarSet:@"neighbors" toValue:@"ybNeighbors"];
}
- (NSDictionary *)ybNeighbors {
    return ZNYB_Neighbors(self);
}
@end
