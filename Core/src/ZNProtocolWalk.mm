// Walking a protocol's method descriptions and printing a protocol.

#include <KelCore/KelCore.h>

#include "ZNRuntimeMethods.h"

#include <stdint.h>
#include <stdio.h>

namespace {
ZNRtProtocol *mirror(Protocol *protocol) { return reinterpret_cast<ZNRtProtocol *>(protocol); }
} // namespace

extern "C" ZN_EXPORT int ZNProtocol_EnumerateMethods(void *argument, Protocol *protocol, int classSide,
                                                     ZNProtocolMethodFunction function, void *userData) {
    if (!ZNRt_IsProtocol((id)protocol) || !function)
        return 0;
    ZNRtMethodDescriptionList *list =
        classSide ? mirror(protocol)->classMethods : mirror(protocol)->instanceMethods;
    for (int i = 0; list && i < list->count; i++)
        switch (function(argument, protocol, &list->list[i], userData)) {
        case 1:
            return 1;
        case 3:
            return 0;
        default:
            break;
        }
    return 0;
}

extern "C" ZN_EXPORT void ZNProtocol_DumpMethods(void *list) {
    ZNRtMethodDescriptionList *descriptions = static_cast<ZNRtMethodDescriptionList *>(list);
    for (int i = 0; descriptions && i < descriptions->count; i++) {
        SEL selector = descriptions->list[i].name;
        const char *types = descriptions->list[i].types;
        printf("  %d: %s [%s]\n", i, selector ? sel_getName(selector) : "<null>", types ? types : "");
    }
}

extern "C" ZN_EXPORT void ZNProtocol_Dump(Protocol *protocol) {
    if (!ZNRt_IsProtocol((id)protocol)) {
        printf("not a protocol: 0x%lx\n", (unsigned long)(uintptr_t)protocol);
        return;
    }
    ZNRtProtocol *p = mirror(protocol);
    printf("PROTOCOL: %s\n", p->name ? p->name : "<null>");
    if (!p->adopted) {
        printf("Protocols: NULL\n");
    } else {
        printf("Protocols:\n");
        int n = 0;
        for (ZNRtProtocolList *chunk = p->adopted; chunk; chunk = chunk->next)
            for (size_t i = 0; i < chunk->count; i++)
                printf("  %d: %s\n", n++, protocol_getName(chunk->list[i]));
    }
    printf("Class methods:\n");
    ZNProtocol_DumpMethods(p->classMethods);
    printf("Instance methods:\n");
    ZNProtocol_DumpMethods(p->instanceMethods);
}
