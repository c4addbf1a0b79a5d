// The maps of the identity registry from ids to Python objects, not locked
// (the registry's lock guards them):
//
// KelPyWrapperTable holds the wrappers, every live one: chained buckets
// whose links are the wrappers' own idNext words, keyed by their idWord, so
// an entry costs a bucket pointer (8 to 16 bytes a wrapper, the table
// doubling when it holds as many wrappers as buckets) and entering one
// never allocates, nor fails once the table has buckets.
//
// KelPyIdMap holds the few other values (Python objects bound to an id):
// open addressing with linear probing, 16 bytes a slot, deletion by moving
// the entries after a freed slot back, so that a table whose entries come
// and go keeps no tombstones.  nil has a slot of its own.
#pragma once

#include "interp/KelPyPrivate.h"

#include <cstdint>
#include <cstdlib>

class KelPyWrapperTable {
  public:
    KelPyWrapperTable() = default;
    KelPyWrapperTable(const KelPyWrapperTable &) = delete;
    KelPyWrapperTable &operator=(const KelPyWrapperTable &) = delete;

    // The wrapper whose idWord is `key`, or null.
    PyObject *find(const void *key) const {
        if (!count_)
            return nullptr;
        for (PyObject *w = buckets_[home(key)]; w; w = record(w)->idNext)
            if (keyOf(w) == key)
                return w;
        return nullptr;
    }

    // Enters `wrapper` under its idWord, which no other entry has; false
    // when the table has no buckets and cannot have them.
    bool insert(PyObject *wrapper) {
        if (count_ >= capacity_ && !resize(capacity_ ? capacity_ * 2 : 64) && !capacity_)
            return false;
        PyObject *&head = buckets_[home(keyOf(wrapper))];
        record(wrapper)->idNext = head;
        head = wrapper;
        count_++;
        return true;
    }

    // Removes the entry of `key`; the wrapper removed, or null when none.
    PyObject *erase(const void *key) {
        if (!count_)
            return nullptr;
        for (PyObject **link = &buckets_[home(key)]; *link; link = &record(*link)->idNext) {
            PyObject *w = *link;
            if (keyOf(w) != key)
                continue;
            *link = record(w)->idNext;
            record(w)->idNext = nullptr;
            count_--;
            // A table left mostly empty gives its memory back.
            if (capacity_ > 1024 && count_ * 8 < capacity_)
                resize(capacity_ / 2);
            return w;
        }
        return nullptr;
    }

    size_t size() const { return count_; }

  private:
    static KelPyObjectRecord *record(PyObject *w) {
        return reinterpret_cast<KelPyObjectRecord *>(w);
    }

    static const void *keyOf(PyObject *w) {
        return reinterpret_cast<const void *>(
            __atomic_load_n(&record(w)->idWord, __ATOMIC_RELAXED));
    }

    size_t home(const void *key) const {
        uint64_t h = (uint64_t)(uintptr_t)key * 0x9E3779B97F4A7C15ull;
        return (size_t)(h >> 32) & (capacity_ - 1);
    }

    bool resize(size_t buckets) {
        auto *fresh = static_cast<PyObject **>(calloc(buckets, sizeof(PyObject *)));
        if (!fresh)
            return false;
        PyObject **old = buckets_;
        size_t oldCapacity = capacity_;
        buckets_ = fresh;
        capacity_ = buckets;
        for (size_t k = 0; k < oldCapacity; k++) {
            for (PyObject *w = old[k]; w;) {
                PyObject *next = record(w)->idNext;
                PyObject *&head = buckets_[home(keyOf(w))];
                record(w)->idNext = head;
                head = w;
                w = next;
            }
        }
        free(old);
        return true;
    }

    PyObject **buckets_ = nullptr;
    size_t capacity_ = 0; // a power of two, or 0
    size_t count_ = 0;
};

class KelPyIdMap {
  public:
    KelPyIdMap() = default;
    KelPyIdMap(const KelPyIdMap &) = delete;
    KelPyIdMap &operator=(const KelPyIdMap &) = delete;

    // The value of `key`, or null.
    PyObject *find(const void *key) const {
        if (!key)
            return hasNil_ ? nil_ : nullptr;
        if (!count_)
            return nullptr;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            const Slot &s = slots_[i];
            if (s.key == key)
                return s.value;
            if (!s.key)
                return nullptr;
        }
    }

    // The value's place for `key`, entered with a null value when missing
    // (*isNew then true); valid until the map next changes.  Null when
    // memory cannot be had.
    PyObject **insert(const void *key, bool *isNew) {
        *isNew = false;
        if (!key) {
            if (!hasNil_) {
                hasNil_ = true;
                nil_ = nullptr;
                *isNew = true;
            }
            return &nil_;
        }
        if ((count_ + 1) * 10 > capacity() * 7 && !resize(capacity() ? capacity() * 2 : 64))
            return nullptr;
        size_t i = home(key);
        for (; slots_[i].key; i = (i + 1) & mask_)
            if (slots_[i].key == key)
                return &slots_[i].value;
        slots_[i].key = key;
        slots_[i].value = nullptr;
        count_++;
        *isNew = true;
        return &slots_[i].value;
    }

    // Removes `key`; false when it has no entry.
    bool erase(const void *key) {
        if (!key) {
            bool had = hasNil_;
            hasNil_ = false;
            nil_ = nullptr;
            return had;
        }
        if (!count_)
            return false;
        size_t i = home(key);
        for (; slots_[i].key != key; i = (i + 1) & mask_)
            if (!slots_[i].key)
                return false;
        // Moves back each later entry of the run that may sit in the gap.
        for (size_t j = (i + 1) & mask_; slots_[j].key; j = (j + 1) & mask_) {
            size_t h = home(slots_[j].key);
            bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (!between) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i].key = nullptr;
        slots_[i].value = nullptr;
        count_--;
        // A table left mostly empty gives its memory back.
        if (capacity() > 1024 && count_ * 8 < capacity())
            resize(capacity() / 2);
        return true;
    }

  private:
    struct Slot {
        const void *key;
        PyObject *value;
    };

    size_t capacity() const { return slots_ ? mask_ + 1 : 0; }

    size_t home(const void *key) const {
        uint64_t h = (uint64_t)(uintptr_t)key * 0x9E3779B97F4A7C15ull;
        return (size_t)(h >> 32) & mask_;
    }

    bool resize(size_t slots) {
        auto *fresh = static_cast<Slot *>(calloc(slots, sizeof(Slot)));
        if (!fresh)
            return false;
        Slot *old = slots_;
        size_t oldCapacity = capacity();
        slots_ = fresh;
        mask_ = slots - 1;
        for (size_t k = 0; k < oldCapacity; k++) {
            if (!old[k].key)
                continue;
            size_t i = home(old[k].key);
            while (slots_[i].key)
                i = (i + 1) & mask_;
            slots_[i] = old[k];
        }
        free(old);
        return true;
    }

    Slot *slots_ = nullptr;
    size_t mask_ = 0;
    size_t count_ = 0;
    bool hasNil_ = false;
    PyObject *nil_ = nullptr;
};
