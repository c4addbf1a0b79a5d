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

// What an incoming call of `method` needs of its types, worked out once
// per type text and kept for the process; null when its types cannot be
// read.
struct ZNCallPlan;
const ZNCallPlan *ZNMethod_CallPlan(Method method);
// The argument count of such a call (self and _cmd included); 0 without a plan.
int ZNCallPlan_ArgCount(const ZNCallPlan *plan);
// ZNMethod_CallScript with the calling thread's record at hand, and the
// method's plan when the caller has it already (null: found here).
void *ZNMethod_CallScriptIn(ZNThreadState *thread, void *name, void *body, ZNDStr *err,
                            ZNLang *lang, ZNScriptCallFunc call, id *outExceptionName, int count,
                            void **valueSlots, void **resultSlot, id receiver, Method method,
                            void *frame, const ZNCallPlan *plan);

// ZNMethod_Dispatch of a call that came through the closure `entered`
// (its record is the one the call reaches while the method's
// implementation is that closure's).
void *ZNMethod_DispatchEntered(ZNLang *lang, id receiver, Class definingClass, SEL selector,
                               void *frame, const void *entered);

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
