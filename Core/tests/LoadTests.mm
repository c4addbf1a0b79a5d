// Loading libraries by name and the class autoload chain.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> asked;

Class defineClass(const char *name) {
    Class cls = objc_allocateClassPair(objc_getClass("NSObject"), name, 0);
    if (cls)
        objc_registerClassPair(cls);
    return cls;
}

// The older loader defines every class it is asked for.
Class olderLoader(const char *name) {
    asked.push_back(std::string("older:") + name);
    return defineClass(name);
}

// The newer loader knows only its own class.
Class newerLoader(const char *name) {
    asked.push_back(std::string("newer:") + name);
    return strcmp(name, "FXNewerOnly") == 0 ? defineClass(name) : Nil;
}

class Autoload : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        asked.clear();
        ZNClass_AddAutoloadHandler(olderLoader);
        ZNClass_AddAutoloadHandler(newerLoader);
    }
    void TearDown() override {
        ZNClass_RemoveAutoloadHandler(newerLoader);
        ZNClass_RemoveAutoloadHandler(olderLoader);
    }
};

} // namespace

TEST_F(Autoload, NewestLoaderFirstThroughObjcGetClass) {
    ASSERT_TRUE(ZNClass_GetAutoload());
    Class cls = objc_getClass("FXAutoloaded");
    ASSERT_NE(cls, Nil);
    EXPECT_STREQ(class_getName(cls), "FXAutoloaded");
    // One question each: the older loader's own objc_allocateClassPair
    // looked the name up again without reaching the loaders.
    EXPECT_EQ(asked, (std::vector<std::string>{"newer:FXAutoloaded", "older:FXAutoloaded"}));

    asked.clear();
    EXPECT_NE(objc_getClass("FXNewerOnly"), Nil);
    EXPECT_EQ(asked, (std::vector<std::string>{"newer:FXNewerOnly"}));

    // Existing classes never reach the loaders.
    asked.clear();
    EXPECT_EQ(ZNClass_Load("FXAutoloaded"), cls);
    EXPECT_EQ(ZNClass_Load("NSObject"), objc_lookUpClass("NSObject"));
    EXPECT_TRUE(asked.empty());
}

TEST_F(Autoload, InvalidNamesSkipTheLoaders) {
    for (const char *name : {"9Digit", "has-dash", "two@at@signs", "", "sp ace"}) {
        EXPECT_EQ(objc_getClass(name), Nil) << name;
        EXPECT_EQ(ZNClass_Load(name), Nil) << name;
    }
    EXPECT_EQ(ZNClass_Load(nullptr), Nil);
    EXPECT_TRUE(asked.empty());
}

TEST_F(Autoload, SwitchAndRemoval) {
    // Setting the current value changes nothing.
    EXPECT_TRUE(ZNClass_SetAutoload(YES));
    EXPECT_TRUE(ZNClass_GetAutoload());

    EXPECT_TRUE(ZNClass_SetAutoload(NO));
    EXPECT_EQ(objc_getClass("FXWhileOff"), Nil);
    EXPECT_TRUE(asked.empty());
    // The explicit entry point still asks the chain.
    EXPECT_NE(ZNClass_Load("FXWhileOff"), Nil);
    EXPECT_FALSE(ZNClass_SetAutoload(YES));

    asked.clear();
    EXPECT_TRUE(ZNClass_RemoveAutoloadHandler(olderLoader));
    EXPECT_FALSE(ZNClass_RemoveAutoloadHandler(olderLoader));
    EXPECT_EQ(objc_getClass("FXNobodyMakes"), Nil);
    EXPECT_EQ(asked, (std::vector<std::string>{"newer:FXNobodyMakes"}));
    ZNClass_AddAutoloadHandler(olderLoader); // for TearDown
}

TEST_F(Autoload, CreatingAClassAsksNoLoaderForItsName) {
    // The runtime looks a new class's name up (when it is made, and under its
    // own lock when it is registered); a loader there would run scripts, and
    // the older loader would even define the class first.
    ZNDStrHolder err;
    Class cls = ZNClass_Create(objc_lookUpClass("NSObject"), "FXBeingCreated", 0, &err);
    ASSERT_NE(cls, Nil) << err.c_str();
    ZNClass_Register(cls);
    EXPECT_EQ(objc_lookUpClass("FXBeingCreated"), cls);
    EXPECT_TRUE(asked.empty());
    // Other names still autoload meanwhile and afterwards.
    EXPECT_NE(objc_getClass("FXAfterCreation"), Nil);
    EXPECT_EQ(asked, (std::vector<std::string>{"newer:FXAfterCreation", "older:FXAfterCreation"}));
}

TEST_F(Autoload, FoundationLookupsDoNotAutoload) {
    EXPECT_EQ(NSClassFromString(@"FXViaFoundation"), Nil);
    EXPECT_EQ(objc_lookUpClass("FXViaFoundation"), Nil);
    EXPECT_TRUE(asked.empty());
}

TEST(DllLoad, LoadsInOrderAndStopsAtTheFirstFailure) {
    const char *none[] = {nullptr};
    ZNDStrHolder err;
    EXPECT_EQ(ZNDll_Load(none, &err), 0);
    EXPECT_EQ(ZNDll_Load(nullptr, &err), 0);

    const char *names[] = {DLL_FIXTURE_A, "/no/such/libKelMissing.so", DLL_FIXTURE_B, nullptr};
    EXPECT_EQ(ZNDll_Load(names, &err), 1);
    std::string message = err.c_str();
    EXPECT_EQ(message.rfind("LoadLibrary(\"/no/such/libKelMissing.so\") error ", 0), 0u) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    // The one before stays loaded, with global symbols; the one after was not tried.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "kel_dll_fixture_a"), nullptr);
    EXPECT_EQ(dlopen(DLL_FIXTURE_B, RTLD_NOW | RTLD_NOLOAD), nullptr);

    const char *second[] = {DLL_FIXTURE_B, nullptr};
    ZNDStrHolder ok;
    EXPECT_EQ(ZNDll_Load(second, &ok), 0);
    EXPECT_STREQ(ok.c_str(), "");
    EXPECT_NE(dlsym(RTLD_DEFAULT, "kel_dll_fixture_b"), nullptr);
}
