// Objects a call hands back through its pointer arguments, held for the
// script while the place they were stored in still holds them: the pool
// or place of the send that made them goes at its end, and the script
// reads the place later.
#pragma once

#include <objc/objc.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct ZNFfiSig;

namespace znsend {

// What the places of one call's out arguments held before it.
class OutObjects {
  public:
    // Reads the places of the out arguments of `sig` laid out in `area`
    // (only where the memory can be read and is not the call's own
    // temporary memory).
    void before(const ZNFfiSig *sig, const char *area);
    // Holds each object the call stored in a place.
    void after();

  private:
    struct Place {
        id *at;
        id was;
    };
    // Most calls have one or two places.
    static constexpr size_t kInline = 4;
    Place inline_[kInline];
    std::vector<Place> more_;
    size_t count_ = 0;

    void add(Place place);
    const Place &at(size_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
};

} // namespace znsend

// Lets go of the calling thread's objects held for places in [start, start + size).
extern "C" void ZNSend_ForgetOutObjects(uintptr_t start, size_t size);
