/*
 * The runtime layer's protocol objects: creating Protocol instances in the
 * runtime's own layout, entering them in the runtime's protocol table, and
 * reading and replacing what they describe.  The mirrors are in
 * ZNRuntimeMirrors.h.
 */
#ifndef KELCORE_ZNRUNTIMEPROTOCOLS_H
#define KELCORE_ZNRUNTIMEPROTOCOLS_H

#include "ZNRuntimeMethods.h"

ZN_BEGIN_DECLS

/* A new, empty Protocol instance named `name` (a text that lives for the process); nil on failure. */
id ZNRt_NewProtocol(const char *name);
/* Frees a protocol from ZNRt_NewProtocol that nothing holds; nil is ignored. */
void ZNRt_FreeProtocol(id protocol);
/*
 * Enters `protocol` in the runtime's table under its name, so that
 * objc_getProtocol finds it; a name already there keeps its protocol.
 * 0, or 1 when `protocol` is no protocol or the runtime lacks the function.
 */
int ZNRt_RegisterProtocol(id protocol);
/* Exchanges the adopted lists and both description lists of two protocols; 0 or 1. */
int ZNRt_SwapProtocolContents(id a, id b);
/* The first chunk of a class's adopted-protocol lists (Nil: none). */
ZNRtProtocolList *ZNRt_ClassProtocolLists(Class cls);

/* What a protocol holds; null for what is no protocol. */
const char *ZNRt_ProtocolName(id protocol);
/* The first chunk of the protocols it adopts. */
ZNRtProtocolList *ZNRt_ProtocolAdoptedLists(id protocol);
/* Its method description list of the class or the instance side. */
ZNRtMethodDescriptionList *ZNRt_ProtocolMethods(id protocol, int classSide);
/* The number of descriptions of a list (0 for null), and one of them (null out of range). */
int ZNRt_MethodDescriptionCount(const ZNRtMethodDescriptionList *list);
struct objc_method_description *ZNRt_MethodDescriptionEntry(ZNRtMethodDescriptionList *list,
                                                            int index);

ZN_END_DECLS

#endif
