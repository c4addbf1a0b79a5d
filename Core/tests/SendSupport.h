// The fixture of the send-engine tests: sends through the test language
// with the outcome at hand.
#pragma once

#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "TestLang.h"

#include <initializer_list>
#include <string>
#include <vector>

struct SendOutcome {
    int status = -1;
    TL::Holder value;
    id exception = nil;
    std::string error;
};

class SendTest : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        lang = TestLang_Table();
    }

    // ZNSend_Call with the values (freed afterwards); for methods the
    // receiver and selector places are filled in front of `args`.
    SendOutcome call(int mode, void *target, ZNMethodDesc *desc,
                     std::initializer_list<TLValue *> args, unsigned long argFlags = 0) {
        std::vector<TL::Holder> held;
        std::vector<void *> values;
        if (mode != ZNSEND_FUNCTION)
            values.assign(2, nullptr);
        for (TLValue *v : args) {
            held.emplace_back(v);
            values.push_back(v);
        }
        SendOutcome out;
        ZNDStrHolder err;
        void *result = nullptr;
        out.status = ZNSend_Call(&err, lang, mode, target, desc, (int)values.size(), values.data(),
                                 &result, &out.exception, argFlags, 0);
        out.value.reset(static_cast<TLValue *>(result));
        out.error = err.c_str();
        return out;
    }

    // Finds `selector` for the receiver (from `cls` when given) and sends it
    // in `mode`; a failed lookup fails the test.
    SendOutcome send(id receiver, const char *selector, std::initializer_list<TLValue *> args,
                     int mode = ZNSEND_PLAIN, Class cls = Nil, int index = 0) {
        ZNDStrHolder err;
        ZNMethodDesc buffer;
        ZNMethodRecord *record = nullptr;
        Class found = cls;
        ZNMethodDesc *desc =
            ZNSend_FindMethod(receiver, &found, sel_registerName(selector),
                              index ? &index : nullptr, &buffer, index ? &record : nullptr, &err);
        EXPECT_TRUE(desc != nullptr) << err.c_str();
        ZNSuperTarget super = {receiver, found};
        void *target = mode == ZNSEND_PLAIN ? (void *)receiver : (void *)&super;
        return call(mode, target, desc, args);
    }

    // The lookup's message, or "" when it found something.
    std::string findError(id receiver, const char *selector, Class cls = Nil, int index = 0) {
        ZNDStrHolder err;
        ZNMethodDesc buffer;
        ZNMethodRecord *record = nullptr;
        ZNSend_FindMethod(receiver, &cls, sel_registerName(selector), index ? &index : nullptr,
                          &buffer, &record, &err);
        return err.c_str();
    }

    ZNLang *lang = nullptr;
};

// The name and reason of an exception caught by ZNGuard.
inline std::string nameAndReason(id exception) {
    if (!exception)
        return "(none)";
    NSException *e = (NSException *)exception;
    return std::string([[e name] UTF8String]) + ": " + [[e reason] UTF8String];
}

#define EXPECT_TL_EQ(expected, actual)                                                             \
    do {                                                                                           \
        TL::Holder e_(expected);                                                                   \
        EXPECT_TRUE(TL::Equal(e_.get(), (actual).get()))                                           \
            << "expected " << TL::Repr(e_.get()) << ", got " << TL::Repr((actual).get());          \
    } while (0)
