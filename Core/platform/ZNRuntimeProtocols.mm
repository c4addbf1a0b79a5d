// The runtime layer's protocol objects: making, entering and reading them.

#include "ZNRuntimeProtocols.h"
#include "ZNRuntime.h"
#include "ZNRuntimeMirrors.h"

#include <objc/thr.h>
#include <stdlib.h>
#include <string.h>
#include <utility>

namespace {
typedef void (*AddProtocolMirrorFn)(const char *, ZNRtProtocol *);

// Exported by libobjc but declared in no installed header; it takes the
// protocol table's own lock.
AddProtocolMirrorFn addProtocolFunction() {
    static const AddProtocolMirrorFn fn =
        (AddProtocolMirrorFn)ZNRt_RuntimeSymbol("__objc_protocols_add_protocol");
    return fn;
}

ZNRtProtocol *protocolMirror(id protocol) { return ZNRt_ProtocolMirror(protocol); }
} // namespace

extern "C" id ZNRt_NewProtocol(const char *name) {
    Class protocolClass = objc_lookUpClass("Protocol");
    if (!protocolClass || !name || class_getInstanceSize(protocolClass) != sizeof(ZNRtProtocol))
        return nil;
    // Compiled protocols are static data: the object is plain memory in
    // the runtime's layout, never sent -dealloc.
    auto *p = static_cast<ZNRtProtocol *>(calloc(1, sizeof(ZNRtProtocol)));
    if (!p)
        return nil;
    p->isa = protocolClass;
    p->name = name;
    return reinterpret_cast<id>(p);
}

extern "C" void ZNRt_FreeProtocol(id protocol) {
    if (ZNRt_IsProtocol(protocol))
        free(protocolMirror(protocol));
}

extern "C" int ZNRt_RegisterProtocol(id protocol) {
    AddProtocolMirrorFn add = addProtocolFunction();
    if (!ZNRt_IsProtocol(protocol) || !add || !protocolMirror(protocol)->name)
        return 1;
    add(protocolMirror(protocol)->name, protocolMirror(protocol));
    return 0;
}

extern "C" int ZNRt_SwapProtocolContents(id a, id b) {
    if (!ZNRt_IsProtocol(a) || !ZNRt_IsProtocol(b))
        return 1;
    std::swap(protocolMirror(a)->adopted, protocolMirror(b)->adopted);
    std::swap(protocolMirror(a)->instanceMethods, protocolMirror(b)->instanceMethods);
    std::swap(protocolMirror(a)->classMethods, protocolMirror(b)->classMethods);
    return 0;
}

extern "C" ZNRtProtocolList *ZNRt_ClassProtocolLists(Class cls) {
    return cls ? ZNRt_ClassMirror(cls)->protocols : nullptr;
}

extern "C" const char *ZNRt_ProtocolName(id protocol) {
    return ZNRt_IsProtocol(protocol) ? protocolMirror(protocol)->name : nullptr;
}

extern "C" ZNRtProtocolList *ZNRt_ProtocolAdoptedLists(id protocol) {
    return ZNRt_IsProtocol(protocol) ? protocolMirror(protocol)->adopted : nullptr;
}

extern "C" ZNRtMethodDescriptionList *ZNRt_ProtocolMethods(id protocol, int classSide) {
    if (!ZNRt_IsProtocol(protocol))
        return nullptr;
    return classSide ? protocolMirror(protocol)->classMethods
                     : protocolMirror(protocol)->instanceMethods;
}

extern "C" int ZNRt_MethodDescriptionCount(const ZNRtMethodDescriptionList *list) {
    return list ? list->count : 0;
}

extern "C" struct objc_method_description *
ZNRt_MethodDescriptionEntry(ZNRtMethodDescriptionList *list, int index) {
    return list && index >= 0 && index < list->count ? &list->list[index] : nullptr;
}
