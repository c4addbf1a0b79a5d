// The object table's slots (KelPerlIdTable.h).
#include "interp/KelPerlPerl.h"

#include <cstdlib>

namespace {
constexpr size_t kFirstSlots = 64;
} // namespace

void KelPerlIdTable::place(uintptr_t slot, uint64_t hash) {
    size_t i = indexOf(hash);
    while (slots_[i])
        i = (i + 1) & mask_;
    slots_[i] = slot;
}

bool KelPerlIdTable::resize(size_t slots) {
    auto *fresh = static_cast<uintptr_t *>(calloc(slots, sizeof(uintptr_t)));
    if (!fresh)
        return false;
    uintptr_t *old = slots_;
    size_t oldSlots = old ? mask_ + 1 : 0;
    slots_ = fresh;
    mask_ = slots - 1;
    shift_ = 64;
    for (size_t n = slots; n > 1; n >>= 1)
        shift_--;
    // Tags that hold the new index's bits place their entries unread.
    bool tagged = tagMask_ && shift_ >= kTagShift;
    for (size_t i = 0; i < oldSlots; i++)
        if (old[i] && tagged) {
            place(old[i], static_cast<uint64_t>(old[i] & tagMask_));
        } else if (old[i]) {
            SV *integer = integerOf(old[i]);
            uint64_t hash = hashOf(reinterpret_cast<void *>(SvIVX(integer)));
            place(reinterpret_cast<uintptr_t>(integer) | tagOf(hash) | (old[i] & kRetains), hash);
        }
    free(old);
    return true;
}

bool KelPerlIdTable::insert(SV *integer, bool retains) {
    // Grown at half full: a probe is a read of the integer when the tags
    // match, and a deletion reads every entry it moves past.
    if (!slots_ || (count_ + 1) * 2 > mask_ + 1)
        if (!resize(slots_ ? (mask_ + 1) * 2 : kFirstSlots))
            return false;
    auto raw = reinterpret_cast<uintptr_t>(integer);
    if (raw & tagMask_) {
        // An address that uses the top bits: no tags from now on.
        for (size_t i = 0; i <= mask_; i++)
            slots_[i] &= ~tagMask_;
        tagMask_ = 0;
    }
    uint64_t hash = hashOf(reinterpret_cast<void *>(SvIVX(integer)));
    place(raw | tagOf(hash) | (retains ? kRetains : 0), hash);
    count_++;
    return true;
}

SV *KelPerlIdTable::remove(const void *address) {
    size_t at = 0;
    SV *found = find(address, &at);
    if (found)
        removeAt(at);
    return found;
}

void KelPerlIdTable::removeAt(size_t at) {
    // Later entries of the run move back into the gap when their home is
    // not between the gap and them.
    size_t gap = at;
    for (size_t j = (at + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
        size_t home = homeOf(slots_[j]);
        bool stays = gap <= j ? (gap < home && home <= j) : (gap < home || home <= j);
        if (stays)
            continue;
        slots_[gap] = slots_[j];
        gap = j;
    }
    slots_[gap] = 0;
    count_--;
}

void KelPerlIdTable::clear() {
    free(slots_);
    slots_ = nullptr;
    mask_ = 0;
    count_ = 0;
    shift_ = 63;
}
