// Namespaces and the resolution of dotted names.
#import "InterpFakes.h"
#include "InterpTestSupport.h"

namespace {
class InterpNamespaces : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        interp = [[[InterpFakeLang alloc] init] autorelease];
    }
    InterpFakeLang *interp = nil;
};

TEST_F(InterpNamespaces, LastComponentOfDottedKeys) {
    NSString *last = @"untouched";
    EXPECT_EQ([interp _getNamespaceForKey:@"x" lastComponent:&last create:YES], nil);
    EXPECT_EQ(str(last), "untouched");

    EXPECT_EQ(raised([&] { [interp _getNamespaceForKey:@"a.x" lastComponent:&last create:NO]; }),
              std::make_pair(std::string("NSGenericException"), std::string("no namespace a.x")));

    ZNNamespace *a = [interp _getNamespaceForKey:@"a.x" lastComponent:&last create:YES];
    EXPECT_EQ(str([a name]), "a");
    EXPECT_EQ([a parent], nil);
    EXPECT_EQ(str(last), "x");
}

TEST_F(InterpNamespaces, EveryComponentIsANamespaceWithoutPointer) {
    ZNNamespace *b = [interp _getNamespaceForKey:@"a.b" lastComponent:NULL create:YES];
    EXPECT_EQ(str([b name]), "b");
    EXPECT_EQ(str([[b parent] name]), "a");
    EXPECT_EQ([b interp], interp);
    EXPECT_EQ([interp _getNamespaceForKey:@"a.b" lastComponent:NULL create:NO], b);
}

TEST_F(InterpNamespaces, FullNames) {
    ZNNamespace *a = [ZNNamespace namespaceWithName:@"a" inNamespace:nil inInterp:interp];
    ZNNamespace *b = [ZNNamespace namespaceWithName:@"b" inNamespace:a inInterp:nil];
    ZNNamespace *c = [ZNNamespace namespaceWithName:@"c" inNamespace:b inInterp:interp];
    EXPECT_EQ(str([c fullNameSeparatedWith:@"::"]), "a::b::c");
    EXPECT_EQ(str([a fullNameSeparatedWith:@"."]), "a");
    EXPECT_EQ([c interp], interp); // taken from the parent
    [c setUserData:@"native"];
    EXPECT_EQ(str([c userData]), "native");
}
} // namespace
