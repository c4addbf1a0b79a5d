// Instance, class and extra variables, and the accessor implementations.
#include <gtest/gtest.h>

#include "RaisedText.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "VarFixtures.h"

#include <objc/message.h>
#include <objc/runtime.h>

#include <functional>
#include <string>

namespace {

class Vars : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

NSString *S(const char *s) { return [NSString stringWithUTF8String:s]; }

template <class F> IMP asImp(F *function) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

template <class F> F *asFunction(IMP imp) {
    return reinterpret_cast<F *>(reinterpret_cast<void (*)(void)>(imp));
}

// ---- Instance variables ----

TEST_F(Vars, IvarsAreReadAndWrittenThroughTheConverters) {
    FXVarHolder *h = [[[FXVarHolder alloc] init] autorelease];
    h->mode = 6;
    struct Case {
        const char *name;
        id stored;
        const char *fetched;
    } cases[] = {
        {"c", [NSNumber numberWithInt:-3], "-3"},
        {"us", [NSNumber numberWithInt:65535], "65535"},
        {"i", S("-77"), "-77"},
        {"big", [NSNumber numberWithLongLong:(1LL << 40) + 5], "1099511627781"},
        {"flags", [NSNumber numberWithInt:5], "5"},
        {"ratio", [NSNumber numberWithDouble:2.5], "2.5"},
        {"action", S("count"), "count"},
        {"title", S("hello"), "hello"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(raised([&] { ZNIvar_Set(h, NULL, c.stored, S(c.name)); }), "(none)");
        EXPECT_EQ(text(ZNIvar_Get(h, NULL, S(c.name))), c.fetched);
    }
    // The C memory holds the full 64-bit value, and the neighbouring bit field is untouched.
    EXPECT_EQ(h->big, (1LL << 40) + 5);
    EXPECT_EQ(h->flags, 5u);
    EXPECT_EQ(h->mode, 6u);
    EXPECT_STREQ(sel_getName(h->action), "count");

    // An object ivar retains its new value and releases the one it replaces.
    NSString *first = [[NSMutableString alloc] initWithString:@"first"];
    ZNIvar_Set(h, NULL, first, @"title");
    EXPECT_EQ(h->title, first);
    EXPECT_EQ([first retainCount], 2u);
    ZNIvar_Set(h, NULL, nil, @"title");
    EXPECT_EQ(h->title, nil);
    EXPECT_EQ([first retainCount], 1u);
    [first release];
}

TEST_F(Vars, IvarNamesAndPresence) {
    FXVarChild *child = [[[FXVarChild alloc] init] autorelease];
    EXPECT_EQ(text(ZNIvar_Names(child)),
              text([NSArray arrayWithObjects:@"isa", @"c", @"us", @"i", @"big", @"flags", @"mode",
                                             @"ratio", @"action", @"title", @"uRLString", @"extra",
                                             nil]));
    EXPECT_EQ(ZNIvar_Names(nil), nil);
    EXPECT_TRUE(ZNIvar_Has(child, NULL, @"extra"));
    EXPECT_TRUE(ZNIvar_Has(child, NULL, @"big"));
    EXPECT_FALSE(ZNIvar_Has(child, NULL, @"nope"));
    EXPECT_FALSE(ZNIvar_Has(nil, NULL, @"big"));
    EXPECT_FALSE(ZNIvar_Has([[[FXVarHolder alloc] init] autorelease], NULL, @"extra"));
}

TEST_F(Vars, IvarFailuresRaiseAndChangeNothing) {
    FXVarHolder *h = [[[FXVarHolder alloc] init] autorelease];
    h->i = 12;
    std::string name = text(h);
    NSArray *bad = [NSArray arrayWithObject:@"x"];
    struct Case {
        std::function<void()> work;
        std::string expected;
    } cases[] = {
        {[] { ZNIvar_Get(nil, NULL, @"i"); },
         "NSInvalidArgumentException: cannot access ivar of nil object"},
        {[] { ZNIvar_Set(nil, NULL, @"1", @"i"); },
         "NSInvalidArgumentException: cannot set ivar of nil object"},
        {[&] { ZNIvar_Get(h, NULL, nil); }, "NSInvalidArgumentException: illegal ivar (null)"},
        {[&] { ZNIvar_Has(h, NULL, nil); }, "NSInvalidArgumentException: illegal ivar (null)"},
        {[&] { ZNIvar_Get(h, NULL, @"nope"); },
         "NSInvalidArgumentException: " + name + " has no instance variable nope"},
        {[&] { ZNIvar_Set(h, NULL, @"1", @"nope"); },
         "NSInvalidArgumentException: " + name + " has no instance variable nope"},
        {[&] { ZNIvar_Set(h, NULL, bad, @"i"); },
         "NSGenericException: error setting ivar i of " + name + " --- object " +
             text(ZNId_ToString(bad)) + " is not an integer"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(raised(c.work), c.expected);
    EXPECT_EQ(h->i, 12);
}

TEST_F(Vars, IvarsOfAClassObjectCanBeRead) {
    Class cls = [FXVarHolder class];
    ASSERT_TRUE(ZNIvar_Has(cls, NULL, @"name"));
    EXPECT_EQ(text(ZNIvar_Get(cls, NULL, @"name")), "FXVarHolder");
    EXPECT_EQ([ZNIvar_Get(cls, NULL, @"instance_size") longValue],
              (long)class_getInstanceSize(cls));
    EXPECT_EQ(raised([&] { ZNIvar_Set(cls, NULL, @"Other", @"name"); }),
              "NSInvalidArgumentException: refusing to modify class variable");
    EXPECT_STREQ(class_getName(cls), "FXVarHolder");
}

// ---- Class variables ----

TEST_F(Vars, ClassVariablesAreDeclaredInheritedAndOverridden) {
    Class base = [FXCVarBase class], middle = [FXCVarMiddle class], leaf = [FXCVarLeaf class];
    ZNCVar_Declare(base, [NSArray arrayWithObjects:@"count", @"label", nil]);

    BOOL found = NO;
    EXPECT_EQ(ZNCVar_Lookup(leaf, @"count", &found), nil);
    EXPECT_TRUE(found);
    EXPECT_EQ(ZNCVar_Get(base, @"count"), nil); // declared: nil, not an exception
    EXPECT_EQ(ZNCVar_Dictionary(leaf, @"count"), ZNNilObject);

    ZNCVar_Set(base, @"count", @"1");
    ZNCVar_Set(middle, @"count", @"2");
    EXPECT_EQ(text(ZNCVar_Get(base, @"count")), "1");
    EXPECT_EQ(text(ZNCVar_Get(middle, @"count")), "2");
    EXPECT_EQ(text(ZNCVar_Get(leaf, @"count")), "2"); // the nearest class's value

    // Declaring again keeps values; setting nil holds ZNNil.
    ZNCVar_Declare(base, [NSArray arrayWithObject:@"count"]);
    EXPECT_EQ(text(ZNCVar_Get(base, @"count")), "1");
    ZNCVar_Set(middle, @"count", nil);
    EXPECT_EQ(ZNCVar_Lookup(leaf, @"count", &found), nil);
    EXPECT_TRUE(found);
    EXPECT_EQ(text(ZNCVar_Get(base, @"count")), "1");

    // The categories reach the same variables.
    [FXCVarLeaf cvarSet:@"label" toValue:@"leaf"];
    EXPECT_EQ(text([FXCVarLeaf cvarGet:@"label"]), "leaf");
    EXPECT_EQ([FXCVarMiddle cvarGet:@"label"], nil);
    [FXCVarLeaf cvarDeclare:[NSArray arrayWithObjects:@"label", @"own", nil]];
    EXPECT_EQ(text([FXCVarLeaf cvarGet:@"label"]), "leaf");
    EXPECT_EQ(raised([] { [FXCVarMiddle cvarGet:@"own"]; }),
              "NSInvalidArgumentException: class FXCVarMiddle has no key 'own'");
}

TEST_F(Vars, UndeclaredClassVariablesRaise) {
    EXPECT_EQ(ZNCVar_Lookup([FXCVarLeaf class], @"undeclared", NULL), nil);
    EXPECT_EQ(raised([] { ZNCVar_Get([FXCVarLeaf class], @"undeclared"); }),
              "NSInvalidArgumentException: class FXCVarLeaf has no key 'undeclared'");
    EXPECT_EQ(raised([] { ZNCVar_Set(Nil, @"x", @"1"); }),
              "NSInvalidArgumentException: class Nil has no key 'x'");

    // A per-object class is named by the class it was made from, unless in expert mode.
    Class perObject = objc_lookUpClass("@FXCVarBase@0x10");
    if (!perObject) {
        perObject = objc_allocateClassPair([FXCVarBase class], "@FXCVarBase@0x10", 0);
        objc_registerClassPair(perObject);
    }
    EXPECT_EQ(raised([&] { ZNCVar_Get(perObject, @"undeclared"); }),
              "NSInvalidArgumentException: class FXCVarBase has no key 'undeclared'");
    unsigned char expert = ZNOpt_Expert;
    ZNOpt_Expert = 1;
    EXPECT_EQ(raised([&] { ZNCVar_Get(perObject, @"undeclared"); }),
              "NSInvalidArgumentException: class @FXCVarBase@0x10 has no key 'undeclared'");
    ZNOpt_Expert = expert;
}

TEST_F(Vars, ClassVariablesUnderTheRootClassObject) {
    Class root = objc_lookUpClass("FXOldRoot"), child = objc_lookUpClass("FXOldRootChild");
    ASSERT_TRUE(root && child);
    ASSERT_EQ(class_getSuperclass(root), objc_lookUpClass("Object"));
    auto set = asFunction<void(id, SEL, id, id)>(objc_msg_lookup((id)root, @selector(cvarSet:
                                                                                     toValue:)));
    auto get = asFunction<id(id, SEL, id)>(objc_msg_lookup((id)child, @selector(cvarGet:)));
    auto declare =
        asFunction<void(id, SEL, id)>(objc_msg_lookup((id)root, @selector(cvarDeclare:)));
    declare((id)root, @selector(cvarDeclare:), [NSArray arrayWithObject:@"old"]);
    EXPECT_EQ(get((id)child, @selector(cvarGet:), @"old"), nil);
    set((id)root, @selector(cvarSet:toValue:), @"old", @"value");
    EXPECT_EQ(text(get((id)child, @selector(cvarGet:), @"old")), "value");
}

// ---- Extra variables ----

TEST_F(Vars, ExtraVariablesAreSetReadAndLookedUp) {
    FXVarTracked *object = [[[FXVarTracked alloc] init] autorelease];
    EXPECT_EQ(ZNXVar_Keys(object), nil); // never had one: nil, not an empty array
    EXPECT_EQ(ZNXVar_Lookup(object, NULL, @"a"), nil);
    EXPECT_FALSE(ZNXVar_Has(object, NULL, @"a"));

    ZNXVar_Set(object, NULL, @"one", @"a");
    ZNXVar_SetOrNil(object, NULL, nil, @"b");
    EXPECT_EQ(text(ZNXVar_Get(object, NULL, @"a")), "one");
    EXPECT_EQ(ZNXVar_Lookup(object, NULL, @"b"), ZNNilObject);
    EXPECT_TRUE(ZNXVar_Has(object, NULL, @"b")); // nil through the nil-mapping setter is present
    EXPECT_EQ(ZNXVar_Get(object, NULL, @"b"), nil);
    NSArray *keys = ZNXVar_Keys(object);
    EXPECT_EQ([keys count], 2u);
    EXPECT_TRUE([keys containsObject:@"a"] && [keys containsObject:@"b"]);
    // The dictionary is the object's own and is not itself registered.
    id vars = ZNId_VarDictionary(object);
    EXPECT_EQ([vars count], 2u);
    EXPECT_FALSE(ZNId_Lookup(vars));

    std::string name = [ZNId_ToString(object) UTF8String];
    EXPECT_EQ(raised([&] { ZNXVar_Get(object, NULL, @"nope"); }),
              "NSInvalidArgumentException: object " + name + " has no key 'nope'");
    FXVarTracked *fresh = [[[FXVarTracked alloc] init] autorelease];
    EXPECT_NE(raised([&] { ZNXVar_Set(fresh, NULL, nil, @"a"); }), "(none)");
    EXPECT_NE(raised([&] { ZNXVar_Set(fresh, NULL, @"x", nil); }), "(none)");
    EXPECT_EQ(ZNXVar_Keys(fresh), nil); // a refused store creates no dictionary

    // The category methods.
    [object takekValue:nil forXVar:@"c"];
    [object takekValue:@"three" forXVar:@"d"];
    EXPECT_TRUE([object hasXVar:@"c"]);
    EXPECT_EQ([object valueForXVar:@"c"], nil);
    EXPECT_EQ(text([object valueForXVar:@"d"]), "three");
    EXPECT_FALSE([object hasXVar:@"e"]);
    EXPECT_EQ(raised([&] { [object valueForXVar:@"e"]; }),
              "NSInvalidArgumentException: object " + name + " has no key 'e'");
}

TEST_F(Vars, TheDictionaryIsReleasedWhenItsObjectIsFreed) {
    int before = [FXVarTracked freedCount];
    FXVarTracked *object = [[FXVarTracked alloc] init];
    FXVarTracked *value = [[FXVarTracked alloc] init];
    ZNXVar_Set(object, NULL, value, @"held");
    [value release];
    EXPECT_EQ([FXVarTracked freedCount], before); // the dictionary holds it
    [object release];
    EXPECT_EQ([FXVarTracked freedCount], before + 2);
    EXPECT_FALSE(ZNId_Lookup(object));
}

// A kept value that is no dictionary is neither messaged nor replaced.
TEST_F(Vars, AForeignKeptValueIsLeftAlone) {
    FXVarTracked *object = [[[FXVarTracked alloc] init] autorelease];
    id word = (id)(uintptr_t)0x1234;
    ASSERT_EQ(ZNId_Keep(object, word), word);
    LogCapture log;
    EXPECT_EQ(ZNXVar_Lookup(object, NULL, @"a"), nil);
    EXPECT_EQ(ZNXVar_Keys(object), nil);
    EXPECT_EQ(raised([&] { ZNXVar_Set(object, NULL, @"x", @"a"); }),
              "NSInvalidArgumentException: object " +
                  std::string([ZNId_ToString(object) UTF8String]) + " cannot hold variables");
    EXPECT_TRUE(log.contains("Assertion failed"));
    EXPECT_EQ(ZNId_KeptValue(object), word);
    ZNId_Keep(object, nil);
}

// ---- Accessor implementations ----

TEST_F(Vars, AccessorImplementationsWorkAsMethods) {
    Class cls = [FXVarChild class];
    class_addMethod(cls, sel_registerName("title"), asImp(ZNIvar_GetterImp), "@@:");
    class_addMethod(cls, sel_registerName("setTitle:"), asImp(ZNIvar_SetterImp), "v@:@");
    class_addMethod(cls, sel_registerName("setURLString:"), asImp(ZNIvar_SetterImp), "v@:@");
    class_addMethod(cls, sel_registerName("putTitle:"), asImp(ZNIvar_SetterImp), "v@:@");
    class_addMethod(cls, sel_registerName("colour"), asImp(ZNXVar_GetterImp), "@@:");
    class_addMethod(cls, sel_registerName("setColour:"), asImp(ZNXVar_SetterImp), "v@:@");
    FXVarChild *child = [[[FXVarChild alloc] init] autorelease];

    // Through the send engine.
    auto send = [&](const char *selector, id argument, id *result) {
        ZNDStrHolder err;
        ZNMethodDesc buffer;
        Class found = Nil;
        ZNMethodDesc *desc =
            ZNSend_FindMethod(child, &found, sel_registerName(selector), NULL, &buffer, NULL, &err);
        if (!desc)
            return std::string(err.c_str());
        void *values[3] = {nullptr, nullptr, argument};
        id exception = nil;
        void *out = nullptr;
        int status = ZNSend_Call(&err, ZNLang_ObjC, ZNSEND_PLAIN, child, desc, argument ? 3 : 2,
                                 values, &out, &exception, 0, 0);
        if (result)
            *result = (id)out;
        if (exception)
            return std::string([[(NSException *)exception reason] UTF8String]);
        return status ? std::string(err.c_str()) : std::string();
    };
    EXPECT_EQ(send("setTitle:", @"sent", NULL), "");
    EXPECT_EQ(text(child->title), "sent");
    id result = nil;
    EXPECT_EQ(send("title", nil, &result), "");
    EXPECT_EQ(text(result), "sent");
    EXPECT_EQ(send("putTitle:", @"x", NULL), "bad set method putTitle:");

    // As plain messages: setURLString: writes uRLString (first letter lowered only).
    [child performSelector:sel_registerName("setURLString:") withObject:@"http://here"];
    EXPECT_EQ(text(child->uRLString), "http://here");
    EXPECT_EQ(text([child performSelector:sel_registerName("title")]), "sent");

    // Extra-variable accessors, nil mapped to ZNNil.
    [child performSelector:sel_registerName("setColour:") withObject:@"red"];
    EXPECT_EQ(text(ZNXVar_Get(child, NULL, @"colour")), "red");
    [child performSelector:sel_registerName("setColour:") withObject:nil];
    EXPECT_EQ(ZNXVar_Lookup(child, NULL, @"colour"), ZNNilObject);
    EXPECT_EQ([child performSelector:sel_registerName("colour")], nil);
    EXPECT_EQ(raised([&] { ZNXVar_SetterImp(child, sel_registerName("colour"), @"x"); }),
              "NSInvalidArgumentException: bad set method colour");
}

} // namespace
