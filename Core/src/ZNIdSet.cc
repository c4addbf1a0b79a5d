// The registry's compact set of object words.
#include "ZNIdSet.h"

#include <stdlib.h>

namespace znid {

namespace {
constexpr size_t kMinCapacity = 64;
constexpr size_t kShrinkAbove = 4096;
} // namespace

IdSet::~IdSet() { free(slots_); }

size_t IdSet::probe(uintptr_t word) const {
    size_t i = home(word);
    while (slots_[i] && slots_[i] != word)
        i = (i + 1) & mask_;
    return i;
}

bool IdSet::resize(size_t capacity) {
    uintptr_t *old = slots_;
    size_t oldCapacity = slots_ ? mask_ + 1 : 0;
    uintptr_t *fresh = static_cast<uintptr_t *>(calloc(capacity, sizeof(uintptr_t)));
    if (!fresh)
        return false;
    slots_ = fresh;
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1)
        shift_--;
    for (size_t i = 0; i < oldCapacity; i++)
        if (old[i])
            slots_[probe(old[i])] = old[i];
    free(old);
    return true;
}

bool IdSet::insert(uintptr_t word) {
    if (!word) {
        bool added = !hasZero_;
        hasZero_ = true;
        return added;
    }
    // At most three quarters full; without memory to grow, until one slot is left.
    if (!slots_ || (count_ + 1) * 4 > (mask_ + 1) * 3)
        if (!resize(slots_ ? (mask_ + 1) * 2 : kMinCapacity) && (!slots_ || count_ + 2 > mask_ + 1))
            return false;
    size_t i = probe(word);
    if (slots_[i])
        return false;
    slots_[i] = word;
    count_++;
    return true;
}

bool IdSet::contains(uintptr_t word) const {
    if (!word)
        return hasZero_;
    return slots_ && slots_[probe(word)] == word;
}

bool IdSet::erase(uintptr_t word) {
    if (!word) {
        bool had = hasZero_;
        hasZero_ = false;
        return had;
    }
    if (!slots_)
        return false;
    size_t hole = probe(word);
    if (!slots_[hole])
        return false;
    // Move back every later word of the run whose home does not lie
    // (cyclically) after the hole.
    for (size_t j = (hole + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
        size_t h = home(slots_[j]);
        bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
        if (!stays) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = 0;
    count_--;
    // A burst of objects gone: give the memory back once a sixteenth full
    // (well apart from growing, so that objects made and freed in turns do
    // not resize the set each time).
    if (mask_ + 1 > kShrinkAbove && count_ * 16 < mask_ + 1)
        resize((mask_ + 1) / 4);
    return true;
}

void IdSet::collect(std::vector<uintptr_t> &out) const {
    out.reserve(out.size() + size());
    if (hasZero_)
        out.push_back(0);
    for (size_t i = 0; slots_ && i <= mask_; i++)
        if (slots_[i])
            out.push_back(slots_[i]);
}

} // namespace znid
