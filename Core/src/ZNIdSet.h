// A compact set of object words: one word per slot, open addressing with
// linear probing and deletion by shifting back (no tombstones), so that an
// object entered and removed costs no allocation.  Not locked: the
// registry holds its lock around every call.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <vector>

namespace znid {

class IdSet {
  public:
    IdSet() = default;
    ~IdSet();
    IdSet(const IdSet &) = delete;
    IdSet &operator=(const IdSet &) = delete;

    // False when the word was in the set already (or no memory was left).
    bool insert(uintptr_t word);
    // False when the word was not in the set.
    bool erase(uintptr_t word);
    bool contains(uintptr_t word) const;
    size_t size() const { return count_ + (hasZero_ ? 1 : 0); }
    // Appends every word of the set.
    void collect(std::vector<uintptr_t> &out) const;

  private:
    size_t home(uintptr_t word) const {
        // Objects lie 16 bytes apart at least: the low bits carry nothing.
        return (size_t)(((word >> 4) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    // The slot holding `word`, or the empty slot where it would go.
    size_t probe(uintptr_t word) const;
    bool resize(size_t capacity);

    uintptr_t *slots_ = nullptr; // 0 marks an empty slot
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;     // words other than 0 in the slots
    bool hasZero_ = false; // the word 0 (nil) is kept aside
};

} // namespace znid
