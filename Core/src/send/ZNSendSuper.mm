// Super and ex sends: their target from a frame or checked against the
// receiver, with the failure texts of each wording, and the send itself.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNSendSuper.h>

#include "send/ZNSendPrivate.h"

namespace {

unsigned wordsOf(unsigned how) { return how & ZNSUPER_WORDS_MASK; }

int frameFault(int fault, int ex, unsigned how, ZNDStr *err) {
    const char *what = ex ? "ex" : "super";
    unsigned words = wordsOf(how);
    if (fault == ZNSUPER_NO_FRAME) {
        if (words == ZNSUPER_WORDS_ENTRY)
            ZNDStr_Append(err, "invoked outside method", -1);
        else
            ZNDStr_Appendf(err, "cannot call %s outside method", what);
    } else if (words == ZNSUPER_WORDS_ENTRY) {
        ZNDStr_Append(err, ex ? "no class" : "no superclass", -1);
    } else if (words == ZNSUPER_WORDS_CLASS) {
        ZNDStr_Append(err, "target class is Nil", -1);
    } else {
        ZNDStr_Appendf(err, "%s class is Nil", what);
    }
    return fault;
}

} // namespace

extern "C" int ZNSend_FrameTarget(int ex, unsigned how, id *outReceiver, Class *outCls,
                                  int *outIndex, ZNDStr *err) {
    id receiver = nil;
    Class cls = Nil;
    int depth = 0;
    if (!ZNThread_MethodFrame(ZNThread_Find(), &receiver, &cls, &depth))
        return frameFault(ZNSUPER_NO_FRAME, ex, how, err);
    // A super send starts at the newest definition of the superclass: the
    // frame's depth counts the lists of its own class.
    Class target = ex ? cls : (cls ? class_getSuperclass(cls) : Nil);
    if (!target)
        return frameFault(ZNSUPER_NIL_CLASS, ex, how, err);
    *outReceiver = receiver;
    *outCls = target;
    *outIndex = ex ? depth + 1 : 0;
    return 0;
}

extern "C" int ZNSend_CheckSuperTarget(id receiver, Class *cls, unsigned how, ZNDStr *err) {
    if (!receiver)
        return 0;
    Class start = *cls;
    if ((how & ZNSUPER_META_START) && ZNId_IsClass(receiver) && !class_isMetaClass(start))
        start = object_getClass(reinterpret_cast<id>(start));
    *cls = start;
    if (ZNId_IsKindOf(receiver, start))
        return 0;
    bool meta = class_isMetaClass(start);
    switch (wordsOf(how)) {
    case ZNSUPER_WORDS_ENTRY:
        ZNDStr_Appendf(err, "receiver is not a kind of %sclass %s", meta ? "meta" : "",
                       class_getName(start));
        break;
    case ZNSUPER_WORDS_CLASS:
        ZNDStr_Appendf(err, "%s is not kind of %s%s", object_getClassName(receiver),
                       meta ? "#" : "", class_getName(start));
        break;
    default:
        ZNDStr_Appendf(err, "%s is not kind of %s%s", ZNId_Name(receiver), meta ? "#" : "",
                       ZNClass_ShownName(start));
        break;
    }
    return ZNSUPER_NOT_KIND;
}

extern "C" int ZNSend_CallFound(ZNDStr *err, ZNLang *lang, id receiver, Class cls, int index,
                                ZNMethodDesc *desc, ZNMethodRecord *record, int depth, int count,
                                void **values, void *outResult, id *outException,
                                unsigned long argFlags, unsigned long resultFlags) {
    // The depth is a one-shot request of this thread's next dispatch.
    ZNThreadState *thread = index && record ? ZNThread_State() : nullptr;
    if (thread)
        ZNThread_SetSuperDepth(thread, depth);
    ZNSuperTarget super;
    super.self = receiver;
    super.super_class = cls;
    int failed = ZNSend_Call(err, lang, index ? ZNSEND_EX : ZNSEND_SUPER, &super, desc, count,
                             values, outResult, outException, argFlags, resultFlags);
    if (thread)
        ZNThread_SetSuperDepth(thread, 0);
    return failed;
}

namespace {

// The super or ex send of ZNSend_CallSuper and ZNSend_CallSuperStaged, its
// words in the stage.
int superStaged(ZNDStr *err, ZNSendStage *stage, ZNSendPool *pool, id *outException,
                unsigned long argFlags, unsigned long resultFlags) {
    // A failed look-up ends a pool that never began.
    *pool = ZNSendPool{};
    ZNLang *lang = stage->lang;
    id receiver = stage->receiver;
    Class cls = stage->cls;
    int index = stage->index;
    const ZNSendSteps steps = lang ? lang->sendSteps : ZNSendSteps{};
    ZNMethodDesc buffer;
    ZNMethodDesc *desc = nullptr;
    Class found = cls;
    int depth = index;
    ZNMethodRecord *record = nullptr;
    if (steps.direct) {
        ZNDirectMethod direct;
        if (int rc = ZNSend_AskDirect(steps, stage, &direct, err, outException); rc >= 0)
            return rc;
        if (direct.found) {
            buffer = direct.desc;
            desc = &buffer;
            depth = direct.depth;
            record = direct.record;
        }
    }
    if (!desc)
        desc = ZNSend_FindMethod(receiver, &found, stage->selector, &depth, &buffer,
                                 index ? &record : nullptr, err);
    if (!desc)
        return 1;
    ZNAssert(!index || desc->imp);
    ZNSend_PoolBegin(pool, receiver, nullptr);
    stage->desc = desc;
    stage->pool = pool;
    if (steps.before)
        steps.before(stage);
    int failed =
        ZNSend_CallFound(err, lang, receiver, cls, index, desc, record, depth, stage->count,
                         stage->values, stage->outResult, outException, argFlags, resultFlags);
    if (steps.after) {
        stage->failed = failed;
        stage->exception = *outException;
        steps.after(stage);
    }
    return failed;
}

} // namespace

extern "C" int ZNSend_CallSuper(ZNDStr *err, ZNLang *lang, id receiver, Class cls, SEL selector,
                                int index, ZNSendPool *pool, int count, void **values,
                                void *outResult, id *outException, unsigned long argFlags,
                                unsigned long resultFlags) {
    const ZNSendSteps *steps = lang ? &lang->sendSteps : nullptr;
    bool stepped = steps && (steps->direct || steps->before || steps->after);
    ZNSendStage stage = {lang,      stepped ? ZNThread_State() : nullptr,
                         receiver,  selector,
                         cls,       index,
                         count,     values,
                         outResult, nullptr,
                         nullptr,   0,
                         nil,       nullptr};
    return superStaged(err, &stage, pool, outException, argFlags, resultFlags);
}

extern "C" int ZNSend_CallSuperStaged(ZNDStr *err, ZNSendStage *stage, ZNSendPool *pool,
                                      id *outException, unsigned long argFlags,
                                      unsigned long resultFlags) {
    stage->desc = nullptr;
    stage->pool = nullptr;
    stage->failed = 0;
    stage->exception = nil;
    return superStaged(err, stage, pool, outException, argFlags, resultFlags);
}
