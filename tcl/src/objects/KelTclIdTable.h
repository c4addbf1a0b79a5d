// A thread's identity table: object -> its canonical value, or no value
// for an object whose canonical value went while the registry still holds
// it.  One word per object in one array (open addressing, linear probing,
// deletion by shifting back): no allocation per object, and a slot moves
// whenever the table changes, so callers keep objects, never slots, across
// anything that may make or free values.
//
// A slot's word is the canonical value itself (whose internal
// representation names the object), with 16 bits of the object's hash in
// the top bits that user-space addresses leave clear here, so that probes
// past other objects need not read their values; or the object with its
// lowest bit set, for an object without a value.  So a canonical value in
// the table must keep naming its object until it leaves the table.
#ifndef KELTCL_KELTCLIDTABLE_H
#define KELTCL_KELTCLIDTABLE_H

#include <tcl.h>
#include <objc/runtime.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class KelTclIdTable {
  public:
    class Slot {
      public:
        // The canonical value, or null.
        Tcl_Obj *value() const { return (word_ & kNoValue) ? nullptr : valueOf(word_); }
        id object() const { return objectOf(word_); }
        // A value must name the slot's object already.
        void setValue(Tcl_Obj *value);

      private:
        friend class KelTclIdTable;
        uintptr_t word_; // 0: empty
    };

    KelTclIdTable() = default;
    ~KelTclIdTable();
    KelTclIdTable(const KelTclIdTable &) = delete;
    KelTclIdTable &operator=(const KelTclIdTable &) = delete;

    // The object's slot, or null; valid until the table next changes.
    Slot *find(id object) const {
        if (!slots_ || !object)
            return nullptr;
        uint64_t hash = hashOf(object);
        uintptr_t bare = (uintptr_t)object | kNoValue, tag = tagOf(hash);
        for (size_t i = (size_t)(hash >> shift_);; i = (i + 1) & mask_) {
            uintptr_t w = slots_[i].word_;
            if (!w)
                return nullptr;
            if (w == bare || (!(w & kNoValue) && (!(w & kTagged) || (w >> kAddressBits) == tag) &&
                              objectOf(w) == object))
                return &slots_[i];
        }
    }
    // The object's slot, made with no value when new (*isNew tells);
    // null for nil or when no memory is left.
    Slot *insert(id object, bool *isNew = nullptr);
    // False when the object had no slot.
    bool erase(id object);
    // Empties a slot that find() gave.
    void erase(Slot *slot);
    size_t size() const { return count_; }
    // Appends every object of the table.
    void collect(std::vector<id> &out) const;

  private:
    // kTagged: the word carries its object's tag above the address (a
    // value at an address that leaves no room is kept untagged).
    static constexpr uintptr_t kNoValue = 1, kTagged = 2, kLowBits = 7;
    static constexpr unsigned kAddressBits = 48;
    static constexpr uintptr_t kAddressMask = (uintptr_t{1} << kAddressBits) - 1;

    // Objects lie 16 bytes apart at least: the low bits carry nothing.
    static uint64_t hashOf(id object) {
        return ((uint64_t)(uintptr_t)object >> 4) * 0x9E3779B97F4A7C15ull;
    }
    // Bits of the hash that the home slot does not use (it takes the top
    // bits of the hash).
    static uintptr_t tagOf(uint64_t hash) { return (uintptr_t)(hash >> 16) & 0xffff; }
    static Tcl_Obj *valueOf(uintptr_t w) {
        return reinterpret_cast<Tcl_Obj *>((w & kTagged ? w & kAddressMask : w) & ~kLowBits);
    }
    static id objectOf(uintptr_t w) {
        if (w & kNoValue)
            return (id)(void *)(w & ~kNoValue);
        return (id)valueOf(w)->internalRep.twoPtrValue.ptr1;
    }
    size_t home(id object) const { return (size_t)(hashOf(object) >> shift_); }
    bool resize(size_t capacity);

    Slot *slots_ = nullptr;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
};

#endif
