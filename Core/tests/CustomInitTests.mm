#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

extern "C" int FXPreInitCalls, FXPostInitCalls, FXPreInitOrder, FXPostInitOrder,
    FXRegisterAllIdsInPostInit, FXZonesInPreInit;

TEST(CustomInitialize, BothHooksOnceInOrder) {
    KelCore_Init();
    KelCore_Init();
    EXPECT_EQ(FXPreInitCalls, 1);
    EXPECT_EQ(FXPostInitCalls, 1);
    EXPECT_LT(FXPreInitOrder, FXPostInitOrder);
    // Sent before the zones exist, and while automatic registration is off.
    EXPECT_EQ(FXZonesInPreInit, 0);
    EXPECT_EQ(FXRegisterAllIdsInPostInit, 0);
    // Afterwards the configured value is back.
    EXPECT_EQ(ZNOpt_RegisterAllIds, 1);
    EXPECT_TRUE(KelCore_IsStarted());
}
