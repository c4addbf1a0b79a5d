// An interpreter's object table: object address -> the bridge's shared
// integer for it.  That integer's value is the address, so a slot holds the
// integer alone, one word, with the top 16 bits of the address's hash in
// its top bits while pointers leave them clear, and in its lowest bit
// whether the integer holds a retain of its object.  The index of a slot's
// home is the top bits of the hash too: in a table of up to 2^16 slots the
// slot word alone gives it, so that a deletion reads no integer; a probe
// reads the integer only when the tags match.  Open addressing with linear
// probing, at most half full; a deletion moves later entries back, leaving
// no markers.  Every integer in the table holds its object's address until
// it is taken out.  The interpreter's thread writes; other threads read
// under the table lock (KelPerlTableChange).
// Include after Perl's headers (KelPerlPerl.h).
#ifndef KELPERL_KELPERLIDTABLE_H
#define KELPERL_KELPERLIDTABLE_H

#include <cstddef>
#include <cstdint>

class KelPerlIdTable {
  public:
    KelPerlIdTable() = default;
    ~KelPerlIdTable() { clear(); }
    KelPerlIdTable(const KelPerlIdTable &) = delete;
    KelPerlIdTable &operator=(const KelPerlIdTable &) = delete;

    // The integer of the object at `address`, or null; its slot into *at.
    SV *find(const void *address, size_t *at = nullptr) const {
        if (!count_)
            return nullptr;
        uint64_t hash = hashOf(address);
        uintptr_t tag = tagOf(hash);
        for (size_t i = indexOf(hash);; i = (i + 1) & mask_) {
            uintptr_t slot = slots_[i];
            if (!slot)
                return nullptr;
            if ((slot & tagMask_) == tag) {
                SV *integer = integerOf(slot);
                if (SvIVX(integer) == reinterpret_cast<IV>(address)) {
                    if (at)
                        *at = i;
                    return integer;
                }
            }
        }
    }
    // Enters an integer whose object has none in the table, and whether it
    // holds a retain; false when out of memory.
    bool insert(SV *integer, bool retains);
    // Whether the integer that find placed at `at` holds a retain.
    bool retainsAt(size_t at) const { return slots_[at] & kRetains; }
    // Takes the object's integer out; it, or null when it had none.
    SV *remove(const void *address);
    // Takes out the integer that find placed at `at`, the table unchanged since.
    void removeAt(size_t at);
    size_t count() const { return count_; }
    // Calls fn(integer) for every entry (the table must not change meanwhile).
    template <class Fn> void forEach(Fn fn) const {
        for (size_t i = 0; count_ && i <= mask_; i++)
            if (slots_[i])
                fn(integerOf(slots_[i]));
    }
    // Empties the table and frees its slots.
    void clear();

  private:
    static constexpr unsigned kTagShift = 48;
    static constexpr uintptr_t kRetains = 1; // a value's head is aligned
    static uint64_t hashOf(const void *address) {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)) * 0x9E3779B97F4A7C15ull;
    }
    size_t indexOf(uint64_t hash) const { return static_cast<size_t>(hash >> shift_) & mask_; }
    uintptr_t tagOf(uint64_t hash) const {
        return static_cast<uintptr_t>(hash >> kTagShift << kTagShift) & tagMask_;
    }
    // The home index of the entry in `slot`, from its tag where that holds
    // the index's bits.
    size_t homeOf(uintptr_t slot) const {
        if (tagMask_ && shift_ >= kTagShift)
            return static_cast<size_t>(static_cast<uint64_t>(slot) >> shift_) & mask_;
        return indexOf(hashOf(reinterpret_cast<void *>(SvIVX(integerOf(slot)))));
    }
    SV *integerOf(uintptr_t slot) const {
        return reinterpret_cast<SV *>(slot & ~(tagMask_ | kRetains));
    }
    void place(uintptr_t slot, uint64_t hash);
    bool resize(size_t slots);

    uintptr_t *slots_ = nullptr;
    size_t mask_ = 0; // slots - 1: a power of two less one
    size_t count_ = 0;
    unsigned shift_ = 63;
    // The tag bits; none once a value's address used them.
    uintptr_t tagMask_ = ~static_cast<uintptr_t>(0) << kTagShift;
};

#endif
