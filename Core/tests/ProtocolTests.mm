// Protocols defined at run time: registration with the runtime,
// redefinition, lookup, conformance, implementation checks, listings and
// Protocol objects inside Foundation collections.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNProtocolCategory.h>

#include "CategoryFixtures.h"
#include "LogCapture.h"
#include "TestLang.h"

#include <objc/runtime.h>

#include <stdio.h>
#include <unistd.h>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Desc {
    const char *selector;
    const char *types;
    bool classSide;
};

class Protocols : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        lang = TestLang_Table();
    }

    // Defines `name` with the descriptions and adopted protocols; nil with the message in `error`.
    Protocol *define(const char *name, std::vector<Desc> descs,
                     std::vector<Protocol *> adopted = {}) {
        ZNCategoryRecord *record = ZNCategory_New(Nil, name, lang, lang);
        for (const Desc &d : descs)
            EXPECT_EQ(ZNCategory_AddMethod(record, sel_registerName(d.selector), d.types, nullptr,
                                           "", nullptr, d.classSide, nullptr),
                      0);
        for (Protocol *p : adopted)
            ZNCategory_AddProtocol(record, p, nullptr);
        ZNDStrHolder err;
        Protocol *protocol = ZNCategory_DefineProtocol(record, name, &err);
        error = err.c_str();
        return protocol;
    }

    static int descriptionCount(Protocol *p, bool classSide) {
        unsigned count = 0;
        free(protocol_copyMethodDescriptionList(p, YES, !classSide, &count));
        return (int)count;
    }

    ZNLang *lang = nullptr;
    std::string error;
};

} // namespace

TEST_F(Protocols, DefinedProtocolIsTheRuntimes) {
    Protocol *p =
        define("FXRunP", {{"znRunValue", "q16@0:8", false}, {"znRunMake", "@16@0:8", true}});
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(ZNProtocol_Lookup(Nil, "FXRunP"), p);
    EXPECT_EQ(ZNProtocol_Find("FXRunP"), p);
    EXPECT_EQ(objc_getProtocol("FXRunP"), p);
    EXPECT_EQ(NSProtocolFromString(@"FXRunP"), p);
    EXPECT_STREQ(protocol_getName(p), "FXRunP");
    struct objc_method_description d =
        protocol_getMethodDescription(p, sel_registerName("znRunMake"), YES, NO);
    EXPECT_STREQ(d.types, "@16@0:8");

    Class cls = objc_allocateClassPair([NSObject class], "FXRunAdopter", 0);
    objc_registerClassPair(cls);
    EXPECT_FALSE([(id)cls conformsToProtocol:p]);
    EXPECT_TRUE(class_addProtocol(cls, p));
    EXPECT_TRUE([(id)cls conformsToProtocol:p]);
    EXPECT_TRUE([[[(id)cls new] autorelease] conformsToProtocol:p]);
    EXPECT_TRUE(ZNProtocol_ClassConforms(cls, p));
    EXPECT_EQ(ZNProtocol_Lookup(cls, "FXRunP"), p);
}

// Descriptions are read by Foundation's signature parser: no member names.
TEST_F(Protocols, DescriptionsLeaveMemberNamesOut) {
    Protocol *p = define("FXNamedMembersP", {{"znNamedPair", "{?=\"a\"i\"b\"f}16@0:8", false}});
    ASSERT_TRUE(p) << error;
    EXPECT_STREQ(protocol_getMethodDescription(p, sel_registerName("znNamedPair"), YES, YES).types,
                 "{?=if}16@0:8");
}

TEST_F(Protocols, AdoptedProtocolsConform) {
    Protocol *base = define("FXAdoptBase", {});
    Protocol *derived = define("FXAdoptDerived", {}, { base, @protocol(FXCatOther) });
    ASSERT_TRUE(base && derived) << error;
    EXPECT_TRUE(protocol_conformsToProtocol(derived, base));
    EXPECT_TRUE([derived conformsTo:base]);
    EXPECT_FALSE([base conformsTo:derived]);
    Class cls = objc_allocateClassPair([NSObject class], "FXAdoptUser", 0);
    objc_registerClassPair(cls);
    class_addProtocol(cls, derived);
    EXPECT_TRUE([(id)cls conformsToProtocol:@protocol(FXCatOther)]);
    EXPECT_TRUE(ZNProtocol_ClassConforms(objc_allocateClassPair(cls, "FXAdoptUserSub", 0), base));
}

