// What the rest of the core needs of the send engine and incoming calls:
// their start-up steps, and the script call of the method dispatch.
#pragma once

#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNThread.h>

#include <objc/runtime.h>

ZN_BEGIN_DECLS

/* Built after the options have been read. */
void ZNInit_SendEngine(void);
void ZNInit_IncomingCalls(void);

ZN_END_DECLS

// The argument count of an incoming call of `method` (self and _cmd
// included), as its call plan has it; 0 when its types cannot be read.
int ZNMethod_PlannedArgCount(Method method);
// ZNMethod_CallScript with the calling thread's record at hand.
void *ZNMethod_CallScriptIn(ZNThreadState *thread, void *name, void *body, ZNDStr *err,
                            ZNLang *lang, ZNScriptCallFunc call, id *outExceptionName, int count,
                            void **valueSlots, void **resultSlot, id receiver, Method method,
                            void *frame);

// Asks a bridge's direct step, where it has one: >= 0 when the bridge ran
// the method itself (the send's return code; no exception is left), or -1
// when the core sends, with what the step found, if anything, in *found.
inline int ZNSend_AskDirect(const ZNSendSteps &steps, ZNSendStage *stage, ZNDirectMethod *found,
                            ZNDStr *err, id *outException) {
    found->found = 0;
    int rc = steps.direct(stage, found, err);
    if (rc >= 0 && outException)
        *outException = nil;
    return rc;
}
