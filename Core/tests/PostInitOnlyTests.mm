#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

extern "C" int FXPostInitOnlyCalls;

TEST(CustomInitialize, OnlyPostInit) {
    KelCore_Init();
    KelCore_Init();
    EXPECT_EQ(FXPostInitOnlyCalls, 1);
}
