// Calls made without libffi where the x86-64 System V convention lets
// them (ZNFfiDirect.cc): the registers a prepared entry's arguments take,
// and the call itself.
#pragma once

#include "send/ZNFfi.h"

// Fills `direct` and `directArgs` of a prepared entry.
void ZNFfi_PrepareDirect(ZNFfiSig *sig);

// Calls `fn` with the arguments at `args` and leaves the result in
// `result` as ffi_call would (integers widened to a register); only for an
// entry whose `direct` is set.
void ZNFfi_CallDirect(const ZNFfiSig *sig, void (*fn)(void), void *result, void **args);
