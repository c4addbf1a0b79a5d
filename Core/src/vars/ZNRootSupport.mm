// The core's additions to the root classes NSObject and Object.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNRootSupport.h>

#include "classes/ZNClassPrivate.h"
#include "ZNRuntimeClasses.h"
#include "ZNRuntimeMethods.h"

#include <objc/runtime.h>
#include <string.h>

namespace {

thread_local struct objc_method_description describedMethod;

struct objc_method_description *describeMethod(Method method) {
    if (!method)
        return nullptr;
    describedMethod.name = method_getName(method);
    describedMethod.types = (char *)method_getTypeEncoding(method);
    return &describedMethod;
}

bool isPerObjectClass(Class cls) {
    const char *name = cls ? class_getName(cls) : nullptr;
    return name && name[0] == '@';
}

// The class a receiver shows: a per-object class by its superclass.  The
// name's first byte is tested before the directory, as -class lies on hot
// paths.
Class shownClass(id object, bool onlyCreated) {
    Class cls = object_getClass(object);
    if (isPerObjectClass(cls) && (!onlyCreated || ZNClassDir_IsCreated(cls)))
        return class_getSuperclass(cls);
    return cls;
}

// An instance's class (or a class object's metaclass), shown.
Class instanceClass(id self) {
    return ZNRt_IsClassObject(self) ? (Class)self : object_getClass(self);
}

// Sends a message without arguments; one the receiver lacks gets the report.
id sendPlain(id receiver, SEL selector) {
    if (!class_respondsToSelector(object_getClass(receiver), selector))
        ZNId_RaiseDoesNotRespond(receiver, selector);
    return ((id(*)(id, SEL))objc_msg_lookup(receiver, selector))(receiver, selector);
}

// alloc, init, autorelease; gcc's Object answers neither alloc nor init.
id instantiate(Class cls) {
    id object = sendPlain((id)cls, @selector(alloc));
    if (object)
        object = sendPlain(object, @selector(init));
    return object ? sendPlain(object, @selector(autorelease)) : nil;
}

} // namespace

@implementation NSObject (ZNKelSysSupport)

- (struct objc_method_description *)descriptionForMethod:(SEL)selector {
    return selector ? describeMethod(class_getInstanceMethod(object_getClass(self), selector))
                    : nullptr;
}

- (struct objc_method_description *)descriptionForInstanceMethod:(SEL)selector {
    return selector ? describeMethod(class_getInstanceMethod(instanceClass(self), selector))
                    : nullptr;
}

- (void)doesNotRecognizeSelector:(SEL)selector {
    ZNId_RaiseDoesNotRespond(self, selector);
}

+ (void)doesNotRecognizeSelector:(SEL)selector {
    ZNId_RaiseDoesNotRespond(self, selector);
}

+ (id)poseAs:(Class)target {
    return ZNClass_PoseAs(self, target);
}

+ (void)poseAsClass:(Class)target {
    ZNClass_PoseAs(self, target);
}

+ (id)instantiate {
    return instantiate(self);
}

+ (BOOL)reallyConformsTo:(Protocol *)protocol {
    return ZNProtocol_CheckImplementation(self, protocol, nullptr);
}

- (BOOL)reallyConformsTo:(Protocol *)protocol {
    return ZNProtocol_CheckImplementation([self class], protocol, nullptr);
}

- (Class)znClass {
    return shownClass(self, false);
}

- (Class)znSuperclass {
    return class_getSuperclass(shownClass(self, false));
}

- (Class)class {
    return shownClass(self, true);
}

- (Class)superclass {
    return class_getSuperclass(shownClass(self, true));
}

- (Class)classForCoder {
    return shownClass(self, true);
}

@end

@implementation Object (ZNKelSysSupport)

- (id)doesNotRecognize:(SEL)selector {
    ZNId_RaiseDoesNotRespond(self, selector);
}

+ (struct objc_method_description *)descriptionForInstanceMethod:(SEL)selector {
    if (!selector)
        return nullptr;
    const char *name = sel_getName(selector);
    for (Class cls = self; cls; cls = class_getSuperclass(cls))
        for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list; list = ZNRt_NextMethodList(list))
            for (int i = 0, n = ZNRt_MethodListLength(list); i < n; i++) {
                Method entry = ZNRt_MethodListEntry(list, i);
                SEL entryName = method_getName(entry);
                if (entryName && strcmp(sel_getName(entryName), name) == 0) {
                    describedMethod.name = entryName;
                    describedMethod.types = (char *)method_getTypeEncoding(entry);
                    return &describedMethod;
                }
            }
    return nullptr;
}

+ (id)poseAs:(Class)target {
    return ZNClass_PoseAs(self, target);
}

+ (void)poseAsClass:(Class)target {
    ZNClass_PoseAs(self, target);
}

+ (id)instantiate {
    return instantiate(self);
}

+ (BOOL)reallyConformsTo:(Protocol *)protocol {
    return ZNProtocol_CheckImplementation(self, protocol, nullptr);
}

- (BOOL)reallyConformsTo:(Protocol *)protocol {
    return ZNProtocol_CheckImplementation(shownClass(self, false), protocol, nullptr);
}

- (Class)class {
    return shownClass(self, false);
}

- (Class)superclass {
    return class_getSuperclass(shownClass(self, false));
}

- (Class)classForCoder {
    return shownClass(self, false);
}

@end
