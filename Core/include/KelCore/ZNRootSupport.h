/*
 * What the core adds to the two root classes, NSObject and gcc's Object:
 * method descriptions, posing (always refused), instantiation, strict
 * protocol conformance, the does-not-recognize report, and -class and
 * -superclass that hide private per-object classes (names beginning with
 * "@").  On NSObject, -class hides only the per-object classes this system
 * made; -znClass hides any.
 */
#ifndef KELCORE_ZNROOTSUPPORT_H
#define KELCORE_ZNROOTSUPPORT_H

#include <KelCore/ZNDefs.h>

#ifdef __OBJC__
#import <Foundation/NSObject.h>
#import <objc/Object.h>

@interface NSObject (ZNKelSysSupport)
/* The method the receiver runs for `selector`, or NULL; a per-thread buffer. */
- (struct objc_method_description *)descriptionForMethod:(SEL)selector;
/* The instance method of the receiver (a class) or of its class, or NULL. */
- (struct objc_method_description *)descriptionForInstanceMethod:(SEL)selector;
/* Raise ZNVantorDoesNotRecognizeException "<id> does not respond to <sel>". */
- (void)doesNotRecognizeSelector:(SEL)selector;
+ (void)doesNotRecognizeSelector:(SEL)selector;
/* ZNClass_PoseAs: posing is refused. */
+ (id)poseAs:(Class)target;
+ (void)poseAsClass:(Class)target;
/* alloc, init, autorelease. */
+ (id)instantiate;
/* Every method of the protocol and of those it adopts implemented with matching types. */
+ (BOOL)reallyConformsTo:(Protocol *)protocol;
- (BOOL)reallyConformsTo:(Protocol *)protocol;
- (Class)znClass;
- (Class)znSuperclass;
- (Class)class;
- (Class)superclass;
- (Class)classForCoder;
@end

@interface Object (ZNKelSysSupport)
- (id)doesNotRecognize:(SEL)selector;
/* The first entry for `selector` in the method lists of the class and its superclasses, or NULL. */
+ (struct objc_method_description *)descriptionForInstanceMethod:(SEL)selector;
+ (id)poseAs:(Class)target;
+ (void)poseAsClass:(Class)target;
+ (id)instantiate;
+ (BOOL)reallyConformsTo:(Protocol *)protocol;
- (BOOL)reallyConformsTo:(Protocol *)protocol;
- (Class)class;
- (Class)superclass;
- (Class)classForCoder;
@end
#endif

#endif
