// The test fixture of the conversion tests: store and fetch through the
// test language, with the error text at hand.
#pragma once

#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "TestLang.h"

#include <string>

class Conversion : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        lang = TestLang_Table();
    }
    // Every item lent by the sequence operations was given back.
    void TearDown() override { EXPECT_EQ(TL::OutstandingItems(), 0); }

    // Stores `value` (freed afterwards).
    int store(TLValue *value, void *address, const char *type, unsigned long flags = 0) {
        TL::Holder hold(value);
        return ZNCValue_Store(err.get(), lang, value, address, type, flags);
    }
    // Fetches into `out`.
    int fetch(TL::Holder &out, void *address, const char *type, unsigned long flags = 0) {
        void *v = nullptr;
        int rc = ZNCValue_Fetch(err.get(), lang, &v, address, type, flags);
        out.reset(static_cast<TLValue *>(v));
        return rc;
    }
    // The fetched value; a failed fetch fails the test.
    TL::Holder fetched(void *address, const char *type, unsigned long flags = 0) {
        TL::Holder out;
        EXPECT_EQ(fetch(out, address, type, flags), 0) << error();
        return out;
    }
    std::string error() const { return err.c_str(); }
    void clearError() { ZNDStr_SetLength(err.get(), 0); }

    ZNLang *lang = nullptr;
    ZNDStrHolder err;
};

// Expects equal values, printing both.
#define EXPECT_TL_EQ(expected, actual)                                                             \
    do {                                                                                           \
        TL::Holder e_(expected);                                                                   \
        EXPECT_TRUE(TL::Equal(e_.get(), (actual).get()))                                           \
            << "expected " << TL::Repr(e_.get()) << ", got " << TL::Repr((actual).get());          \
    } while (0)
