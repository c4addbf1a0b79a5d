// Keeps an object with its Tcl value across Tcl's changes of the value's
// type (use as a command word, string and list operations), so that the
// unknown handler and the lookups can give the same Tcl_Obj its object
// again, however many other values change type meanwhile.
//
// An entry holds a counted reference to the value itself, so that the
// Tcl_Obj cannot be freed and reused while the entry lives, and the
// reference to the canonical value that the value had.  The newest entries
// sit in a small ring of the thread (the common case: a command word found
// again by the unknown handler of the same command); an entry pushed out of
// the ring moves to the thread's table while the value is used elsewhere,
// and goes, with its object's reference, once only the entry holds the
// value.  A ring entry that alone holds its value goes at the second safe
// point after it was made (the first may still be inside the command that
// made it); the table is swept at Tcl's idle time and whenever it has
// doubled since the last sweep.
#include "objects/KelTclValuesPrivate.h"
#include "interp/KelTclThreads.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <KelCore/ZNHash.h>

namespace {

constexpr int kRingSize = 8;
constexpr size_t kFirstSweep = 64;

// Object names fit the inline text; longer texts (string objects) use the heap.
constexpr size_t kInlineText = 64;

struct RingEntry {
    Tcl_Obj *value = nullptr;
    const char *bytes = nullptr;
    size_t length = 0;
    char inlineText[kInlineText];
    char *longText = nullptr; // malloc'd when the text outgrows inlineText
    Tcl_Obj *canonical = nullptr;
    uint32_t epoch = 0; // the ring's safe-point count when the entry was made

    void setText(const char *text, size_t n) {
        length = n;
        if (n <= kInlineText) {
            memcpy(inlineText, text, n);
        } else {
            longText = static_cast<char *>(realloc(longText, n));
            memcpy(longText, text, n);
        }
    }
    const char *text() const { return length <= kInlineText ? inlineText : longText; }
};

// An entry that left the ring.
struct HeldEntry {
    Tcl_Obj *value;
    const char *bytes;
    std::string text;
    Tcl_Obj *canonical;
};

} // namespace

struct KelTclRing {
    RingEntry entries[kRingSize];
    int next = 0;
    uint32_t epoch = 0; // safe points passed
    bool live = false;  // an entry may hold a value: set when one is made
    ZNHashTable held;   // Tcl_Obj -> HeldEntry
    size_t sweepAt = kFirstSweep;
    KelTclRing() { ZNHash_Init(&held, ZNHASH_ONE_WORD_KEYS); }
    ~KelTclRing() {
        for (RingEntry &e : entries)
            free(e.longText);
        ZNHashSearch search;
        for (ZNHashEntry *e = ZNHash_FirstEntry(&held, &search); e; e = ZNHash_NextEntry(&search))
            delete static_cast<HeldEntry *>(ZNHash_GetValue(e));
        ZNHash_Delete(&held);
    }
};

namespace {

using Ring = KelTclRing;

// The ring of the calling thread, in the bridge's per-thread state.
Ring &currentRing() {
    KelTclThread *t = KelTcl_Thread();
    if (!t->ring)
        t->ring = new Ring;
    return *t->ring;
}

bool sameText(Tcl_Obj *value, const char *bytes, const char *text, size_t length) {
    return value->bytes && value->bytes == bytes && (size_t)value->length == length &&
           memcmp(text, bytes, length) == 0;
}

// The caller has the value in hand: the entry's reference goes without
// freeing it (a value only the entry held is the caller's, uncounted, as
// a new value would be).
void letGo(Tcl_Obj *value) { value->refCount--; }

// The references of entries no longer wanted, dropped once the tables are
// consistent again: freeing a canonical value may run arbitrary code.
struct Dropped {
    std::vector<std::pair<Tcl_Obj *, Tcl_Obj *>> pairs;
    void add(Tcl_Obj *value, Tcl_Obj *canonical) { pairs.emplace_back(value, canonical); }
    ~Dropped() {
        for (auto &p : pairs) {
            Tcl_DecrRefCount(p.first);
            Tcl_DecrRefCount(p.second);
        }
    }
};

void sweep(Ring &ring, Dropped &dropped) {
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(&ring.held, &search); e;
         e = ZNHash_NextEntry(&search)) {
        HeldEntry *h = static_cast<HeldEntry *>(ZNHash_GetValue(e));
        if (h->value->refCount > 1)
            continue;
        ZNHash_DeleteEntry(e);
        dropped.add(h->value, h->canonical);
        delete h;
    }
    size_t live = ZNHash_Count(&ring.held);
    ring.sweepAt = live * 2 > kFirstSweep ? live * 2 : kFirstSweep;
}

// A ring entry pushed out: it moves to the table while others hold its value.
void retire(Ring &ring, RingEntry &e, Dropped &dropped) {
    Tcl_Obj *value = e.value, *canonical = e.canonical;
    if (!value)
        return;
    const char *bytes = e.bytes;
    bool same = sameText(value, bytes, e.text(), e.length);
    e.value = nullptr;
    e.bytes = nullptr;
    e.canonical = nullptr;
    if (value->refCount <= 1 || !same) {
        dropped.add(value, canonical);
        return;
    }
    int isNew = 0;
    ZNHashEntry *slot = ZNHash_CreateEntry(&ring.held, value, &isNew);
    if (!isNew) {
        HeldEntry *old = static_cast<HeldEntry *>(ZNHash_GetValue(slot));
        dropped.add(old->value, old->canonical);
        delete old;
    }
    ZNHash_SetValue(slot, new HeldEntry{value, bytes, std::string(e.text(), e.length), canonical});
    if (ZNHash_Count(&ring.held) >= ring.sweepAt)
        sweep(ring, dropped);
}

