// The runtime layer's start-up self-test.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "ZNRuntime.h"

TEST(RuntimeLayer, SelfTestPasses) {
    KelCore_Init(); // would have ended the process otherwise
    EXPECT_EQ(ZNRt_SelfTest(), 0);
}
