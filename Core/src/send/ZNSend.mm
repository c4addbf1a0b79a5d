// Start-up steps of the send engine and of incoming calls.

#include <KelCore/ZNLog.h>

#include <ffi.h>
#include "send/ZNSendPrivate.h"

extern "C" void ZNInit_SendEngine(void) {}

// Script methods need executable closures; without them no script method
// can be called, which is worth a word at start-up rather than at the
// first definition.
extern "C" void ZNInit_IncomingCalls(void) {
    static bool done = false;
    if (done)
        return;
    done = true;
    void *code = nullptr;
    void *closure = ffi_closure_alloc(sizeof(ffi_closure), &code);
    if (!closure)
        ZNWarning("libffi cannot allocate closures: script methods cannot be called");
    else
        ffi_closure_free(closure);
}
