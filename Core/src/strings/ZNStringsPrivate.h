/* Private helpers of the core's strings, hash tables and output. */
#ifndef KELCORE_ZNSTRINGSPRIVATE_H
#define KELCORE_ZNSTRINGSPRIVATE_H

#include <stddef.h>
#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* Raises NSMallocException ("<what>: cannot allocate <size> bytes"). */
ZN_NORETURN void ZNRaiseNoMemory(const char *what, size_t size);

ZN_END_DECLS

#endif
