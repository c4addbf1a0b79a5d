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
    std::vector<Place> places_;
};

} // namespace znsend

// Lets go of the calling thread's objects held for places in [start, start + size).
extern "C" void ZNSend_ForgetOutObjects(uintptr_t start, size_t size);
