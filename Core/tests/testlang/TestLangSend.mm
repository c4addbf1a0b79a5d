// The test language's sends and class definitions.

#import <Foundation/Foundation.h>

#include "TestLangSend.h"

#include <KelCore/ZNBridge.h>

namespace {

// The receiver and selector slots are the core's; the arguments follow.
std::vector<void *> valuesOf(const std::vector<TLValue *> &args) {
    std::vector<void *> values(args.size() + 2, nullptr);
    for (size_t k = 0; k < args.size(); k++)
        values[k + 2] = args[k];
    return values;
}

// The send's result, or its failure as the language shows it.
int finish(int failed, TLValue *value, id exception, ZNDStr *err, TL::Holder *result,
           std::string *error) {
    if (!failed) {
        result->reset(value ? value : TL::none());
        return 0;
    }
    TL::Free(value);
    if (exception)
        *error =
            std::string([[exception name] UTF8String]) + ": " + [[exception reason] UTF8String];
    else
        *error = ZNDStr_String(err);
    return 1;
}

} // namespace

int TestLang_Send(id receiver, SEL selector, const std::vector<TLValue *> &args, TL::Holder *result,
                  std::string *error) {
    std::vector<void *> values = valuesOf(args);
    ZNDStrHolder err;
    TLValue *value = nullptr;
    id exception = nil;
    int failed = ZNSend_CallCached(err.get(), TestLang_Table(), receiver, selector,
                                   (int)values.size(), values.data(), &value, &exception, 0, 0);
    return finish(failed, value, exception, err.get(), result, error);
}

int TestLang_SendSuper(id receiver, Class cls, int index, SEL selector,
                       const std::vector<TLValue *> &args, TL::Holder *result, std::string *error) {
    std::vector<void *> values = valuesOf(args);
    ZNDStrHolder err;
    TLValue *value = nullptr;
    id exception = nil;
    ZNSendPool pool;
    int failed =
        ZNSend_CallSuper(err.get(), TestLang_Table(), receiver, cls, selector, index, &pool,
                         (int)values.size(), values.data(), &value, &exception, 0, 0);
    // The exception is the pool's: its text is taken first.
    int rc = finish(failed, value, exception, err.get(), result, error);
    if (id used = ZNSend_PoolEnd(&pool, failed))
        ZNSend_ReleasePool(used);
    return rc;
}

Class TestLang_DefineClass(Class superclass, const char *name, const std::vector<TLMethod> &methods,
                           void *owner, std::string *error) {
    TestLang_InitMethodSupport();
    ZNDStrHolder err;
    Class cls = ZNClass_Create(superclass, name, 0, err.get());
    if (!cls || !ZNClass_Register(cls)) {
        *error = err.length() ? err.c_str() : "class not registered";
        return Nil;
    }
    ZNMethodBatch *batch = ZNMethodBatch_New(cls, TestLang_Table(), owner);
    for (const TLMethod &method : methods) {
        const char *signature = ZNSig_FromPrototype(method.types, err.get());
        ZNMethodRecord *record = signature ? ZNMethod_NewRecord(sel_registerName(method.selector),
                                                                signature, nullptr, batch)
                                           : nullptr;
        if (!record) {
            ZNMethodBatch_Free(batch);
            *error = err.c_str();
            return Nil;
        }
        ZNMethod_SetHandle(record, TestLang_NewBody(method.body));
    }
    if (ZNMethodBatch_Install(batch, err.get())) {
        *error = err.c_str();
        return Nil;
    }
    return cls;
}