TEST_F(Protocols, RedefinitionRefusedUnlessAllowed) {
    Protocol *first = define("FXRedefP", {{"znOld", "v16@0:8", false}});
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(define("FXRedefP", {}), nil);
    EXPECT_EQ(error, "protocol \"FXRedefP\" is already defined");
    EXPECT_EQ(define("NSCopying", {}), nil) << "compiled protocols are defined too";

    unsigned char saved = ZNOpt_ProtocolRedefineOk;
    ZNOpt_ProtocolRedefineOk = 1;
    Protocol *again = define(
        "FXRedefP",
        {{"znNew", "q16@0:8", false}, {"znNewer", "q16@0:8", false}, {"znMeta", "q16@0:8", true}});
    ZNOpt_ProtocolRedefineOk = saved;
    EXPECT_EQ(again, first);
    EXPECT_EQ(objc_getProtocol("FXRedefP"), first);
    EXPECT_EQ(descriptionCount(first, false), 2);
    EXPECT_EQ(descriptionCount(first, true), 1);
    EXPECT_EQ(protocol_getMethodDescription(first, sel_registerName("znOld"), YES, YES).name,
              nullptr);
    EXPECT_STREQ(protocol_getMethodDescription(first, sel_registerName("znNew"), YES, YES).types,
                 "q16@0:8");

    // A redefinition may not adopt the protocol itself, directly or through another.
    Protocol *user = define("FXRedefUser", {}, {first});
    ZNOpt_ProtocolRedefineOk = 1;
    EXPECT_EQ(define("FXRedefP", {}, {first}), nil);
    EXPECT_EQ(error, "protocol \"FXRedefP\" cannot adopt itself");
    EXPECT_EQ(define("FXRedefP", {}, {user}), nil);
    ZNOpt_ProtocolRedefineOk = saved;
    EXPECT_EQ(descriptionCount(first, false), 2);
}

TEST_F(Protocols, LookupCollectsCompiledProtocols) {
    // Only FXCatAdopter's list names FXCatInner (through FXCatOuter).
    Protocol *inner = ZNProtocol_Lookup(Nil, "FXCatInner");
    ASSERT_TRUE(inner);
    EXPECT_STREQ(protocol_getName(inner), "FXCatInner");
    EXPECT_EQ(ZNProtocol_Lookup([FXCatAdopter class], "FXCatInner"), inner);
    EXPECT_EQ(ZNProtocol_Lookup([NSObject class], "FXCatInner"), nil);
    EXPECT_EQ(ZNProtocol_Lookup(Nil, "FXNoSuchProtocol"), nil);
    EXPECT_EQ(ZNProtocol_Lookup(Nil, "FXCatLone"), FXCatLoneProtocol()); // no class adopts it
    // Each module has its own copy of a compiled protocol: equal by name.
    EXPECT_TRUE(protocol_isEqual([Protocol lookup:"FXCatOuter"], @protocol(FXCatOuter)));
    EXPECT_TRUE(protocol_isEqual([Protocol lookup:"FXCatOther" forClass:[FXCatAdopter class]],
                                 @protocol(FXCatOther)));
    EXPECT_EQ([Protocol lookup:"FXCatOther" forClass:[NSObject class]], nil);

    // A class made after the collection is seen once the registry is invalidated.
    Protocol *late = define("FXLateP", {});
    ASSERT_TRUE(late) << error;
    EXPECT_EQ(ZNProtocol_Find("FXCatInner"), inner);
    EXPECT_TRUE(ZNProtocol_SameShape(inner, inner));
    EXPECT_TRUE(ZNProtocol_SameShape(@protocol(FXCatOther), late));
    EXPECT_FALSE(ZNProtocol_SameShape(@protocol(FXCatOuter), late));
}

