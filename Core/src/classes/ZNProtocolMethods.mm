// The category on the runtime's Protocol class: raw access to what a
// protocol stores, lookup by name, and the messages Foundation sends to
// the objects it holds (Protocol descends from Object, not NSObject).

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNProtocolCategory.h>

#include "ZNRuntimeClasses.h"
#include "ZNRuntimeProtocols.h"

#include <objc/message.h>

#include <string.h>

namespace {
// Every protocol of a chain of lists, in order.
void addAll(List *list, ZNRtProtocolList *chunks, bool onlyAbsent) {
    for (ZNRtProtocolList *chunk = chunks; chunk; chunk = ZNRt_NextProtocolList(chunk))
        for (size_t i = 0; i < ZNRt_ProtocolListLength(chunk); i++) {
            id protocol = (id)ZNRt_ProtocolListEntry(chunk, i);
            if (onlyAbsent)
                [list addObjectIfAbsent:protocol];
            else
                [list addObject:protocol];
        }
}
} // namespace

@implementation Protocol (ZN_protocol_list)
- (void *)_protocol_list {
    return ZNRt_ProtocolAdoptedLists(self);
}
- (void *)_instance_methods {
    return ZNRt_ProtocolMethods(self, 0);
}
- (void *)_class_methods {
    return ZNRt_ProtocolMethods(self, 1);
}
- (List *)getSubprotocols {
    List *list = [[[List allocWithZone:NSDefaultMallocZone()] init] autorelease];
    addAll(list, ZNRt_ProtocolAdoptedLists(self), false);
    return list;
}
+ (List *)getProtocolsForClass:(Class)cls {
    List *list = [[[List allocWithZone:NSDefaultMallocZone()] init] autorelease];
    if (!ZNRt_IsClassObject(cls) || class_isMetaClass(cls))
        return list;
    addAll(list, ZNRt_ClassProtocolLists(cls), true);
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
    const char *name = ZNRt_ProtocolName(self);
    NSUInteger h = 5381;
    for (const char *p = name ? name : ""; *p; p++)
        h = h * 33 + (unsigned char)*p;
    return h;
}
- (const char *)name {
    return ZNRt_ProtocolName(self);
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
    const char *name = ZNRt_ProtocolName(self);
    return [NSString stringWithUTF8String:name ? name : ""];
}
@end
