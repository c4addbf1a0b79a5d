// The window builder: a resource when there is one, else the owner's code.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNException.h>

#include "AppKitTestDisplay.h"
#include <KelAppKit/ZNWindowBuilder.h>

@interface KelBuilderOwner : NSObject {
  @public
    NSWindow *window;
    int built;
}
- (void)build;
@end

@implementation KelBuilderOwner
- (void)build {
    built++;
    window = [ZNWindowBuilder panelWithTitle:@"from code" size:NSMakeSize(200, 100)];
    [ZNWindowBuilder buttonWithTitle:@"OK"
                               frame:NSMakeRect(10, 10, 80, 24)
                              target:self
                              action:@selector(build)
                              inView:[window contentView]];
}
@end

namespace {
struct Case {
    const char *name;
    BOOL fromResource;
    const char *title;
    int built;
};

TEST(WindowBuilder, ResourceElseCode) {
    if (!KelTest_HaveApplication())
        GTEST_SKIP() << "no display";
    // The broken resource is logged and built in code instead.
    const Case cases[] = {{"KelBuilderFixture", YES, "from resource", 0},
                          {"KelBuilderMissing", NO, "from code", 1},
                          {"KelBuilderBroken", NO, "from code", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelBuilderOwner *owner = [[[KelBuilderOwner alloc] init] autorelease];
        BOOL loaded = NO;
        id raised = ZNGuard([&] {
            loaded = [ZNWindowBuilder loadWindowsNamed:[NSString stringWithUTF8String:c.name]
                                                 owner:owner
                                               builder:@selector(build)];
        });
        ASSERT_EQ(raised, nil) << [[raised description] UTF8String];
        EXPECT_EQ(loaded, c.fromResource);
        EXPECT_EQ(owner->built, c.built);
        ASSERT_NE(owner->window, nil);
        EXPECT_STREQ([[owner->window title] UTF8String], c.title);
    }
}

TEST(WindowBuilder, BadInputMakesNothing) {
    if (!KelTest_HaveApplication())
        GTEST_SKIP() << "no display";
    KelBuilderOwner *owner = [[[KelBuilderOwner alloc] init] autorelease];
    EXPECT_FALSE([ZNWindowBuilder loadWindowsNamed:nil owner:owner builder:NULL]);
    EXPECT_FALSE([ZNWindowBuilder loadWindowsNamed:@"KelBuilderMissing"
                                             owner:nil
                                           builder:@selector(build)]);
    EXPECT_FALSE([ZNWindowBuilder loadWindowsNamed:@"KelBuilderMissing"
                                             owner:owner
                                           builder:@selector(noSuchBuilder)]);
    EXPECT_FALSE([ZNWindowBuilder loadWindowsNamed:(NSString *)[NSNumber numberWithInt:3]
                                             owner:owner
                                           builder:NULL]);
    EXPECT_EQ(owner->built, 0);
    EXPECT_EQ([ZNWindowBuilder pathForWindowsNamed:@""], nil);
}
} // namespace