TEST_F(Protocols, CheckImplementationNamesWhatIsMissing) {
    Protocol *p = define(
        "P", {{"a", "v16@0:8", true}, {"b:", "v24@0:8@16", false}, {"class", "#16@0:8", false}});
    ASSERT_TRUE(p) << error;
    ZNDStrHolder missing;
    EXPECT_FALSE(ZNProtocol_CheckImplementation([NSObject class], p, &missing));
    EXPECT_STREQ(missing.c_str(), "{P +a -b:}");

    // Adopted protocols follow with their own groups; types count too.
    Protocol *q = define("FXCheckQ", {{"hash", "v16@0:8", false}}, {p});
    ZNDStrHolder both;
    EXPECT_FALSE(ZNProtocol_CheckImplementation([NSObject class], q, &both));
    EXPECT_STREQ(both.c_str(), "{FXCheckQ -hash}{P +a -b:}");

    Protocol *met = define("FXCheckMet", {{"hash", "Q16@0:8", false}, {"class", "#16@0:8", true}});
    ZNDStrHolder none;
    EXPECT_TRUE(ZNProtocol_CheckImplementation([NSObject class], met, &none));
    EXPECT_STREQ(none.c_str(), "");
    EXPECT_FALSE(
        ZNProtocol_CheckImplementation([FXCatAdopter class], @protocol(FXCatOuter), nullptr));
}

TEST_F(Protocols, ListingsMatchPatternsAndNameEachOnce) {
    ZNDStrHolder all;
    ZNList_ClassProtocols([FXCatAdopter class], 1, &all, nullptr);
    EXPECT_STREQ(all.c_str(), "FXCatOuter FXCatInner FXCatOther");
    ZNDStrHolder own;
    ZNList_ClassProtocols([FXCatAdopter class], 0, &own, nullptr);
    EXPECT_STREQ(own.c_str(), "FXCatOuter FXCatOther");
    ZNDStrHolder hidden; // FXCatInner matches, but FXCatOuter, which adopts it, does not
    ZNList_ClassProtocols([FXCatAdopter class], 1, &hidden, "*In*");
    EXPECT_STREQ(hidden.c_str(), "");

    ZNDStrHolder everywhere;
    ZNDStr_Append(&everywhere, "x", 1);
    ZNList_Protocols(&everywhere, "FXCat*");
    std::string text = everywhere.c_str();
    EXPECT_EQ(text.rfind("x ", 0), 0u) << text;
    for (const char *name : {" FXCatOuter", " FXCatInner", " FXCatOther"}) {
        size_t at = text.find(name);
        EXPECT_NE(at, std::string::npos) << name;
        EXPECT_EQ(text.find(name, at + 1), std::string::npos) << name << " twice";
    }
    EXPECT_EQ(text.find("FXCatLone"), std::string::npos);
}

TEST_F(Protocols, EnumerateStopsWhenAsked) {
    ASSERT_TRUE(define("FXEnumP", {})) << error;
    int seen = 0;
    auto count = [](void *argument, Protocol *, void *) {
        ++*static_cast<int *>(argument);
        return 0;
    };
    EXPECT_EQ(ZNProtocol_Enumerate(&seen, count, nullptr), 0);
    EXPECT_GE(seen, 1);
    auto stop = [](void *argument, Protocol *p, void *) {
        if (strcmp(protocol_getName(p), "FXEnumP") != 0)
            return 0;
        *static_cast<Protocol **>(argument) = p;
        return 1;
    };
    Protocol *found = nil;
    EXPECT_EQ(ZNProtocol_Enumerate(&found, stop, nullptr), 1);
    EXPECT_EQ(found, objc_getProtocol("FXEnumP"));
}

namespace {
// What `print` writes to standard output, through a file under the test home.
template <class F> std::string printed(F print) {
    const char *home = getenv("KEL_TEST_HOME");
    std::string dir = home && *home ? home : "/tmp";
    mkdir(dir.c_str(), 0700);
    std::string path = dir + "/protocol-dump";
    fflush(stdout);
    int saved = dup(1);
    FILE *file = fopen(path.c_str(), "w+");
    if (!file || saved < 0)
        return "<cannot redirect>";
    dup2(fileno(file), 1);
    print();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    rewind(file);
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    fclose(file);
    return text;
}

struct Script {
    std::vector<int> results; // answer per call; 0 after the end
    std::vector<std::string> seen;
};

int scripted(void *argument, Protocol *, struct objc_method_description *d, void *) {
    Script *s = static_cast<Script *>(argument);
    s->seen.push_back(sel_getName(d->name));
    size_t i = s->seen.size() - 1;
    return i < s->results.size() ? s->results[i] : 0;
}
} // namespace

