// The nib being instantiated: a replacement of the typed nib container's
// awake step puts each proxy's real object in the proxy's place, keeps the
// map for implementations, and awakes the implementations after the rest,
// so that a method their code defines is received once.  The keyed (".xib")
// loader's awake step is replaced the same way: there each proxy is one
// decoded object that the loader itself asks for its real object.
#include "KelAppKitPrivate.h"

#import <GNUstepGUI/GSGormLoading.h>
#import <GNUstepGUI/GSXibLoading.h>
#import <KelAppKit/ZNNibObjects.h>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

IMP ZNEx_GSNibContainer_i__awakeWithContext_ = nullptr;
IMP ZNEx_GSXibLoader_i__awake_inContainer_withContext_ = nullptr;

namespace {
// The container being awoken, and its map from proxies to their real objects.
id currentContainer = nil;
NSMapTable *currentMap = nullptr;

typedef void (*AwakeIMP)(id, SEL, id);

void replaceProxies(NSMutableDictionary *names, NSMutableSet *topLevel, NSMapTable *map) {
    NSArray *keys = [names allKeys];
    for (NSUInteger i = 0; i < [keys count]; i++) {
        id key = [keys objectAtIndex:i];
        id object = [names objectForKey:key];
        if (![object isKindOfClass:[ZNNibProxy class]])
            continue;
        id real = static_cast<id>(NSMapGet(map, object));
        if (!real) {
            real = [object nibInstantiate];
            NSMapInsert(map, object, real ? real : [NSNull null]);
        }
        if (real && real != [NSNull null])
            [names setObject:real forKey:key];
        else
            [names removeObjectForKey:key];
        if ([topLevel containsObject:object]) {
            [topLevel removeObject:object];
            if (real && real != [NSNull null])
                [topLevel addObject:real];
        }
    }
}

void awake(id self, id context, AwakeIMP saved) {
    NSMutableDictionary *names = [self nameTable];
    replaceProxies(names, [self topLevelObjects], currentMap);
    // Implementations leave the table while the platform awakes the rest.
    NSMutableDictionary *implementations = [NSMutableDictionary dictionary];
    NSArray *keys = [names allKeys];
    for (NSUInteger i = 0; i < [keys count]; i++) {
        id object = [names objectForKey:[keys objectAtIndex:i]];
        if ([object isKindOfClass:[ZNNibImplementation class]])
            [implementations setObject:object forKey:[keys objectAtIndex:i]];
    }
    [names removeObjectsForKeys:[implementations allKeys]];
    id raised = ZNGuard([&] { saved(self, @selector(awakeWithContext:), context); });
    [names addEntriesFromDictionary:implementations];
    if (raised)
        ZNException_Reraise(raised);
    NSArray *awoken = [implementations allValues];
    for (NSUInteger i = 0; i < [awoken count]; i++)
        [[awoken objectAtIndex:i] awakeFromNib];
}

void GSNibContainer_i__awakeWithContext_(id self, SEL, id context) {
    AwakeIMP saved = reinterpret_cast<AwakeIMP>(
        reinterpret_cast<void (*)(void)>(ZNEx_GSNibContainer_i__awakeWithContext_));
    ZNAssert(saved != nullptr);
    ZNAssert(self != nil);
    if (!saved || !self)
        return;
    id outer = currentContainer;
    NSMapTable *outerMap = currentMap;
    currentContainer = self;
    currentMap = NSCreateMapTable(NSNonOwnedPointerMapKeyCallBacks, NSObjectMapValueCallBacks, 8);
    id raised = ZNGuard([&] { awake(self, context, saved); });
    NSFreeMapTable(currentMap);
    currentContainer = outer;
    currentMap = outerMap;
    if (raised)
        ZNException_Reraise(raised);
}
// The nib's implementations, each once, from the loader's root objects and
// the container's object records.
NSArray *xibImplementations(id rootObjects, id container) {
    NSMutableArray *found = [NSMutableArray array];
    auto note = [&](id object) {
        if ([object isKindOfClass:[ZNNibImplementation class]] &&
            [found indexOfObjectIdenticalTo:object] == NSNotFound)
            [found addObject:object];
    };
    if ([rootObjects isKindOfClass:[NSArray class]])
        for (NSUInteger i = 0; i < [rootObjects count]; i++)
            note([rootObjects objectAtIndex:i]);
    if ([container respondsToSelector:@selector(objectRecordEnumerator)]) {
        NSEnumerator *records = [container objectRecordEnumerator];
        for (id record = [records nextObject]; record; record = [records nextObject])
            if ([record respondsToSelector:@selector(object)])
                note([record object]);
    }
    return found;
}

typedef void (*XibAwakeIMP)(id, SEL, id, id, id);

void xibAwake(id self, id rootObjects, id container, id context, XibAwakeIMP saved) {
    // The loader awakes every object record in turn; an implementation is
    // marked awoken meanwhile, and awoken for real after the rest.
    NSArray *implementations = xibImplementations(rootObjects, container);
    for (NSUInteger i = 0; i < [implementations count]; i++) {
        id impl = [implementations objectAtIndex:i];
        [impl setFlags:[impl flags] | ZNNibImplementationAwoken];
    }
    id raised = ZNGuard([&] {
        saved(self, @selector(awake:inContainer:withContext:), rootObjects, container, context);
    });
    for (NSUInteger i = 0; i < [implementations count]; i++) {
        id impl = [implementations objectAtIndex:i];
        [impl setFlags:[impl flags] & ~ZNNibImplementationAwoken];
    }
    if (raised)
        ZNException_Reraise(raised);
    for (NSUInteger i = 0; i < [implementations count]; i++)
        [[implementations objectAtIndex:i] awakeFromNib];
}

void GSXibLoader_i__awake_inContainer_withContext_(id self, SEL, id rootObjects, id container,
                                                   id context) {
    XibAwakeIMP saved = reinterpret_cast<XibAwakeIMP>(
        reinterpret_cast<void (*)(void)>(ZNEx_GSXibLoader_i__awake_inContainer_withContext_));
    ZNAssert(saved != nullptr);
    ZNAssert(self != nil);
    if (!saved || !self)
        return;
    id outer = currentContainer;
    NSMapTable *outerMap = currentMap;
    currentContainer = container ? container : self;
    currentMap = NSCreateMapTable(NSNonOwnedPointerMapKeyCallBacks, NSObjectMapValueCallBacks, 8);
    id raised = ZNGuard([&] { xibAwake(self, rootObjects, container, context, saved); });
    NSFreeMapTable(currentMap);
    currentContainer = outer;
    currentMap = outerMap;
    if (raised)
        ZNException_Reraise(raised);
}

// Puts the replacement in the place of the platform's method, keeping the old one.
void replaceMethod(Class cls, SEL selector, IMP replacement, IMP *saved) {
    Method platform = cls ? class_getInstanceMethod(cls, selector) : nullptr;
    ZNAssert(platform != nullptr);
    if (!platform)
        return;
    ZNAssert(method_getImplementation(platform) != replacement);
    *saved = method_getImplementation(platform);
    class_replaceMethod(cls, selector, replacement, method_getTypeEncoding(platform));
    ZNClass_FlushCaches(cls);
}
} // namespace

id ZNNib_InstantiatedObject(id object) {
    if (!object)
        return nil;
    ZNAssert(currentContainer != nil);
    if (!currentMap)
        return object;
    id real = static_cast<id>(NSMapGet(currentMap, object));
    if (!real && [object isKindOfClass:[ZNNibProxy class]]) {
        real = [object nibInstantiate];
        NSMapInsert(currentMap, object, real ? real : [NSNull null]);
    }
    if (real == [NSNull null])
        return nil;
    return real ? real : object;
}

void ZNNib_InstallObjectData(void) {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    replaceMethod([GSNibContainer class], @selector(awakeWithContext:),
                  reinterpret_cast<IMP>(
                      reinterpret_cast<void (*)(void)>(GSNibContainer_i__awakeWithContext_)),
                  &ZNEx_GSNibContainer_i__awakeWithContext_);
    replaceMethod(objc_getClass("GSXibLoader"), @selector(awake:inContainer:withContext:),
                  reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(
                      GSXibLoader_i__awake_inContainer_withContext_)),
                  &ZNEx_GSXibLoader_i__awake_inContainer_withContext_);
}
