// Classes loaded from WebScript files in the library directories.
#include "WebScriptTesting.h"

#include <KelWebScript/KelWebScript.h>

#include "LogCapture.h"

#include <objc/runtime.h>

namespace {

class WebScriptLoadClass : public WebScriptTest {
  protected:
    void SetUp() override {
        WebScriptTest::SetUp();
        dir = [home() stringByAppendingPathComponent:@"wslib"];
        if (![[interp libPath] containsObject:dir])
            [interp addToLibPath:dir];
    }
    NSString *dir;
};

TEST_F(WebScriptLoadClass, FromALibraryDirectory) {
    write(@"wslib/WSAutoThing.wos", @"@interface WSAutoThing : NSObject @end\n"
                                    @"@implementation WSAutoThing - (int) six { return 6; } @end");
    Class cls = ZNClass_Load("WSAutoThing");
    ASSERT_TRUE(cls);
    EXPECT_EQ([[eval(@"[[[WSAutoThing new] autorelease] six]") description] intValue], 6);
    // A file that defines something else gives Nil; so does a name of no file.
    write(@"wslib/WSAutoOther.wos", @"1;");
    EXPECT_EQ(KelWebScript_LoadClass("WSAutoOther"), Nil);
    EXPECT_EQ(KelWebScript_LoadClass("WSAutoNoFile"), Nil);
}

TEST_F(WebScriptLoadClass, ARaisingFileWarnsAndIsTriedAgain) {
    write(@"wslib/WSAutoBroken.wos", @"[nosuchthing go];\n@interface WSAutoBroken : NSObject @end");
    {
        LogCapture log;
        EXPECT_EQ([interp loadClassName:@"WSAutoBroken"], Nil);
        EXPECT_TRUE(log.contains("nosuchthing")) << log.text();
        EXPECT_TRUE(log.contains("WSAutoBroken.wos")) << log.text();
    }
    EXPECT_FALSE(objc_lookUpClass("WSAutoBroken"));
    // What the file defined before it raised is kept.
    write(@"wslib/WSAutoHalf.wos", @"@interface WSAutoHalf : NSObject @end\n[nosuchthing go];");
    EXPECT_TRUE([interp loadClassName:@"WSAutoHalf"]);
    write(@"wslib/WSAutoLater.wos", @"[nosuchthing go];");
    EXPECT_EQ([interp loadClassName:@"WSAutoLater"], Nil);
    write(@"wslib/WSAutoLater.wos", @"@interface WSAutoLater : NSObject @end");
    Class later = [interp loadClassName:@"WSAutoLater"];
    EXPECT_TRUE(later);
    EXPECT_EQ(later, objc_lookUpClass("WSAutoLater"));
}

TEST_F(WebScriptLoadClass, NestedLookupsAndPathsGiveNil) {
    write(@"wslib/WSAutoInner.wos", @"@interface WSAutoInner : NSObject @end");
    write(@"wslib/WSAutoOuter.wos", @"wsAutoNested = [interp loadClassName: \"WSAutoInner\"];\n"
                                    @"@interface WSAutoOuter : NSObject @end");
    eval(@"id wsAutoNested = 1;");
    EXPECT_TRUE([interp loadClassName:@"WSAutoOuter"]);
    EXPECT_EQ(eval(@"wsAutoNested"), nil);
    EXPECT_FALSE(objc_lookUpClass("WSAutoInner"));
    EXPECT_TRUE([interp loadClassName:@"WSAutoInner"]);

    write(@"wslib/sub/WSAutoDeep.wos", @"@interface WSAutoDeep : NSObject @end");
    write(@"WSAutoUp.wos", @"@interface WSAutoUp : NSObject @end");
    for (NSString *name : {@"sub/WSAutoDeep", @"../WSAutoUp", @"", @"9x", @"a.b"})
        EXPECT_EQ([interp loadClassName:name], Nil) << [name UTF8String];
    EXPECT_FALSE(objc_lookUpClass("WSAutoDeep"));
    EXPECT_FALSE(objc_lookUpClass("WSAutoUp"));
}

} // namespace
