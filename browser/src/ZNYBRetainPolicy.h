// Which objects the browser's cells and inspectors retain: instances of the
// three root hierarchies, never classes, protocols, autorelease pools or
// pointers of a foreign root.
#pragma once

#import <Foundation/Foundation.h>

#include <KelCore/ZNId.h>

#include <objc/runtime.h>

inline bool ZNYB_ShouldRetain(id object) {
    if (!object || class_isMetaClass(object_getClass(object)))
        return false;
    Class cls = object_getClass(object);
    if (cls == ZNNSAutoreleasePoolClass || cls == ZNProtocolClass)
        return false;
    Class roots[] = {[NSObject class], objc_lookUpClass("Object"), objc_lookUpClass("NSProxy")};
    for (Class c = cls; c; c = class_getSuperclass(c))
        for (Class root : roots)
            if (root && c == root)
                return true;
    return false;
}
