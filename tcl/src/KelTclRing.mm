// The per-thread ring that keeps an object across Tcl's changes of a
// value's type (use as a command word, string and list operations), so that
// the unknown handler and the lookups can give the same Tcl_Obj its object
// again.  Entries are keyed by the Tcl_Obj, its string pointer and its text;
// each holds the reference to the canonical value that the value had.
#include "KelTclValuesPrivate.h"

#include <pthread.h>

#include <atomic>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kRingSize = 8;

// Object names fit the inline text; longer texts (string objects) use the heap.
constexpr size_t kInlineText = 64;

struct RingEntry {
    Tcl_Obj *value = nullptr;
    const char *bytes = nullptr;
    size_t length = 0;
    char inlineText[kInlineText];
    char *longText = nullptr; // malloc'd when the text outgrows inlineText
    Tcl_Obj *canonical = nullptr;

    void setText(const char *text, size_t n) {
        length = n;
        if (n <= kInlineText) {
            memcpy(inlineText, text, n);
        } else {
            longText = static_cast<char *>(realloc(longText, n));
            memcpy(longText, text, n);
        }
    }
    bool sameText(const char *text, size_t n) const {
        return n == length && memcmp(n <= kInlineText ? inlineText : longText, text, n) == 0;
    }
};

struct Ring {
    RingEntry entries[kRingSize];
    int next = 0;
};

// The first thread that uses the ring (the one running Tcl, as a rule)
// gets a plain static one; thread-local storage of a shared library is
// looked up on every access.
Ring mainRing;
std::atomic<pthread_t> mainThread{0};
thread_local Ring *otherRing = nullptr;

Ring &currentRing() {
    pthread_t self = pthread_self();
    pthread_t first = mainThread.load(std::memory_order_relaxed);
    // Claimed once, by one thread, even when several start at once.
    if (!first && mainThread.compare_exchange_strong(first, self)) first = self;
    if (pthread_equal(self, first)) return mainRing;
    if (!otherRing) otherRing = new Ring; // lives as long as its thread's Tcl values may
    return *otherRing;
}

void dropEntry(RingEntry &e) {
    Tcl_Obj *canonical = e.canonical;
    e.value = nullptr;
    e.bytes = nullptr;
    e.canonical = nullptr;
    if (canonical) Tcl_DecrRefCount(canonical);
}

} // namespace

extern "C" void KelTclRing_Put(Tcl_Obj *value, Tcl_Obj *canonical) {
    Ring &ring = currentRing();
    if (!value->bytes) {
        Tcl_DecrRefCount(canonical);
        return;
    }
    RingEntry *slot = nullptr;
    for (RingEntry &e : ring.entries)
        if (e.value == value) slot = &e;
    if (!slot) {
        slot = &ring.entries[ring.next];
        ring.next = (ring.next + 1) % kRingSize;
    }
    Tcl_Obj *old = slot->canonical;
    slot->value = value;
    slot->bytes = value->bytes;
    slot->setText(value->bytes, (size_t)value->length);
    slot->canonical = canonical;
    // Dropped last: freeing the old canonical value may run arbitrary code.
    if (old) Tcl_DecrRefCount(old);
}

extern "C" Tcl_Obj *KelTclRing_Reattach(Tcl_Obj *value) {
    Ring &ring = currentRing();
    for (RingEntry &e : ring.entries) {
        if (e.value != value) continue;
        if (e.bytes != value->bytes || !value->bytes || !e.sameText(value->bytes, (size_t)value->length)) {
            dropEntry(e);
            return nullptr;
        }
        Tcl_Obj *canonical = e.canonical;
        e.value = nullptr;
        e.bytes = nullptr;
        e.canonical = nullptr;
        // The entry's reference moves into the value.
        if (value->typePtr && value->typePtr->freeIntRepProc) value->typePtr->freeIntRepProc(value);
        value->typePtr = &KelTclObjectType;
        value->internalRep.twoPtrValue.ptr1 = nullptr;
        value->internalRep.twoPtrValue.ptr2 = canonical;
        return canonical;
    }
    return nullptr;
}

extern "C" void KelTclRing_Forget(Tcl_Obj *value) {
    Ring &ring = currentRing();
    for (RingEntry &e : ring.entries)
        if (e.value == value) dropEntry(e);
}

extern "C" void KelTclRing_Clear(void) {
    Ring &ring = currentRing();
    for (RingEntry &e : ring.entries) dropEntry(e);
}
