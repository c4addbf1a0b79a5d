// Information for scripts (listings, facts), options by name, and
// importing declarations.
#include "InterpTestSupport.h"

#import <KelCore/ZNInfo.h>

namespace {
class InfoConfig : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

std::vector<std::string> strings(NSArray *array) {
    std::vector<std::string> out;
    for (NSUInteger i = 0; i < [array count]; i++)
        out.push_back(str([array objectAtIndex:i]));
    return out;
}

TEST_F(InfoConfig, SplitToArray) {
    using V = std::vector<std::string>;
    EXPECT_EQ(strings(ZNString_SplitToArray("a,,b,", ',')), (V{"a", "", "b"}));
    EXPECT_EQ(strings(ZNString_SplitToArray(",a", ',')), (V{"", "a"}));
    EXPECT_EQ(strings(ZNString_SplitToArray("", ',')), V{});
    EXPECT_EQ(strings(ZNString_SplitToArray(nullptr, ',')), V{});
    EXPECT_EQ(strings(ZNString_SplitToArray("  x \t y\n", '\0')), (V{"x", "y"}));
    EXPECT_EQ(strings(ZNString_SplitToArray(" \t", '\0')), V{});
}

TEST_F(InfoConfig, ClassesByPattern) {
    NSArray *ns = [ZNInfo classesWithPattern:@"NS*"];
    EXPECT_TRUE([ns containsObject:@"NSObject"]);
    EXPECT_TRUE([ns containsObject:@"NSString"]);
    for (NSUInteger i = 0; i < [ns count]; i++)
        EXPECT_TRUE([[ns objectAtIndex:i] hasPrefix:@"NS"]) << str([ns objectAtIndex:i]);
    EXPECT_EQ([[ZNInfo classesWithPattern:@"NoSuchClass*Anywhere"] count], 0u);
    EXPECT_TRUE([[ZNInfo protocolsWithPattern:@"NSCod*"] containsObject:@"NSCoding"]);
}

TEST_F(InfoConfig, ObjectsAndReferences) {
    NSMutableArray *holder = [NSMutableArray array];
    NSObject *held = [[[NSObject alloc] init] autorelease];
    [holder addObject:held];
    ZNId_Register(holder);
    ZNId_Register(held);
    NSString *holderName = ZNId_ToString(holder);
    EXPECT_TRUE([[ZNInfo idsWithPattern:nil] containsObject:holderName]);
    EXPECT_TRUE([[ZNInfo referencesToObject:held withPattern:nil] containsObject:holderName]);
    EXPECT_EQ([[ZNInfo referencesToObject:held withPattern:@"nomatch*"] count], 0u);
}

TEST_F(InfoConfig, Facts) {
    EXPECT_EQ(str([ZNInfo operatingSystemName]), "LINUX");
    EXPECT_EQ(str([ZNInfo architecture]), "x86_64");
    NSArray *version = [[ZNInfo operatingSystemVersion] componentsSeparatedByString:@"."];
    EXPECT_EQ([version count], 2u);
    EXPECT_EQ(str([ZNInfo versionName]), KelCore_VersionName());
    EXPECT_GT([[ZNInfo copyright] length], 0u);
}

TEST_F(InfoConfig, OptionsByName) {
    EXPECT_TRUE([ZNConfig hasKey:@"Trace"]);
    EXPECT_FALSE([ZNConfig hasKey:@"NoSuchOption"]);
    EXPECT_TRUE([ZNConfig hasKey:@"MaxHistory"]);
    id old = [ZNConfig valueForKey:@"MaxHistory"];
    [ZNConfig takeValue:[NSNumber numberWithInt:42] forKey:@"MaxHistory"];
    EXPECT_EQ([[ZNConfig valueForKey:@"MaxHistory"] intValue], 42);
    [ZNConfig takeValue:old forKey:@"MaxHistory"];
    EXPECT_EQ(raised([&] { [ZNConfig valueForKey:@"NoSuchOption"]; }).first, "NSGenericException");
    EXPECT_EQ(raised([&] { [ZNConfig takeValue:@"not a number" forKey:@"MaxHistory"]; }).first,
              "NSGenericException");
}

TEST_F(InfoConfig, CfunFromStandardPath) {
    // The user domain's Library folder is this test's own.
    NSArray *libraries =
        NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, YES);
    ASSERT_GT([libraries count], 0u);
    NSString *dir = [[libraries objectAtIndex:0] stringByAppendingPathComponent:@"CFun"];
    [[NSFileManager defaultManager] createDirectoryAtPath:dir
                              withIntermediateDirectories:YES
                                               attributes:nil
                                                    error:NULL];
    [@"strlen Q*\n" writeToFile:[dir stringByAppendingPathComponent:@"kelinfotest.cfun"]
                     atomically:NO];
    [ZNInterp cimpFromStandardPath:@"kelinfotest.cfun"];
    EXPECT_TRUE([[ZNInfo functionsWithPattern:@"str*"] containsObject:@"strlen"]);
    [ZNInterp cimpFromStandardPath:@"kelinfotest"];
    EXPECT_EQ(raised([&] { [ZNInterp cimpFromStandardPath:@"kel-no-such-file"]; }),
              std::make_pair(std::string("NSGenericException"),
                             std::string("Cannot find kel-no-such-file.cfun")));
    [ZNInterp cimpFromStandardPath:nil];
}

TEST_F(InfoConfig, HeadersAndDeclarations) {
    NSString *header = testFile("info-decl.h", @"typedef int KelInfoTestInt;\n");
    NSString *plain = [ZNInterp cincludeFile:header cppFlags:nil];
    EXPECT_EQ(str([ZNInterp cincludeFile:header cppFlags:@"-DX=1 -I/nowhere"]), str(plain));
    EXPECT_STREQ(ZNTypedef_Lookup("KelInfoTestInt"), "i");
    EXPECT_EQ(raised([&] { [ZNInterp cdefine:@"typedef struct {"]; }).first, "NSGenericException");
    EXPECT_EQ([ZNInterp _defineFlags], 119);
    EXPECT_EQ([ZNInterp _dumpOnlyFlags], 136);
}
} // namespace
