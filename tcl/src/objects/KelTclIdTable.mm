// The slots of a thread's identity table.
#include "objects/KelTclIdTable.h"

#include <cstdlib>

#include <KelCore/ZNLog.h>

namespace {

constexpr size_t kMinCapacity = 64;

} // namespace

void KelTclIdTable::Slot::setValue(Tcl_Obj *value) {
    id own = object();
    if (!value) {
        word_ = (uintptr_t)own | kNoValue;
        return;
    }
    // Tcl allocates its values at least 8-byte aligned.
    uintptr_t address = (uintptr_t)value;
    ZNAssert((address & kLowBits) == 0 && (id)value->internalRep.twoPtrValue.ptr1 == own);
    word_ =
        address > kAddressMask ? address : address | kTagged | (tagOf(hashOf(own)) << kAddressBits);
}

KelTclIdTable::~KelTclIdTable() { free(slots_); }

bool KelTclIdTable::resize(size_t capacity) {
    auto *fresh = static_cast<Slot *>(calloc(capacity, sizeof(Slot)));
    if (!fresh)
        return false;
    Slot *old = slots_;
    size_t oldCapacity = slots_ ? mask_ + 1 : 0;
    slots_ = fresh;
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1)
        shift_--;
    for (size_t k = 0; k < oldCapacity; k++) {
        if (!old[k].word_)
            continue;
        size_t i = home(old[k].object());
        while (slots_[i].word_)
            i = (i + 1) & mask_;
        slots_[i] = old[k];
    }
    free(old);
    return true;
}

KelTclIdTable::Slot *KelTclIdTable::insert(id object, bool *isNew) {
    if (isNew)
        *isNew = false;
    if (!object)
        return nullptr;
    if (Slot *found = find(object))
        return found;
    // At most three quarters full.
    if (!slots_ || (count_ + 1) * 4 > (mask_ + 1) * 3)
        if (!resize(slots_ ? (mask_ + 1) * 2 : kMinCapacity) && (!slots_ || count_ + 1 > mask_))
            return nullptr;
    size_t i = home(object);
    while (slots_[i].word_)
        i = (i + 1) & mask_;
    slots_[i].word_ = (uintptr_t)object | kNoValue;
    count_++;
    if (isNew)
        *isNew = true;
    return &slots_[i];
}

bool KelTclIdTable::erase(id object) {
    Slot *slot = find(object);
    if (!slot)
        return false;
    erase(slot);
    return true;
}

void KelTclIdTable::erase(Slot *slot) {
    // Shift back the slots after the hole that would not be found past it.
    size_t hole = (size_t)(slot - slots_);
    for (size_t i = (hole + 1) & mask_; slots_[i].word_; i = (i + 1) & mask_) {
        size_t want = home(slots_[i].object());
        // Movable when its home is not in the run (hole, i].
        if (((i - want) & mask_) >= ((i - hole) & mask_)) {
            slots_[hole] = slots_[i];
            hole = i;
        }
    }
    slots_[hole].word_ = 0;
    count_--;
}

void KelTclIdTable::collect(std::vector<id> &out) const {
    for (size_t k = 0; slots_ && k <= mask_; k++)
        if (slots_[k].word_)
            out.push_back(slots_[k].object());
}
