// Names between selectors and the subs of Perl-backed classes.
#include "define/KelPerlSelNames.h"

#include <gtest/gtest.h>

// Checks the name mappings in both directions, plus those between variables and setters, against
// fixed pairs. The underscore form keeps a character for each colon, so the argument count
// survives; the camel form drops the colons and so loses it.
TEST(KelPerlSelNames, SelectorsAsSubNames) {
    struct Case {
        const char *selector, *underscore, *camel;
    } cases[] = {
        {"setTitle:forState:", "setTitle_forState_", "setTitleForState"},
        {"count", "count", "count"},
        {"a:", "a_", "a"},
        {"::", "__", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KelPerl_SEL2pl0(c.selector), c.underscore) << c.selector;
        EXPECT_EQ(KelPerl_SEL2pl(c.selector), c.camel) << c.selector;
    }
}

TEST(KelPerlSelNames, SubsAsSelectors) {
    using V = std::vector<std::string>;
    EXPECT_EQ(KelPerl_SelectorsForSub("foo_bar_"), V({"foo:bar:"}));
    // A leading underscore stays part of the name; only the later one becomes a colon.
    EXPECT_EQ(KelPerl_SelectorsForSub("_reset_"), V({"_reset:"}));
    EXPECT_EQ(KelPerl_SelectorsForSub("name_"), V({"name:"}));
    // With no underscore to count arguments by, both the plain and the one-argument selector are
    // candidates.
    EXPECT_EQ(KelPerl_SelectorsForSub("count"), V({"count", "count:"}));
    EXPECT_EQ(KelPerl_SelectorsForSub("__"), V({"__"}));
    EXPECT_EQ(KelPerl_SelectorsForSub(""), V());
}

TEST(KelPerlSelNames, Accessors) {
    EXPECT_EQ(KelPerl_SetterForIVar("name"), "setName:");
    EXPECT_EQ(KelPerl_SetterForIVar("Name"), "setName:");
    EXPECT_EQ(KelPerl_IVarForSetter("setName:"), "name")
        << "an upper-case variable's setter sets the lower-case one";
    // Only the first letter is lowered, so URL gives uRL.
    EXPECT_EQ(KelPerl_IVarForSetter("setURL:"), "uRL");
}
