// Walking a class's methods, finding the class of a trampoline or an
// implementation, and printing a class.

#include "classes/ZNClassPrivate.h"
#include "ZNRuntimeClasses.h"
#include "ZNRuntimeMethods.h"
#include "ZNRuntimeProtocols.h"

#include <KelCore/KelCore.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

int depthOf(Class cls) {
    int depth = 0;
    for (Class c = class_getSuperclass(cls); c; c = class_getSuperclass(c))
        depth++;
    return depth;
}

Class ancestorAt(Class cls, int steps) {
    for (; steps > 0 && cls; steps--)
        cls = class_getSuperclass(cls);
    return cls;
}

} // namespace

extern "C" ZN_EXPORT Class ZNClass_ForTrampoline(Class cls, IMP imp) {
    if (!ZNRt_IsClassObject(cls) || !imp)
        return Nil;
    int depth = depthOf(cls);
    // A script method's implementation is its own closure, which knows the
    // depth it was installed for.
    int installed = -1;
    if (ZNClosure_Info(imp, nullptr, &installed, nullptr))
        return installed <= depth ? ancestorAt(cls, depth - installed) : Nil;
    for (ZNLang *lang = ZNLang_First(); lang; lang = ZNLang_Next(lang)) {
        if (lang->trampolineCount <= 0 || !lang->trampolines)
            continue;
        int top = depth < lang->trampolineCount - 1 ? depth : lang->trampolineCount - 1;
        for (int j = top; j >= 0; j--) {
            if ((IMP)lang->trampolines[j] != imp)
                continue;
            return ancestorAt(cls, depth - j);
        }
    }
    return Nil;
}

extern "C" ZN_EXPORT Class ZNClass_FindImp(Class cls, IMP imp, int searchSuperclasses,
                                           Method *outMethod) {
    if (outMethod)
        *outMethod = nullptr;
    if (!ZNRt_IsClassObject(cls))
        return Nil;
    for (; cls; cls = searchSuperclasses ? class_getSuperclass(cls) : Nil)
        for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list; list = ZNRt_NextMethodList(list))
            for (int i = 0; i < ZNRt_MethodListLength(list); i++) {
                Method method = ZNRt_MethodListEntry(list, i);
                if (method_getImplementation(method) == imp) {
                    if (outMethod)
                        *outMethod = method;
                    return cls;
                }
            }
    return Nil;
}

extern "C" ZN_EXPORT int ZNClass_EnumerateMethods(void *argument, Class cls,
                                                  ZNClassMethodFunction function, void *userData) {
    if (!ZNRt_IsClassObject(cls) || !function)
        return 0;
    for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list; list = ZNRt_NextMethodList(list))
        for (int i = 0; i < ZNRt_MethodListLength(list); i++)
            switch (function(argument, cls, ZNRt_MethodListEntry(list, i), userData)) {
            case 1: return 1;
            case 3: return 0;
            default: break;
            }
    return 0;
}

extern "C" ZN_EXPORT void ZNClass_Dump(Class cls) {
    if (!ZNRt_IsClassObject(cls)) {
        printf("not a class: 0x%lx\n", (unsigned long)(uintptr_t)cls);
        return;
    }
    bool meta = class_isMetaClass(cls);
    Class super = class_getSuperclass(cls);
    Class owner = meta ? objc_lookUpClass(class_getName(cls)) : cls;
    printf("========================================================\n");
    printf("%sClass:   %s (0x%lx)\n", meta ? "META" : "", class_getName(cls),
           (unsigned long)(uintptr_t)cls);
    printf("Super:   %s (0x%lx)\n", super ? class_getName(super) : "Nil",
           (unsigned long)(uintptr_t)super);
    printf("Version: %ld\n", (long)class_getVersion(cls));
    printf("Isize:   %ld\n", (long)class_getInstanceSize(cls));
    unsigned long info = ZNRt_ClassFlags(cls);
    bool created = !meta ? ZNClassDir_IsCreated(cls) : (owner && ZNClassDir_IsCreated(owner));
    printf("Flags:   0x%lx%s%s%s%s\n", info, (info & ZNRT_CLS_CLASS) ? " CLASS" : "",
           (info & ZNRT_CLS_META) ? " META" : "", (info & ZNRT_CLS_INITIALIZED) ? " INIT" : "",
           created ? " INTERP" : "");
    unsigned count = 0;
    Ivar *ivars = meta ? nullptr : class_copyIvarList(cls, &count);
    if (ivars) {
        printf("Ivars:   %u\n", count);
        for (unsigned i = 0; i < count; i++)
            printf("  +%2ld: %s [%s]\n", (long)ivar_getOffset(ivars[i]), ivar_getName(ivars[i]),
                   ivar_getTypeEncoding(ivars[i]));
        free(ivars);
    } else {
        printf("Ivars:   NULL\n");
    }
    printf("methodLists: 0x%lx\n", (unsigned long)(uintptr_t)ZNRt_MethodLists(cls));
    int index = 0;
    for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list;
         list = ZNRt_NextMethodList(list), index++) {
        int count = ZNRt_MethodListLength(list);
        printf("  Methods[%d] 0x%lx [%d]:\n", index, (unsigned long)(uintptr_t)list, count);
        for (int i = 0; i < count; i++) {
            Method m = ZNRt_MethodListEntry(list, i);
            SEL name = method_getName(m);
            const char *types = method_getTypeEncoding(m);
            printf("    %2d: %s[0x%lx] [%s] => 0x%lx\n", i, name ? sel_getName(name) : "(null)",
                   (unsigned long)(uintptr_t)name, types ? types : "",
                   (unsigned long)(uintptr_t)method_getImplementation(m));
        }
    }
    printf("cache 0x%lx\n", (unsigned long)(uintptr_t)ZNRt_ClassDispatchTable(cls));
    ZNRtProtocolList *protocols = ZNRt_ClassProtocolLists(cls);
    if (!protocols) {
        printf("Protocols: NULL\n");
        return;
    }
    printf("Protocols:\n");
    int n = 0;
    for (; protocols; protocols = ZNRt_NextProtocolList(protocols))
        for (size_t i = 0; i < ZNRt_ProtocolListLength(protocols); i++)
            printf("  %d: %s\n", n++, protocol_getName(ZNRt_ProtocolListEntry(protocols, i)));
}
