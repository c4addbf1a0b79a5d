// The test language's script-method dispatch and method slots.

#import <Foundation/Foundation.h>

#include "TestLangDispatch.h"

#include <KelCore/ZNBridge.h>

#include <atomic>
#include <vector>

namespace {

struct Body {
    TLBody run;
    int uses = 0;
};

std::atomic<long> liveBodies{0};

void *retainBody(void *handle) {
    static_cast<Body *>(handle)->uses++;
    return handle;
}

void releaseBody(void *handle) {
    Body *body = static_cast<Body *>(handle);
    if (--body->uses <= 0) {
        delete body;
        liveBodies--;
    }
}

int invokeBody(void *, void *wordB, ZNDStr *err, int count, void **valueSlots, void **resultSlot) {
    Body *body = static_cast<Body *>(wordB);
    std::vector<TLValue *> args(count);
    for (int i = 0; i < count; i++)
        args[i] = *static_cast<TLValue **>(valueSlots[i]);
    TLValue *result = nullptr;
    std::string error;
    if (body->run(args.data(), count, &result, &error)) {
        TL::Free(result);
        ZNDStr_Append(err, error.c_str(), -1);
        return 1;
    }
    *resultSlot = result;
    return 0;
}

// The values the call's cells and result still hold go with the call.
void releaseCall(ZNIncomingCall *call, int) {
    for (int i = 0; call->values && i < call->count; i++)
        TL::Free(static_cast<TLValue *>(call->values[i]));
    TL::Free(static_cast<TLValue *>(call->result));
}

const ZNDispatchTable dispatchTable = {ZNDISPATCH_HEADER, nullptr, nullptr,
                                       invokeBody,        nullptr, releaseCall};

} // namespace

void TestLang_InitMethodSupport(void) {
    ZNLang *lang = TestLang_Table();
    if (ZNLang_Dispatch(lang) == &dispatchTable)
        return;
    ZNLang_SetDispatch(lang, &dispatchTable);
    lang->retainMethod = retainBody;
    lang->releaseMethod = releaseBody;
}

void *TestLang_NewBody(TLBody body) {
    liveBodies++;
    return new Body{std::move(body)};
}

long TestLang_LiveBodies(void) { return liveBodies.load(); }
