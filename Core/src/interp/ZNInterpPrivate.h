// Shared by the sources of the interpreter class.
#ifndef KELCORE_ZNINTERPPRIVATE_H
#define KELCORE_ZNINTERPPRIVATE_H

#include <objc/objc.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raises NSInvalidArgumentException "*** Subclass responsibility: -[%@ %s]". */
__attribute__((visibility("hidden"))) void ZNInterp_RaiseSubclassResponsibility(id receiver,
                                                                                SEL selector);

#ifdef __cplusplus
}
#endif

#endif
