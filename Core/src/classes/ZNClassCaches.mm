// Dispatch refreshes after methods change, and the refusal to pose.

#include "classes/ZNClassPrivate.h"
#include "ZNRuntimeClasses.h"
#include "ZNRuntimeMethods.h"

#include <KelCore/KelCore.h>

#import <Foundation/Foundation.h>

namespace {
bool cacheReady = false;
}

// The start-up step: the runtime layer's self-tests, once.  0 when the
// method caches can be managed, else the failed stage.
extern "C" int ZNInit_MethodCache(void) {
    if (cacheReady)
        return 0;
    if (int stage = ZNRt_SelfTest())
        return stage;
    if (int stage = ZNRt_ClassSelfTest())
        return 3 + stage;
    // The self-tests' classes left the class table; listings must not show
    // them.  No script has run yet, so no word names them.
    ZNRt_ForEachRemovedClass(ZNClassDir_MarkDeadUnnamed);
    cacheReady = true;
    return 0;
}

extern "C" ZN_EXPORT void ZNClass_InitCacheKludge(void) {
    if (int stage = ZNInit_MethodCache())
        ZNPanic("Cannot initialize DTable kludge (%d).", stage);
}

extern "C" ZN_EXPORT void ZNClass_FlushCaches(Class cls) {
    bool isClass = ZNRt_IsClassObject(cls) && !class_isMetaClass(cls);
    ZNAssert(isClass);
    if (!cacheReady || !isClass)
        return;
    // The refresh covers every subclass whose table is built; the others
    // build theirs from the current lists when first messaged.
    ZNRt_RefreshDispatch(cls);
    ZNRt_RefreshDispatch(object_getClass((id)cls));
}

extern "C" ZN_EXPORT Class ZNClass_PoseAs(Class poser, Class target) {
    bool poserOk = ZNRt_IsClassObject(poser) && !class_isMetaClass(poser);
    bool targetOk = ZNRt_IsClassObject(target) && !class_isMetaClass(target);
    if (!poserOk || !targetOk)
        [NSException raise:NSInvalidArgumentException format:@"pose argument is not a class"];
    if (poser == target) {
        if (ZN_TRACING)
            ZNTraceLog("ZNClass_PoseAs: %s pose as %s!", class_getName(poser),
                       class_getName(target));
        return poser;
    }
    if (class_getSuperclass(poser) != target) {
        if (ZN_TRACING)
            ZNTraceLog("ZNClass_PoseAs: %s is not a superclass of %s", class_getName(target),
                       class_getName(poser));
        [NSException
             raise:NSInvalidArgumentException
            format:@"%s is not a superclass of %s", class_getName(target), class_getName(poser)];
    }
    if (class_getInstanceSize(poser) != class_getInstanceSize(target))
        [NSException raise:NSInvalidArgumentException
                    format:@"pose subclass must not declare instance vars"];
    // Existing instances, compiled subclasses' superclass links and the
    // runtime's subclass lists cannot all be moved over soundly.
    [NSException raise:NSInvalidArgumentException format:@"posing is not supported"];
    return Nil;
}
