// Shared between the sources of the conversion engine.
#pragma once

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNType.h>

#include <stddef.h>

// A member of a structure that holds numbers only: its type and its
// offset in the structure.
struct ZNCValueFlatMember {
    const char *type;
    long offset;
};

namespace zncv {

// Length of the first type of `type`, for "%.*s" in messages.
inline int typeLength(const char *type) { return (int)(ZNType_Skip(type) - type); }

// Flags for the parts of compounds and for pointees: owned when the option
// MallocAutoreleased is off, else autoreleased unless owned already; never
// promoted; no bit position.
unsigned long storePartFlags(unsigned long flags);
// The same for fetches: neither promoted nor owned; no bit position.
unsigned long fetchPartFlags(unsigned long flags);

// Arrays, structures and unions at `type` (after element name, qualifiers
// and alias); the converters of a registered C type have been tried.
int storeCompound(ZNDStr *err, ZNLang *lang, void *value, char *address, const char *type,
                  unsigned long flags);
int fetchCompound(ZNDStr *err, ZNLang *lang, void **out, char *address, const char *type,
                  unsigned long flags);
// A structure of numbers only (its members as a signature lists them) from
// a sequence, as storeCompound stores it, without walking its type: 0, or
// 1 with `err` as it was when it could not be stored (the general store
// then says why).  The caller has tried the converters of a registered C
// type and checked no addresses.
int storeFlatStruct(ZNDStr *err, ZNLang *lang, void *value, char *address,
                    const ZNCValueFlatMember *members, size_t count, unsigned long flags);

// Owned pointee blocks, keyed by the address of the pointer that owns each.
// After a store into the pointer at `slot`, which held `previous`: the block
// recorded for the slot is freed (with the owned blocks recorded inside it)
// when the slot held it and no longer does; `block` (of `size` bytes, may
// be null) is then recorded for the slot.
void ownedReplace(void **slot, void *previous, void *block, size_t size);
// Drops the records of pointers inside [begin, begin + size) without
// freeing their blocks (the memory holding the pointers is going away).
void ownedForget(const void *begin, size_t size);

// Counts one level of conversion nesting on this thread; `ok` is false past
// the limit (a hostile type would otherwise exhaust the stack).
class Depth {
  public:
    Depth();
    ~Depth();
    Depth(const Depth &) = delete;
    Depth &operator=(const Depth &) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

} // namespace zncv
