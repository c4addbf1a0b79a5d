// Objects a call hands back through its pointer arguments (see
// ZNOutObjects.h).  Each thread keeps a table, place -> object, with one
// retain per object: a later call that stores into the place replaces the
// entry, and freeing the C data that holds the place ends it.

#import <Foundation/Foundation.h>

#include "send/ZNOutObjects.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/Bridge/ZNThread.h>

#include "send/ZNFfi.h"
#include "send/ZNSendCachePrivate.h"

#include <stdint.h>
#include <string.h>

#include <map>

namespace {

using HeldObjects = std::map<uintptr_t, id>;

HeldObjects *heldObjects(bool make) {
    void **word = znsend::outHoldsWord(make);
    if (!word)
        return nullptr;
    if (!*word && make)
        *word = new HeldObjects;
    return static_cast<HeldObjects *>(*word);
}

// Whether `block` is the call's own temporary memory (a pointee a
// converter made for the call): a block of the thread's innermost arena.
bool isCallsOwnBlock(const void *block) {
    ZNThreadState *record = ZNThread_Find();
    ZNArena *arena = record ? record->arenas : nullptr;
    if (!arena)
        return false;
    for (int32_t i = 0; i < arena->count; i++)
        if (arena->blocks[i] == block)
            return true;
    return false;
}

// Objects to let go of once the table is left: releases may run script
// code, which may send again.  A send replaces one or two.
class GoneObjects {
  public:
    void add(id object) {
        if (count_ < kInline)
            inline_[count_] = object;
        else
            more_.push_back(object);
        count_++;
    }
    ~GoneObjects() {
        for (size_t i = 0; i < count_; i++)
            letGo(i < kInline ? inline_[i] : more_[i - kInline]);
    }

  private:
    static constexpr size_t kInline = 4;
    id inline_[kInline];
    std::vector<id> more_;
    size_t count_ = 0;

    static void letGo(id object) {
        if (id raised = ZNGuard([object] { [object release]; }))
            ZNWarning("Exception while an object held for a pointer argument was released: %s",
                      ZNId_Name(raised));
    }
};

} // namespace

void znsend::OutObjects::add(Place place) {
    if (count_ < kInline)
        inline_[count_] = place;
    else
        more_.push_back(place);
    count_++;
}

void znsend::OutObjects::before(const ZNFfiSig *sig, const char *area) {
    for (const ZNFfiOutObjects &out : sig->outObjects) {
        char *target = nullptr;
        memcpy(&target, area + sig->argOffsets[(size_t)out.arg], sizeof target);
        if (!target || (uintptr_t)target % alignof(id) || isCallsOwnBlock(target))
            continue;
        // The address is the script's word: C data is read as it is, any
        // other memory only through a read that cannot take a signal.
        if (!ZNCData_HoldsRange(target, (size_t)out.extent) &&
            ZNAddr_CheckReadable(target, (size_t)out.extent))
            continue;
        for (long offset : out.offsets) {
            id was = nil;
            memcpy(&was, target + offset, sizeof was);
            add(Place{reinterpret_cast<id *>(target + offset), was});
        }
    }
}

void znsend::OutObjects::after() {
    if (!count_)
        return;
    HeldObjects *held = heldObjects(true);
    GoneObjects gone;
    for (size_t i = 0; i < count_; i++) {
        const Place &place = at(i);
        // Read before the call: the call wrote there, if anything.
        id now = *place.at;
        auto key = (uintptr_t)place.at;
        auto found = held->lower_bound(key);
        bool holding = found != held->end() && found->first == key;
        if (holding && found->second == now)
            continue;
        // What the place held before is the script's own; a class needs no retain.
        bool keep = now && now != place.was && !ZNId_Check(now) && !ZNId_IsClass(now);
        if (keep)
            [now retain];
        if (holding) {
            // Replaced, by this call or by the script.
            gone.add(found->second);
            if (keep)
                found->second = now;
            else
                held->erase(found);
        } else if (keep) {
            held->emplace_hint(found, key, now);
        }
    }
    count_ = 0;
    more_.clear();
}

void znsend::freeOutHolds(void *holds) {
    auto *held = static_cast<HeldObjects *>(holds);
    if (!held)
        return;
    GoneObjects gone;
    for (auto &entry : *held)
        gone.add(entry.second);
    delete held;
}

extern "C" void ZNSend_ForgetOutObjects(uintptr_t start, size_t size) {
    HeldObjects *held = heldObjects(false);
    if (!held || held->empty())
        return;
    uintptr_t from = start;
    auto first = held->lower_bound(from);
    auto last = held->lower_bound(from + size);
    if (first == last)
        return;
    GoneObjects gone;
    for (auto it = first; it != last; ++it)
        gone.add(it->second);
    held->erase(first, last);
}