TEST_F(Protocols, EnumerateMethodsFollowsStopResults) {
    Protocol *p = define("FXWalkP", {{"znWalkA", "v16@0:8", false},
                                     {"znWalkB", "v16@0:8", false},
                                     {"znWalkC", "v16@0:8", false}});
    ASSERT_TRUE(p) << error;
    struct Case {
        std::vector<int> results;
        int expected;
        size_t calls;
    } cases[] = {{{}, 0, 3}, {{0, 1}, 1, 2}, {{0, 3}, 0, 2}, {{2, 2, 2}, 0, 3}};
    for (const Case &c : cases) {
        Script s{c.results, {}};
        EXPECT_EQ(ZNProtocol_EnumerateMethods(&s, p, 0, scripted, nullptr), c.expected);
        EXPECT_EQ(s.seen.size(), c.calls);
    }
    Script s;
    EXPECT_EQ(ZNProtocol_EnumerateMethods(&s, p, 0, scripted, nullptr), 0);
    EXPECT_EQ(s.seen, (std::vector<std::string>{"znWalkA", "znWalkB", "znWalkC"}));
    // No class-method list, a non-protocol and no function: nothing is called.
    Script none;
    EXPECT_EQ(ZNProtocol_EnumerateMethods(&none, p, 1, scripted, nullptr), 0);
    EXPECT_EQ(ZNProtocol_EnumerateMethods(&none, nil, 0, scripted, nullptr), 0);
    EXPECT_EQ(
        ZNProtocol_EnumerateMethods(&none, (Protocol *)[NSObject class], 0, scripted, nullptr), 0);
    EXPECT_EQ(ZNProtocol_EnumerateMethods(&none, p, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(none.seen.empty());
}

TEST_F(Protocols, DumpPrintsNameAdoptedAndBothSides) {
    Protocol *p = define("FXDumpP",
                         {{"znDumpMake", "@16@0:8", true},
                          {"znDumpA", "v16@0:8", false},
                          {"znDumpB", "q16@0:8", false}},
                         { @protocol (FXCatInner), @protocol (FXCatOther) });
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(printed([&] { ZNProtocol_Dump(p); }), "PROTOCOL: FXDumpP\n"
                                                    "Protocols:\n"
                                                    "  0: FXCatInner\n"
                                                    "  1: FXCatOther\n"
                                                    "Class methods:\n"
                                                    "  0: znDumpMake [@16@0:8]\n"
                                                    "Instance methods:\n"
                                                    "  0: znDumpA [v16@0:8]\n"
                                                    "  1: znDumpB [q16@0:8]\n");
    Protocol *empty = define("FXDumpEmptyP", {});
    ASSERT_TRUE(empty) << error;
    EXPECT_EQ(printed([&] { ZNProtocol_Dump(empty); }),
              "PROTOCOL: FXDumpEmptyP\nProtocols: NULL\nClass methods:\nInstance methods:\n");
    EXPECT_EQ(printed([] { ZNProtocol_DumpMethods(nullptr); }), "");
    EXPECT_EQ(printed([] { ZNProtocol_Dump(nil); }), "not a protocol: 0x0\n");
}

TEST_F(Protocols, ListMethodsAnswerAdoptedAndClassProtocols) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    Protocol *inner = ZNProtocol_Lookup([FXCatAdopter class], "FXCatInner");
    Protocol *outer = ZNProtocol_Lookup([FXCatAdopter class], "FXCatOuter");
    ASSERT_TRUE(inner && outer);
    List *sub = [outer getSubprotocols];
    ASSERT_EQ([sub count], 1u);
    EXPECT_EQ([sub objectAt:0], (id)inner);
    EXPECT_EQ([sub objectAt:1], nil);
    EXPECT_EQ([[inner getSubprotocols] count], 0u);

    List *own = [Protocol getProtocolsForClass:[FXCatAdopter class]];
    ASSERT_EQ([own count], 2u);
    EXPECT_STREQ(protocol_getName((Protocol *)[own objectAt:0]), "FXCatOuter");
    EXPECT_STREQ(protocol_getName((Protocol *)[own objectAt:1]), "FXCatOther");
    // Superclasses' protocols are not included; bad classes give an empty list.
    Class sub2 = objc_allocateClassPair([FXCatAdopter class], "FXListAdopterSub", 0);
    objc_registerClassPair(sub2);
    EXPECT_EQ([[Protocol getProtocolsForClass:sub2] count], 0u);
    EXPECT_EQ([[Protocol getProtocolsForClass:Nil] count], 0u);
    EXPECT_EQ([[Protocol getProtocolsForClass:(Class) [[NSObject new] autorelease]] count], 0u);

    // The list retains its members once each and releases them when freed.
    NSObject *member = [NSObject new];
    // The class symbol is not exported: other modules find List by name.
    List *list = [[objc_lookUpClass("List") alloc] init];
    [list addObjectIfAbsent:member];
    [list addObjectIfAbsent:member];
    [list addObject:nil];
    EXPECT_EQ([list count], 1u);
    EXPECT_EQ([member retainCount], 2u);
    [list release];
    EXPECT_EQ([member retainCount], 1u);
    [member release];
    [pool release];
}

TEST_F(Protocols, ProtocolObjectsLiveInFoundationCollections) {
    Protocol *made = define("FXCollectedP", {{"znCollected", "v16@0:8", false}});
    ASSERT_TRUE(made) << error;
    Protocol *compiled = @protocol(FXCatOuter);
    NSArray *array = nil;
    id raised = ZNGuard([&] { array = [NSArray arrayWithObjects:(id)made, (id)compiled, nil]; });
    ASSERT_EQ(raised, nil) << [[(NSException *)raised reason] UTF8String];
    EXPECT_EQ([array count], 2u);
    NSUInteger index = 0;
    raised = ZNGuard([&] { index = [array indexOfObject:(id)compiled]; });
    ASSERT_EQ(raised, nil) << [[(NSException *)raised reason] UTF8String];
    EXPECT_EQ(index, 1u);
    // The fixture library's copy of FXCatOuter is another object, equal by name.
    Protocol *otherCopy = ZNProtocol_Lookup([FXCatAdopter class], "FXCatOuter");
    NSSet *set = [NSSet setWithObjects:(id)made, (id)compiled, (id)made, (id)otherCopy, nil];
    EXPECT_EQ([set count], 2u);
    EXPECT_TRUE([set containsObject:(id)made]);
    EXPECT_FALSE([set containsObject:(id) @protocol(FXCatOther)]);
    EXPECT_NE(std::string([[array description] UTF8String]).find("FXCollectedP"),
              std::string::npos);
    EXPECT_STREQ([made name], "FXCollectedP");
    EXPECT_EQ([made _instance_methods] != nullptr, true);
    EXPECT_EQ([made _class_methods], nullptr);
}

TEST_F(Protocols, ExpertSixTracesDefinitions) {
    unsigned char savedExpert = ZNOpt_Expert, savedVerbose = ZNOpt_Verbose;
    ZNOpt_Expert = 6;
    ZNOpt_Verbose = 1;
    LogCapture log;
    ZNProtocol_Invalidate();
    EXPECT_TRUE(define("FXTracedP", {}));
    EXPECT_EQ(ZNCategory_DefineProtocol(ZNCategory_New(Nil, "x", lang, lang), nullptr, nullptr),
              nil);
    ZNCategory_Install(ZNCategory_New([FXCatSub class], nullptr, lang, lang), nullptr);
    ZNCategory_Install(ZNCategory_New([FXCatSub class], "Named", lang, lang), nullptr);
    ZNOpt_Expert = savedExpert;
    ZNOpt_Verbose = savedVerbose;
    for (const char *line :
         {"defining protocol FXTracedP", "defining protocol <null>", "collecting protocols...",
          "  ...done.", "defining category FXCatSub()", "defining category FXCatSub(Named)"})
        EXPECT_TRUE(log.contains(line)) << line << " in:\n" << log.text();
}
