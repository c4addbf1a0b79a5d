/*
 * The core's category on the runtime's Protocol class (Objective-C only).
 * Not part of KelCore.h: its -name answers a C string, which would clash
 * with other -name methods in messages to id.
 */
#ifndef KELCORE_ZNPROTOCOLCATEGORY_H
#define KELCORE_ZNPROTOCOLCATEGORY_H

#include <KelCore/ZNCategory.h>

#import <objc/Protocol.h>
#import <Foundation/NSObjCRuntime.h>
#import <Foundation/NSObject.h>

@class NSString;

/*
 * A minimal ordered collection that retains its members (what the Protocol
 * methods below answer).  Its class symbol is hidden: look it up by name.
 */
@interface List : NSObject {
  @private
    id *items;
    unsigned count;
    unsigned capacity;
}
- (id)init;
/* Appends `object` (nil is ignored); self. */
- (id)addObject:(id)object;
/* Appends `object` unless this very object is already held; self. */
- (id)addObjectIfAbsent:(id)object;
- (unsigned)count;
/* The member at `index`, nil when out of range. */
- (id)objectAt:(unsigned)index;
@end

/* What the core adds to the runtime's Protocol class. */
@interface Protocol (ZN_protocol_list)
/* The adopted-protocol list and the description lists, as stored. */
- (void *)_protocol_list;
- (void *)_instance_methods;
- (void *)_class_methods;
/* An autoreleased List of every protocol this one adopts, in list order. */
- (List *)getSubprotocols;
/* An autoreleased List of the protocols in the class's own lists, each once (not the superclasses'). */
+ (List *)getProtocolsForClass:(Class)cls;
/* Looks a protocol up by name after invalidating the registry (ZNProtocol_Lookup with Nil). */
+ (Protocol *)lookup:(const char *)name;
/* ZNProtocol_Lookup with the class. */
+ (Protocol *)lookup:(const char *)name forClass:(Class)cls;
/* Protocols live for the process: retain and autorelease answer self, release does nothing. */
- (id)retain;
- (oneway void)release;
- (id)autorelease;
/* Derived from the name, as equality is. */
- (NSUInteger)hash;
- (const char *)name;
/* protocol_conformsToProtocol. */
- (BOOL)conformsTo:(Protocol *)other;
/* What Foundation's collections ask of their members. */
- (IMP)methodForSelector:(SEL)selector;
- (BOOL)respondsToSelector:(SEL)selector;
- (BOOL)isKindOfClass:(Class)cls;
/* The name. */
- (NSString *)description;
@end

#endif
