// A thread's identity table: object -> its canonical value, or no value
// for an object whose canonical value went while the registry still holds
// it.  One 16-byte slot per object in one array (open addressing, linear
// probing, deletion by shifting back): no allocation per object, and a
// slot moves whenever the table changes, so callers keep objects, never
// slots, across anything that may make or free values.
#ifndef KELTCL_KELTCLIDTABLE_H
#define KELTCL_KELTCLIDTABLE_H

#include <tcl.h>
#include <objc/runtime.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class KelTclIdTable {
  public:
    struct Slot {
        id object; // nil: empty
        Tcl_Obj *value;
    };

    KelTclIdTable() = default;
    ~KelTclIdTable();
    KelTclIdTable(const KelTclIdTable &) = delete;
    KelTclIdTable &operator=(const KelTclIdTable &) = delete;

    // The object's slot, or null; valid until the table next changes.
    Slot *find(id object) const {
        if (!slots_ || !object)
            return nullptr;
        for (size_t i = home(object);; i = (i + 1) & mask_) {
            Slot *slot = &slots_[i];
            if (slot->object == object)
                return slot;
            if (!slot->object)
                return nullptr;
        }
    }
    // The object's slot, made with no value when new (*isNew tells);
    // null for nil or when no memory is left.
    Slot *insert(id object, bool *isNew = nullptr);
    // False when the object had no slot.
    bool erase(id object);
    size_t size() const { return count_; }
    // Appends every object of the table.
    void collect(std::vector<id> &out) const;

  private:
    size_t home(id object) const {
        // Objects lie 16 bytes apart at least: the low bits carry nothing.
        return (size_t)((((uintptr_t)object >> 4) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    bool resize(size_t capacity);

    Slot *slots_ = nullptr;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
};

#endif
