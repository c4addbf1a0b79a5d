// Shared between the registry, identifier and check sources.
#pragma once

#include <KelCore/ZNDefs.h>

#include <KelCore/ZNId.h>

namespace znid {

// Enters an object without checking it (a parsed class, a new allocation).
void enter(id object);

// Whether the core retains `value` when it is kept: an instance that is
// neither an autorelease pool nor a protocol and that answers -retain.
bool isRetainable(id value);

// Releases a kept value that isRetainable, reporting an exception as a warning.
void releaseKept(id value);

// Whether `table` is what ZNId_Table answers (read it with ZNId_Enumerate).
bool isRegistryTable(const ZNHashTable *table);

// Caches the exported class objects; idempotent.
void cacheClasses();

// Called for every object deallocated: ZNId_Check no longer vouches for it.
void forgetVouched(id object);

} // namespace znid

ZN_BEGIN_DECLS

/* A start-up step, built after the options have been read. */
void ZNInit_ObjectRegistry(void);

ZN_END_DECLS