// Puts the value back into the object type with the entry's canonical value.
Tcl_Obj *reattach(Tcl_Obj *value, Tcl_Obj *canonical) {
    if (value->typePtr && value->typePtr->freeIntRepProc)
        value->typePtr->freeIntRepProc(value);
    value->typePtr = &KelTclObjectType;
    value->internalRep.twoPtrValue.ptr1 = nullptr;
    value->internalRep.twoPtrValue.ptr2 = canonical;
    return canonical;
}

} // namespace

extern "C" void KelTclRing_Put(Tcl_Obj *value, Tcl_Obj *canonical) {
    if (!value->bytes) {
        Tcl_DecrRefCount(canonical);
        return;
    }
    Ring &ring = currentRing();
    Dropped dropped;
    RingEntry *slot = nullptr;
    for (RingEntry &e : ring.entries)
        if (e.value == value)
            slot = &e;
    if (slot) {
        dropped.add(slot->value, slot->canonical);
    } else {
        slot = &ring.entries[ring.next];
        ring.next = (ring.next + 1) % kRingSize;
        retire(ring, *slot, dropped);
    }
    if (ZNHash_Count(&ring.held)) {
        if (ZNHashEntry *e = ZNHash_FindEntry(&ring.held, value)) {
            HeldEntry *h = static_cast<HeldEntry *>(ZNHash_GetValue(e));
            ZNHash_DeleteEntry(e);
            dropped.add(h->value, h->canonical);
            delete h;
        }
    }
    Tcl_IncrRefCount(value);
    slot->value = value;
    slot->bytes = value->bytes;
    slot->setText(value->bytes, (size_t)value->length);
    slot->canonical = canonical;
    slot->epoch = ring.epoch;
    ring.live = true;
}

void KelTclRing_SafePoint(KelTclThread *t, bool all) {
    Ring *ring = t->ring;
    if (!ring)
        return;
    bool sweepHeld = all && ZNHash_Count(&ring->held);
    // A ring that held no value since the last safe point has nothing to
    // drop; its epoch stays, which keeps a new entry for two safe points.
    if (!ring->live && !sweepHeld)
        return;
    Dropped dropped;
    bool kept = false;
    for (RingEntry &e : ring->entries) {
        if (!e.value)
            continue;
        if (e.value->refCount > 1 || e.epoch == ring->epoch) {
            kept = true;
            continue;
        }
        dropped.add(e.value, e.canonical);
        e.value = nullptr;
        e.bytes = nullptr;
        e.canonical = nullptr;
    }
    ring->epoch++;
    // Set before the drops run code that may make entries again.
    ring->live = kept;
    if (sweepHeld)
        sweep(*ring, dropped);
}

extern "C" Tcl_Obj *KelTclRing_Reattach(Tcl_Obj *value) {
    Ring &ring = currentRing();
    for (RingEntry &e : ring.entries) {
        if (e.value != value)
            continue;
        Tcl_Obj *canonical = e.canonical;
        bool same = sameText(value, e.bytes, e.text(), e.length);
        e.value = nullptr;
        e.bytes = nullptr;
        e.canonical = nullptr;
        letGo(value);
        if (!same) {
            Tcl_DecrRefCount(canonical);
            return nullptr;
        }
        // The entry's reference moves into the value.
        return reattach(value, canonical);
    }
    if (!ZNHash_Count(&ring.held))
        return nullptr;
    ZNHashEntry *found = ZNHash_FindEntry(&ring.held, value);
    if (!found)
        return nullptr;
    HeldEntry *h = static_cast<HeldEntry *>(ZNHash_GetValue(found));
    ZNHash_DeleteEntry(found);
    Tcl_Obj *canonical = h->canonical;
    bool same = sameText(value, h->bytes, h->text.data(), h->text.size());
    delete h;
    letGo(value);
    if (!same) {
        Tcl_DecrRefCount(canonical);
        return nullptr;
    }
    return reattach(value, canonical);
}

extern "C" Tcl_Obj *KelTclRing_Peek(Tcl_Obj *value) {
    return KelTclRing_PeekIn(KelTcl_FindThread(), value);
}

Tcl_Obj *KelTclRing_PeekIn(KelTclThread *t, Tcl_Obj *value) {
    Ring *ring = t ? t->ring : nullptr;
    if (!ring)
        return nullptr;
    for (RingEntry &e : ring->entries)
        if (e.value == value)
            return sameText(value, e.bytes, e.text(), e.length) ? e.canonical : nullptr;
    if (!ZNHash_Count(&ring->held))
        return nullptr;
    ZNHashEntry *found = ZNHash_FindEntry(&ring->held, value);
    if (!found)
        return nullptr;
    HeldEntry *h = static_cast<HeldEntry *>(ZNHash_GetValue(found));
    return sameText(value, h->bytes, h->text.data(), h->text.size()) ? h->canonical : nullptr;
}

extern "C" void KelTclRing_Clear(void) {
    Ring &ring = currentRing();
    Dropped dropped;
    for (RingEntry &e : ring.entries) {
        if (!e.value)
            continue;
        dropped.add(e.value, e.canonical);
        e.value = nullptr;
        e.bytes = nullptr;
        e.canonical = nullptr;
    }
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(&ring.held, &search); e;
         e = ZNHash_NextEntry(&search)) {
        HeldEntry *h = static_cast<HeldEntry *>(ZNHash_GetValue(e));
        ZNHash_DeleteEntry(e);
        dropped.add(h->value, h->canonical);
        delete h;
    }
}

// The memory alone: the values' references were dropped by KelTclRing_Clear
// while the thread could still make Tcl calls.
void KelTclRing_Free(KelTclRing *ring) { delete ring; }
