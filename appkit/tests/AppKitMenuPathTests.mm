// Adding menu items by a path of titles.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNException.h>

#include "AppKitTestDisplay.h"

namespace {
void body() {
    KelAppKit_Init();
    NSMenu *menu = [[[NSMenu alloc] initWithTitle:@"Main"] autorelease];
    NSMenu *tcl = [[[NSMenu alloc] initWithTitle:@"Tcl"] autorelease];
    [menu setSubmenu:tcl
             forItem:(NSMenuItem *)[menu addItemWithTitle:@"Tcl" action:NULL keyEquivalent:@""]];
    [menu addItemWithTitle:@"Plain" action:NULL keyEquivalent:@""];

    [menu addItemWithPath:@"Tcl/Open..." target:menu action:@selector(update) keyEquivalent:@"o"];
    ASSERT_EQ([tcl numberOfItems], 1);
    NSMenuItem *item = (NSMenuItem *)[tcl itemAtIndex:0];
    EXPECT_TRUE([[item title] isEqual:@"Open..."]);
    EXPECT_EQ([item target], menu);
    EXPECT_TRUE(sel_isEqual([item action], @selector(update)));
    EXPECT_TRUE([[item keyEquivalent] isEqual:@"o"]);

    // A first component without a submenu, or naming nothing, adds nothing.
    const char *ignored[] = {"Plain/Item", "Python/Open...", "Tcl/Missing/Item"};
    for (const char *path : ignored)
        [menu addItemWithPath:[NSString stringWithUTF8String:path]
                       target:nil
                       action:NULL
                keyEquivalent:nil];
    [menu addItemWithPath:nil target:nil action:NULL keyEquivalent:nil];
    EXPECT_EQ([menu numberOfItems], 2);
    EXPECT_EQ([tcl numberOfItems], 1);

    [menu addItemWithPath:@"Top" target:nil action:NULL keyEquivalent:nil];
    EXPECT_EQ([menu numberOfItems], 3);
}
// Menus need the shared application, and so a display.
TEST(MenuPath, AddsIntoTheSubmenuThePathNames) {
    if (!KelTest_HaveApplication())
        GTEST_SKIP() << "no display";
    id raised = ZNGuard([] { body(); });
    EXPECT_EQ(raised, nil) << [[raised description] UTF8String];
}
} // namespace
