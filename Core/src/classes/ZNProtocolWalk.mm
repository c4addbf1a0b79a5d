// Walking a protocol's method descriptions and printing a protocol.

#include <KelCore/KelCore.h>

#include "ZNRuntimeProtocols.h"

#include <stdint.h>
#include <stdio.h>

extern "C" ZN_EXPORT int ZNProtocol_EnumerateMethods(void *argument, Protocol *protocol,
                                                     int classSide,
                                                     ZNProtocolMethodFunction function,
                                                     void *userData) {
    if (!ZNRt_IsProtocol((id)protocol) || !function)
        return 0;
    ZNRtMethodDescriptionList *list = ZNRt_ProtocolMethods((id)protocol, classSide);
    for (int i = 0; i < ZNRt_MethodDescriptionCount(list); i++)
        switch (function(argument, protocol, ZNRt_MethodDescriptionEntry(list, i), userData)) {
        case 1: return 1;
        case 3: return 0;
        default: break;
        }
    return 0;
}

extern "C" ZN_EXPORT void ZNProtocol_DumpMethods(void *list) {
    auto *descriptions = static_cast<ZNRtMethodDescriptionList *>(list);
    for (int i = 0; i < ZNRt_MethodDescriptionCount(descriptions); i++) {
        const struct objc_method_description *description =
            ZNRt_MethodDescriptionEntry(descriptions, i);
        SEL selector = description->name;
        const char *types = description->types;
        printf("  %d: %s [%s]\n", i, selector ? sel_getName(selector) : "<null>",
               types ? types : "");
    }
}

extern "C" ZN_EXPORT void ZNProtocol_Dump(Protocol *protocol) {
    if (!ZNRt_IsProtocol((id)protocol)) {
        printf("not a protocol: 0x%lx\n", (unsigned long)(uintptr_t)protocol);
        return;
    }
    const char *name = ZNRt_ProtocolName((id)protocol);
    printf("PROTOCOL: %s\n", name ? name : "<null>");
    ZNRtProtocolList *adopted = ZNRt_ProtocolAdoptedLists((id)protocol);
    if (!adopted) {
        printf("Protocols: NULL\n");
    } else {
        printf("Protocols:\n");
        int n = 0;
        for (ZNRtProtocolList *chunk = adopted; chunk; chunk = ZNRt_NextProtocolList(chunk))
            for (size_t i = 0; i < ZNRt_ProtocolListLength(chunk); i++)
                printf("  %d: %s\n", n++, protocol_getName(ZNRt_ProtocolListEntry(chunk, i)));
    }
    printf("Class methods:\n");
    ZNProtocol_DumpMethods(ZNRt_ProtocolMethods((id)protocol, 1));
    printf("Instance methods:\n");
    ZNProtocol_DumpMethods(ZNRt_ProtocolMethods((id)protocol, 0));
}
