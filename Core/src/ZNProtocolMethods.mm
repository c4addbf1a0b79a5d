// The category on the runtime's Protocol class: raw access to what a
// protocol stores, lookup by name, and the messages Foundation sends to
// the objects it holds (Protocol descends from Object, not NSObject).

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNProtocolCategory.h>

#include "ZNRuntimeClasses.h"
#include "ZNRuntimeMethods.h"
#include "ZNRuntimeProtocols.h"

#include <objc/message.h>

#include <string.h>


namespace {
ZNRtProtocol *mirror(Protocol *protocol) { return reinterpret_cast<ZNRtProtocol *>(protocol); }
} // namespace

@implementation Protocol (ZN_protocol_list)
- (void *)_protocol_list {
    return mirror(self)->adopted;
}
- (void *)_instance_methods {
    return mirror(self)->instanceMethods;
}
- (void *)_class_methods {
    return mirror(self)->classMethods;
}
- (List *)getSubprotocols {
    List *list = [[[List allocWithZone:NSDefaultMallocZone()] init] autorelease];
    for (ZNRtProtocolList *chunk = mirror(self)->adopted; chunk; chunk = chunk->next)
        for (size_t i = 0; i < chunk->count; i++)
            [list addObject:(id)chunk->list[i]];
    return list;
}
+ (List *)getProtocolsForClass:(Class)cls {
    List *list = [[[List allocWithZone:NSDefaultMallocZone()] init] autorelease];
    if (!ZNRt_IsClassObject(cls) || class_isMetaClass(cls))
        return list;
    for (ZNRtProtocolList *chunk = ZNRt_ClassProtocolLists(cls); chunk; chunk = chunk->next)
        for (size_t i = 0; i < chunk->count; i++)
            [list addObjectIfAbsent:(id)chunk->list[i]];
    return list;
}
+ (Protocol *)lookup:(const char *)name {
    ZNProtocol_Invalidate();
    return ZNProtocol_Lookup(Nil, name);
}
+ (Protocol *)lookup:(const char *)name forClass:(Class)cls {
    return ZNProtocol_Lookup(cls, name);
}
// Protocols live for the process: counting is not needed.
- (id)retain {
    return self;
}
- (oneway void)release {
}
- (id)autorelease {
    return self;
}
// Equal protocols have equal names.
- (NSUInteger)hash {
    const char *name = mirror(self)->name;
    NSUInteger h = 5381;
    for (const char *p = name ? name : ""; *p; p++)
        h = h * 33 + (unsigned char)*p;
    return h;
}
- (const char *)name {
    return mirror(self)->name;
}
- (BOOL)conformsTo:(Protocol *)other {
    return other && protocol_conformsToProtocol(self, other) ? YES : NO;
}
- (IMP)methodForSelector:(SEL)selector {
    return selector ? objc_msg_lookup(self, selector) : nullptr;
}
- (BOOL)respondsToSelector:(SEL)selector {
    return selector && class_respondsToSelector(object_getClass(self), selector) ? YES : NO;
}
- (BOOL)isKindOfClass:(Class)cls {
    for (Class c = object_getClass(self); c; c = class_getSuperclass(c))
        if (c == cls)
            return YES;
    return NO;
}
- (NSString *)description {
    const char *name = mirror(self)->name;
    return [NSString stringWithUTF8String:name ? name : ""];
}
@end
