// A fake script language for the method registry tests: 32 trampolines
// that return 1000 + their depth, and counting retain/release operations.
// Methods with bodies are checked by their implementation, never called:
// what a body's implementation does belongs to the incoming-call unit.
#pragma once

#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <objc/message.h>
#include <objc/runtime.h>

#include <string>
#include <utility>

namespace methodtest {

template <int N> long trampoline(id, SEL) { return 1000 + N; }

template <int... N> void fillTrampolines(ZNTrampoline *out, std::integer_sequence<int, N...>) {
    ((out[N] = (ZNTrampoline)(long (*)(id, SEL))trampoline<N>), ...);
}

inline int retains = 0;
inline int releases = 0;

struct FakeLang {
    ZNLang lang{};
    ZNTrampoline trampolines[32];

    explicit FakeLang(const char *name = "FakeScript") {
        fillTrampolines(trampolines, std::make_integer_sequence<int, 32>());
        lang.magic = ZNLANG_MAGIC;
        lang.version = ZNLANG_VERSION;
        lang.size = sizeof(ZNLang);
        lang.name = const_cast<char *>(name);
        lang.trampolineCount = 32;
        lang.trampolines = trampolines;
        lang.retainMethod = [](void *handle) {
            retains++;
            return handle;
        };
        lang.releaseMethod = [](void *) { releases++; };
    }
    ZNLang *operator&() { return &lang; }
};

// Fake script bodies: distinct addresses.
inline void *handle(int n) {
    static char bodies[64];
    return &bodies[n];
}

// Installs one batch of instance methods (or class methods on a metaclass);
// a null handle leaves a method without body.
struct MethodDef {
    const char *selector;
    const char *signature;
    void *handle;
};
inline ZNMethodBatch *install(Class cls, ZNLang *lang, void *owner,
                              std::initializer_list<MethodDef> defs) {
    ZNMethodBatch *batch = ZNMethodBatch_New(cls, lang, owner);
    for (const MethodDef &def : defs) {
        ZNMethodRecord *record =
            ZNMethod_NewRecord(sel_registerName(def.selector), def.signature, nullptr, batch);
        if (def.handle)
            ZNMethod_SetHandle(record, def.handle);
    }
    ZNDStrHolder err;
    EXPECT_EQ(ZNMethodBatch_Install(batch, &err), 0) << err.c_str();
    return batch;
}

inline bool responds(id receiver, const char *selector) {
    return [(NSObject *)receiver respondsToSelector:sel_registerName(selector)];
}

template <class F> F impCast(IMP imp) { return (F)(void (*)(void))imp; }

// Sends a method that takes no arguments and returns long.
inline long send(id receiver, const char *selector) {
    SEL sel = sel_registerName(selector);
    return impCast<long (*)(id, SEL)>(objc_msg_lookup(receiver, sel))(receiver, sel);
}

// The implementation of the instance method (class method for a metaclass).
inline IMP impOf(Class cls, const char *selector) {
    Method method = class_getInstanceMethod(cls, sel_registerName(selector));
    return method ? method_getImplementation(method) : nullptr;
}

// The reason of the exception that running `f` raises, or "" when none.
template <class F> std::string raisedReason(F &&f) {
    id raised = ZNGuard(f);
    return raised ? std::string([[(NSException *)raised reason] UTF8String]) : std::string();
}

class MethodTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        retains = releases = 0;
    }
    // The fixture classes lose every method list a test added.
    void TearDown() override {
        for (Class cls : {objc_getClass("FXMethodBase"), objc_getClass("FXMethodSub")}) {
            ZNMethod_RemoveLists(object_getClass((id)cls), nullptr, nullptr, nullptr);
            ZNMethod_RemoveLists(cls, nullptr, nullptr, nullptr);
        }
    }
    FakeLang script;
};

} // namespace methodtest
