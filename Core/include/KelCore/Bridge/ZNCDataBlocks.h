/*
 * The memory blocks of C data objects, for the core and the bridges' C
 * data commands.  Blocks come from the C heap (as the temporary zone's do)
 * and are recorded by their start; releasing tells recorded blocks from
 * blocks that C functions handed to a script, and refuses every other
 * address: free() never sees an address it did not hand out.
 */
#ifndef KELCORE_ZNCDATABLOCKS_H
#define KELCORE_ZNCDATABLOCKS_H

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNDefs.h>

#include <stddef.h>

ZN_BEGIN_DECLS

/*
 * A zero-filled block of count x elementSize bytes (at least one byte),
 * recorded; null with "cannot allocate %zu x %zu bytes" appended to `err`
 * (may be null) when the size overflows or memory runs out.
 */
ZN_EXPORT void *ZNCData_Allocate(size_t elementSize, size_t count, ZNDStr *err);
/*
 * `block` (null: a new block) resized to count x elementSize bytes (at
 * least one); the bytes past the old size are zero-filled.  A block that
 * is not a recorded start is left alone: null with the reason.  A failed
 * allocation leaves the old block as it was.
 */
ZN_EXPORT void *ZNCData_Reallocate(void *block, size_t elementSize, size_t count, ZNDStr *err);
/*
 * Releases the block at `address`: a recorded start is freed; an address
 * inside a recorded block, one released here before and not handed out
 * again, and a registered object are refused (1 with the reason).  Any
 * other address is given to free() only when C handed it out
 * (ZNCData_NoteHandedOut) among the last few thousand such addresses and
 * it is still the start of a heap block in use; else "not an allocated
 * block".  Null does nothing.  0 when released.  Objects that sends
 * stored in a released block (or in the old block of a reallocation) and
 * held for the script are let go (ZNSend.h).
 */
ZN_EXPORT int ZNCData_Release(void *address, ZNDStr *err);
/*
 * A pointer came from C to a script (a function's result, a value read
 * from memory): the script may give it back to ZNCData_Release.  Pointers
 * into recorded blocks and addresses no heap block can have are ignored.
 */
ZN_EXPORT void ZNCData_NoteHandedOut(const void *address);
/* Whether `address` is the start of a live block from ZNCData_Allocate or ZNCData_Reallocate. */
ZN_EXPORT int ZNCData_IsBlockStart(const void *address);
/* Whether the `size` bytes at `address` lie inside one live block. */
ZN_EXPORT int ZNCData_HoldsRange(const void *address, size_t size);
/* 0 when `base` lies in a live block and the `size` bytes at `address`
   do not (past a block's end lies the heap's bookkeeping); else 1. */
ZN_EXPORT int ZNCData_WithinBlock(const void *base, const void *address, size_t size);

ZN_END_DECLS

#endif
