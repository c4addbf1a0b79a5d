// A compact set of object words: one word per slot, open addressing with
// linear probing and deletion by shifting back (no tombstones), so that an
// object entered and removed costs no allocation.  Writers are not locked:
// the registry holds its lock around every change.  Readers may instead
// use containsUnlocked, which a sequence count checks against changes made
// meanwhile; for that, a table the set leaves is never unmapped (its pages
// go back to the system, and it is reused when the set needs a table of its
// size again).
#pragma once

#include <atomic>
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
    // contains without the writers' lock: *decided is false when a change
    // ran meanwhile, and the answer is then to be had under the lock.
    bool containsUnlocked(uintptr_t word, bool *decided) const;
    size_t size() const { return count_ + (hasZero_.load(std::memory_order_relaxed) ? 1 : 0); }
    // Appends every word of the set.
    void collect(std::vector<uintptr_t> &out) const;

  private:
    // A table's header; its mask + 1 slots follow it.
    struct Table {
        size_t mask;
        size_t shift;
    };
    static constexpr int kSizeClasses = 64;

    static size_t home(const Table *t, uintptr_t word) {
        // Objects lie 16 bytes apart at least: the low bits carry nothing.
        // Atomic: an unlocked reader may meet a table being made again.
        return (size_t)(((word >> 4) * 0x9E3779B97F4A7C15ull) >>
                        __atomic_load_n(&t->shift, __ATOMIC_RELAXED));
    }
    static uintptr_t *slots(const Table *t) {
        return reinterpret_cast<uintptr_t *>(const_cast<Table *>(t) + 1);
    }
    static size_t bytesOf(size_t capacity) { return sizeof(Table) + capacity * sizeof(uintptr_t); }
    static uintptr_t slot(const Table *t, size_t i) {
        return __atomic_load_n(&slots(t)[i], __ATOMIC_RELAXED);
    }
    static void setSlot(Table *t, size_t i, uintptr_t word) {
        __atomic_store_n(&slots(t)[i], word, __ATOMIC_RELAXED);
    }
    // The slot holding `word`, or the empty slot where it would go.
    static size_t probe(const Table *t, uintptr_t word);
    // A zeroed table of `capacity` slots, or null.
    Table *takeTable(size_t capacity);
    void retire(Table *t);
    bool resize(size_t capacity);
    void beginChange() {
        seq_.store(seq_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    void endChange() {
        seq_.store(seq_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    std::atomic<Table *> table_{nullptr};
    Table *spare_[kSizeClasses] = {};  // left tables by log2 of their capacity
    std::atomic<unsigned> seq_{0};     // odd while a change runs
    size_t count_ = 0;                 // words other than 0 in the table
    std::atomic<bool> hasZero_{false}; // the word 0 (nil) is kept aside
};

} // namespace znid
