// Run-time classes: names, creation and redefinition, ivar layout,
// renaming and removal (and which lookups see them), posing's refusal,
// per-object class disposal and dispatch refreshes.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "TestLangDispatch.h"
#include "ZNRuntimeClasses.h"
#include "ZNRuntimeMethods.h"
#include "ZNRuntimeMirrors.h"

#include <objc/runtime.h>

#include <string>
#include <vector>

// What compiled class references call at each use (not in the modern header).
extern "C" id objc_get_class(const char *name);

// A class that compiled code names but that only exists once a test
// defines it at run time; the linker wants the module marker of a class.
@interface ZNCTLate : NSObject
@end
extern "C" {
extern const char __objc_class_name_ZNCTLate;
const char __objc_class_name_ZNCTLate = 0;
}

namespace {

// Every way a class is found by name: the core's, the runtime's (also the
// one compiled class references call), and Foundation's.
struct Lookups {
    Class core, getClass, compiled, lookUp, foundation;
};
Lookups lookUpAll(const char *name) {
    return {ZNClass_Load(name), objc_getClass(name), (Class)objc_get_class(name),
            objc_lookUpClass(name), NSClassFromString([NSString stringWithUTF8String:name])};
}
void expectAllFind(const char *name, Class expected) {
    Lookups l = lookUpAll(name);
    EXPECT_EQ(l.core, expected) << name;
    EXPECT_EQ(l.getClass, expected) << name;
    EXPECT_EQ(l.compiled, expected) << name;
    EXPECT_EQ(l.lookUp, expected) << name;
    EXPECT_EQ(l.foundation, expected) << name;
}
// objc_get_class aborts on a missing class: only the others are asked.
void expectNoneFind(const char *name) {
    EXPECT_EQ(ZNClass_Load(name), Nil) << name;
    EXPECT_EQ(objc_getClass(name), Nil) << name;
    EXPECT_EQ(objc_lookUpClass(name), Nil) << name;
    EXPECT_EQ(NSClassFromString([NSString stringWithUTF8String:name]), Nil) << name;
}

class ClassTest : public ::testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
    // A unique name per test, so that tests never meet each other's classes.
    std::string unique(const char *stem) {
        return std::string(stem) + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    Class define(Class superclass, const std::string &name, int redefineOk = 1) {
        ZNDStrHolder err;
        Class cls = ZNClass_Create(superclass, name.c_str(), redefineOk, &err);
        EXPECT_TRUE(cls) << err.c_str();
        if (cls) {
            EXPECT_TRUE(ZNClass_Register(cls));
        }
        return cls;
    }
    std::string createError(Class superclass, const char *name, int redefineOk) {
        ZNDStrHolder err;
        EXPECT_EQ(ZNClass_Create(superclass, name, redefineOk, &err), Nil) << name;
        return err.c_str();
    }
    std::string renameError(Class cls, const char *name) {
        ZNDStrHolder err;
        EXPECT_EQ(ZNClass_Rename(cls, name, &err), 1) << name;
        return err.c_str();
    }
};

std::string raisedReason(Class poser, Class target) {
    id raised = ZNGuard([&] { ZNClass_PoseAs(poser, target); });
    return raised ? [[raised reason] UTF8String] : "(nothing raised)";
}

long answerOne(id, SEL) { return 1; }
long answerTwo(id, SEL) { return 2; }
typedef long (*AnswerFn)(id, SEL);
IMP asImp(AnswerFn f) { return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(f)); }

} // namespace

TEST_F(ClassTest, NameCheck) {
    struct Case {
        const char *name;
        const char *error;
    } cases[] = {
        {"Foo~1~", ""},
        {"@Foo@1a2b", ""},
        {"_x9", ""},
        {"9Foo", "illegal character in class name '9'"},
        {"Foo-Bar", "illegal character in class name '-'"},
        {"Foo@1", "illegal character in class name '@'"},
        {"@Foo@1@2", "illegal character in class name '@'"},
        {nullptr, "NULL class name"},
    };
    for (const Case &c : cases) {
        ZNDStrHolder err;
        EXPECT_EQ(ZNClass_CheckName(c.name, "class", &err), *c.error ? 1 : 0)
            << (c.name ? c.name : "NULL");
        EXPECT_EQ(std::string(err.c_str()), c.error);
    }
}

TEST_F(ClassTest, ShownNameHidesPerObjectClassesUnlessExpert) {
    Class own = define([NSString class], unique("@ZNCTShown@"));
    EXPECT_STREQ(ZNClass_ShownName(Nil), "Nil");
    EXPECT_STREQ(ZNClass_ShownName([NSObject class]), "NSObject");
    EXPECT_STREQ(ZNClass_ShownName(own), "NSString");
    EXPECT_STREQ(ZNClass_ShownName(object_getClass((id)own)), "NSString");
    ZNOpt_Expert = 1;
    EXPECT_STREQ(ZNClass_ShownName(own), class_getName(own));
}

TEST_F(ClassTest, CreateRefusals) {
    Class base = define([NSObject class], unique("ZNCTBase"));
    Class instanceClass = define([NSObject class], unique("@ZNCTInst@"));
    EXPECT_EQ(createError(base, class_getName(base), 1),
              "cannot define class to be subclass of itself");
    EXPECT_EQ(createError(Nil, "Nil", 1), "cannot define class to be subclass of itself");
    EXPECT_EQ(createError(instanceClass, "ZNCTUnderInstance", 1), "cannot subclass instance");
    EXPECT_EQ(createError([NSObject class], class_getName(base), 0),
              "class " + std::string(class_getName(base)) + " already exists");
    EXPECT_EQ(createError([NSString class], "NSObject", 1),
              "redefining class NSObject is not a good idea!");
    EXPECT_EQ(createError(Nil, "Object", 1), "redefining class Object is not a good idea!");
    EXPECT_EQ(createError([NSObject class], "NSString", 1),
              "cannot redefine class NSString (class NSString was not created at run time)");
    EXPECT_EQ(createError([NSObject class], "9Bad", 1), "illegal character in class name '9'");
}

TEST_F(ClassTest, RedefinitionRenamesTheOldClassWithASharedCounter) {
    std::string name = unique("ZNCTRedef");
    Class first = define([NSObject class], name);
    id oldInstance = [[first alloc] init];
    Class subOfFirst = define(first, unique("ZNCTRedefSub"));

    Class second = define([NSObject class], name);
    ASSERT_NE(first, second);
    std::string firstName = class_getName(first);
    ASSERT_EQ(firstName.compare(0, name.size() + 1, name + "~"), 0) << firstName;
    int counter = atoi(firstName.c_str() + name.size() + 1);
    EXPECT_EQ(firstName, name + "~" + std::to_string(counter) + "~");
    EXPECT_EQ(std::string(class_getName(object_getClass((id)first))), firstName);

    // Another name's redefinition takes the next number.
    std::string other = unique("ZNCTRedefOther");
    Class otherFirst = define([NSObject class], other);
    define([NSObject class], other);
    EXPECT_EQ(std::string(class_getName(otherFirst)),
              other + "~" + std::to_string(counter + 1) + "~");

    Class third = define([NSObject class], name);
    EXPECT_EQ(std::string(class_getName(second)), name + "~" + std::to_string(counter + 2) + "~");

    expectAllFind(name.c_str(), third);
    // Compiled class references find the class now holding the name.
    Class late = define([NSObject class], "ZNCTLate");
    EXPECT_EQ([ZNCTLate class], late);
    Class lateAgain = define([NSObject class], "ZNCTLate");
    EXPECT_EQ([ZNCTLate class], lateAgain);
    expectAllFind(firstName.c_str(), first);
    // Instances and subclasses stay with the old class.
    EXPECT_EQ(object_getClass(oldInstance), first);
    EXPECT_EQ(class_getSuperclass(subOfFirst), first);
    EXPECT_FALSE(ZNClass_IsDead(first));
    [oldInstance release];
}

TEST_F(ClassTest, IvarLayoutUsesRealAlignment) {
    ZNDStrHolder err;
    Class cls = ZNClass_Create([NSObject class], unique("ZNCTIvars").c_str(), 1, &err);
    ASSERT_TRUE(cls) << err.c_str();
    ASSERT_EQ(class_getInstanceSize(cls), 8u);
    ASSERT_EQ(ZNTypedef_Define("ZNCTCount", "q", 0, &err), 0) << err.c_str();
    const char *pairs[] = {"i", "a", "c", "b", "i", "c", "d", "e", "ZNCTCount", "f"};
    const char *types[] = {"i", "c", "i", "d", "q"};
    ASSERT_EQ(ZNClass_SetIvars(nullptr, cls, [NSObject class], 5, pairs, &err), 0) << err.c_str();
    EXPECT_EQ(class_getInstanceSize(cls), 40u);
    ASSERT_TRUE(ZNClass_Register(cls)); // the runtime answers ivars of registered classes only
    ptrdiff_t offsets[] = {8, 12, 16, 24, 32};
    for (int i = 0; i < 5; i++) {
        Ivar ivar = class_getInstanceVariable(cls, pairs[2 * i + 1]);
        ASSERT_TRUE(ivar) << pairs[2 * i + 1];
        EXPECT_EQ(ivar_getOffset(ivar), offsets[i]) << pairs[2 * i + 1];
        EXPECT_STREQ(ivar_getTypeEncoding(ivar), types[i]);
    }
    id object = [[cls alloc] init];
    *(double *)((char *)object + 24) = 2.5;
    EXPECT_EQ(*(double *)((char *)object + 24), 2.5);
    [object release];
}

TEST_F(ClassTest, IvarErrorsLeaveTheClassUnchanged) {
    ZNDStrHolder err;
    Class base = ZNClass_Create([NSObject class], unique("ZNCTIvarBase").c_str(), 1, &err);
    const char *basePairs[] = {"i", "inherited"};
    ASSERT_EQ(ZNClass_SetIvars(nullptr, base, [NSObject class], 1, basePairs, &err), 0)
        << err.c_str();
    ZNClass_Register(base);
    Class cls = ZNClass_Create(base, unique("ZNCTIvarSub").c_str(), 1, &err);
    ASSERT_TRUE(cls) << err.c_str();
    size_t size = class_getInstanceSize(cls);

    struct Case {
        std::vector<const char *> pairs;
        std::string error;
    } cases[] = {
        {{"i", "ok", "v", "x"}, "ivar cannot be void type"},
        {{"i", "x", "c", "x"}, "duplicate declaration of ivar x"},
        {{"i", "inherited"},
         "ivar inherited already declared in " + std::string(class_getName(base))},
        {{"i", "isa"}, "ivar isa already declared in NSObject"},
        {{"ri", "x"}, "ivar type cannot have qualifiers (ri)"},
        {{"no such type", "x"}, "illegal ivar type (parse error near token \"no\")"},
    };
    for (const Case &c : cases) {
        ZNDStrHolder caseErr;
        EXPECT_EQ(
            ZNClass_SetIvars(nullptr, cls, base, (int)c.pairs.size() / 2, c.pairs.data(), &caseErr),
            1);
        EXPECT_EQ(std::string(caseErr.c_str()), c.error);
        EXPECT_EQ(class_getInstanceSize(cls), size);
        EXPECT_FALSE(class_getInstanceVariable(cls, "ok"));
    }
    EXPECT_EQ(ZNClass_SetIvars(nullptr, cls, base, 0, nullptr, &err), 0);
    ZNClass_Dispose(cls);
}

TEST_F(ClassTest, RenameIsSeenByEveryLookupAndTellsTheLanguages) {
    std::string name = unique("ZNCTRen"), renamed = unique("ZNCTRenamed");
    Class cls = define([NSObject class], name);
    static std::vector<std::string> told;
    told.clear();
    ZNLang *lang = ZNLang_New("ClassRenameProbe", nullptr);
    ASSERT_TRUE(lang);
    lang->classNameChanged = [](Class changed, const char *oldName) {
        told.push_back(std::string(class_getName(changed)) + "<-" + oldName);
    };

    ZNDStrHolder err;
    ASSERT_EQ(ZNClass_Rename(cls, renamed.c_str(), &err), 0) << err.c_str();
    lang->classNameChanged = nullptr;
    expectAllFind(renamed.c_str(), cls);
    expectNoneFind(name.c_str());
    EXPECT_EQ(told, std::vector<std::string>{renamed + "<-" + name});
    // The old name is free for a new class.
    Class fresh = define([NSObject class], name);
    EXPECT_NE(fresh, cls);
    expectAllFind(name.c_str(), fresh);
}

TEST_F(ClassTest, RenameRefusals) {
    Class cls = define([NSObject class], unique("ZNCTRenRef"));
    id instance = [[cls alloc] init];
    EXPECT_EQ(renameError(Nil, "X"), "cannot rename Nil");
    EXPECT_EQ(renameError(cls, "Bad-Name"), "illegal character in class name '-'");
    EXPECT_EQ(renameError((Class)instance, "ZNCTFine"), "cannot rename instance");
    EXPECT_EQ(renameError(object_getClass((id)cls), "ZNCTFine"), "cannot rename metaclass");
    EXPECT_EQ(renameError(cls, "NSString"), "class NSString already exists");
    EXPECT_EQ(renameError([NSObject class], "ZNCTFine"),
              "renaming class NSObject is not a good idea");
    EXPECT_EQ(renameError([NSString class], "ZNCTFine"),
              "class NSString was not created at run time");
    [instance release];
}

TEST_F(ClassTest, RemovedClassIsDeadAndItsNameFree) {
    std::string name = unique("ZNCTRem");
    Class cls = define([NSObject class], name);
    Class sub = define(cls, unique("ZNCTRemSub"));
    id instance = [[cls alloc] init];
    {
        LogCapture log;
        EXPECT_EQ(ZNClass_Remove(cls), 1); // still has a subclass
    }
    EXPECT_EQ(ZNClass_Remove(sub), 0);
    EXPECT_EQ(ZNClass_Remove(cls), 0);
    EXPECT_TRUE(ZNClass_IsDead(cls));
    expectNoneFind(name.c_str());
    EXPECT_EQ(std::string(class_getName(cls)), name);
    EXPECT_EQ(createError(cls, "ZNCTUnderRemoved", 1),
              "cannot create class ZNCTUnderRemoved (superclass was removed)");
    // The instance and its class stay usable: the class is never freed.
    EXPECT_EQ(object_getClass(instance), cls);
    EXPECT_TRUE([instance isKindOfClass:[NSObject class]]);
    [instance release];

    int seen = 0;
    ZNClass_Enumerate(
        &seen,
        [](void *data, Class c, void *dead) {
            if (c == (Class)dead)
                ++*(int *)data;
            return 0;
        },
        (void *)cls);
    EXPECT_EQ(seen, 0);
    Class fresh = define([NSObject class], name);
    EXPECT_NE(fresh, cls);
    expectAllFind(name.c_str(), fresh);
}

// A removed class whose dispatch tables were built (an instance and a class
// message sent) is never reached again when its superclass's tables are
// refreshed: the runtime would look its metaclass's class up by name.
TEST_F(ClassTest, RefreshingASuperclassSkipsRemovedClasses) {
    Class base = define([NSObject class], unique("ZNCTRemBase"));
    Class gone = define(base, unique("ZNCTRemGone"));
    id instance = [[gone alloc] init];
    EXPECT_TRUE([instance isKindOfClass:base]);
    EXPECT_EQ([(id)gone class], gone);
    EXPECT_EQ(ZNClass_Remove(gone), 0);
    ASSERT_TRUE(
        class_addMethod(base, sel_registerName("znctAfterRemoval"), asImp(answerOne), "q@:"));
    ASSERT_TRUE(class_addMethod(object_getClass((id)base), sel_registerName("znctAfterRemoval"),
                                asImp(answerOne), "q@:"));
    ZNClass_FlushCaches(base);
    ZNClass_FlushCaches(object_getClass((id)base));
    EXPECT_TRUE([instance isKindOfClass:base]);
    [instance release];
}

TEST_F(ClassTest, PosingIsRefusedAfterItsChecks) {
    Class target = define([NSObject class], unique("ZNCTPoseTarget"));
    Class poser = define(target, unique("ZNCTPoser"));
    Class grandchild = define(poser, unique("ZNCTPoseGrand"));
    ZNDStrHolder err;
    Class fat = ZNClass_Create(target, unique("ZNCTPoseFat").c_str(), 1, &err);
    const char *pairs[] = {"i", "extra"};
    ASSERT_EQ(ZNClass_SetIvars(nullptr, fat, target, 1, pairs, &err), 0) << err.c_str();
    ZNClass_Register(fat);
    id instance = [[poser alloc] init];

    EXPECT_EQ(raisedReason(Nil, target), "pose argument is not a class");
    EXPECT_EQ(raisedReason((Class)instance, target), "pose argument is not a class");
    EXPECT_EQ(raisedReason(poser, object_getClass((id)target)), "pose argument is not a class");
    EXPECT_EQ(raisedReason(grandchild, target), std::string(class_getName(target)) +
                                                    " is not a superclass of " +
                                                    class_getName(grandchild));
    EXPECT_EQ(raisedReason(fat, target), "pose subclass must not declare instance vars");
    EXPECT_EQ(raisedReason(poser, target), "posing is not supported");
    EXPECT_EQ(ZNClass_PoseAs(poser, poser), poser);
    EXPECT_EQ(class_getSuperclass(poser), target);
    expectAllFind(class_getName(target), target);
    [instance release];
}

TEST_F(ClassTest, PerObjectClassIsDisposedWithItsObject) {
    char name[64];
    Class cls = Nil;
    id object = [[NSObject alloc] init];
    snprintf(name, sizeof name, "@NSObject@%lx", (unsigned long)(uintptr_t)object);
    cls = define([NSObject class], name);
    class_addMethod(cls, sel_registerName("znctAnswer"), asImp(answerOne), "q@:");
    object_setClass(object, cls);
    ASSERT_TRUE(ZNId_Lookup(object));
    [object release];

    EXPECT_TRUE(ZNClass_IsDead(cls));
    expectNoneFind(name);
    // The same address needs a fresh class.
    Class again = define([NSObject class], name);
    EXPECT_NE(again, cls);
    EXPECT_FALSE(ZNClass_IsDead(again));
}

TEST_F(ClassTest, FlushCachesRefreshesAWarmSubclass) {
    Class base = define([NSObject class], unique("ZNCTFlushBase"));
    Class sub = define(base, unique("ZNCTFlushSub"));
    SEL sel = sel_registerName("znctFlushAnswer");
    ASSERT_TRUE(class_addMethod(base, sel, asImp(answerOne), "q@:"));
    id object = [[sub alloc] init];
    auto answer = [&] {
        IMP imp = objc_msg_lookup(object, sel);
        return reinterpret_cast<AnswerFn>(reinterpret_cast<void (*)(void)>(imp))(object, sel);
    };
    ASSERT_EQ(answer(), 1); // builds the subclass's table

    // Change the entry behind the runtime's back.
    ZNRtMethodList *list = ZNRt_ClassMirror(base)->methods;
    ASSERT_TRUE(list);
    ZNRtMethod *entry = nullptr;
    for (int i = 0; i < list->count; i++)
        if (!strcmp(sel_getName(list->methods[i].name), "znctFlushAnswer"))
            entry = &list->methods[i];
    ASSERT_TRUE(entry);
    entry->imp = asImp(answerTwo);
    EXPECT_EQ(answer(), 1);
    // The start-up has set up cache handling; a second set-up does nothing.
    ZNClass_InitCacheKludge();
    ZNClass_FlushCaches(base);
    EXPECT_EQ(answer(), 2);
    {
        LogCapture log;
        ZNClass_FlushCaches(object_getClass((id)base));
        EXPECT_FALSE(log.lines().empty());
    }
    [object release];
}

template <int N> long depthAnswer(id, SEL) { return N; }

TEST_F(ClassTest, TrampolineAndImplementationFindTheirClass) {
    Class base = define([NSObject class], unique("ZNCTWalkBase")); // depth 1
    Class mid = define(base, unique("ZNCTWalkMid"));
    Class leaf = define(mid, unique("ZNCTWalkLeaf")); // depth 3
    static ZNTrampoline trampolines[3];
    trampolines[0] = reinterpret_cast<ZNTrampoline>(depthAnswer<0>);
    trampolines[1] = reinterpret_cast<ZNTrampoline>(depthAnswer<1>);
    trampolines[2] = reinterpret_cast<ZNTrampoline>(depthAnswer<2>);
    ZNLang *lang = ZNLang_New("ClassWalkProbe", nullptr);
    ASSERT_TRUE(lang);
    lang->trampolineCount = 3;
    lang->trampolines = trampolines;
    EXPECT_EQ(ZNClass_ForTrampoline(leaf, asImp(depthAnswer<2>)), mid);
    EXPECT_EQ(ZNClass_ForTrampoline(leaf, asImp(depthAnswer<1>)), base);
    EXPECT_EQ(ZNClass_ForTrampoline(base, asImp(depthAnswer<2>)), Nil); // deeper than the class
    EXPECT_EQ(ZNClass_ForTrampoline(leaf, asImp(answerOne)), Nil);
    lang->trampolineCount = -1;

    SEL a = sel_registerName("znctWalkA"), b = sel_registerName("znctWalkB");
    class_addMethod(base, a, asImp(answerOne), "q@:");
    class_addMethod(base, b, asImp(answerTwo), "q@:");
    Method found = nullptr;
    EXPECT_EQ(ZNClass_FindImp(leaf, asImp(answerTwo), 0, &found), Nil);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(ZNClass_FindImp(leaf, asImp(answerTwo), 1, &found), base);
    ASSERT_TRUE(found);
    EXPECT_STREQ(sel_getName(method_getName(found)), "znctWalkB");

    struct Walk {
        int stopAt, seen;
    };
    auto visit = [](void *argument, Class, Method, void *) {
        Walk *w = static_cast<Walk *>(argument);
        return ++w->seen == w->stopAt ? (w->stopAt == 1 ? 1 : 3) : 0;
    };
    Walk all{0, 0}, stopOne{1, 0}, stopThree{2, 0};
    EXPECT_EQ(ZNClass_EnumerateMethods(&all, base, visit, nullptr), 0);
    EXPECT_EQ(all.seen, 2);
    EXPECT_EQ(ZNClass_EnumerateMethods(&stopOne, base, visit, nullptr), 1);
    EXPECT_EQ(stopOne.seen, 1);
    EXPECT_EQ(ZNClass_EnumerateMethods(&stopThree, base, visit, nullptr), 0);
    EXPECT_EQ(stopThree.seen, 2);
}

// Script methods are per-method closures: each answers the class (or
// metaclass) it was installed in, seen from any subclass.
TEST_F(ClassTest, ScriptMethodFindsTheClassItWasInstalledFor) {
    Class base = define([NSObject class], unique("ZNCTClosureBase"));
    Class mid = define(base, unique("ZNCTClosureMid"));
    Class leaf = define(mid, unique("ZNCTClosureLeaf"));
    TestLang_InitMethodSupport();
    auto install = [this](Class cls, const char *selector) {
        ZNMethodBatch *batch = ZNMethodBatch_New(cls, TestLang_Table(), this);
        ZNMethodRecord *record = ZNMethod_NewRecord(
            sel_registerName(selector), ZNSig_FromPrototype("q@:", nullptr), nullptr, batch);
        ZNMethod_SetHandle(record,
                           TestLang_NewBody([](TLValue **, int, TLValue **result, std::string *) {
                               *result = TL::Int(1);
                               return 0;
                           }));
        ZNDStrHolder err;
        EXPECT_EQ(ZNMethodBatch_Install(batch, &err), 0) << err.c_str();
    };
    install(mid, "znctClosureInstance");
    install(object_getClass((id)base), "znctClosureClass");
    IMP instanceImp = class_getMethodImplementation(leaf, sel_registerName("znctClosureInstance"));
    IMP classImp = class_getMethodImplementation(object_getClass((id)leaf),
                                                 sel_registerName("znctClosureClass"));
    EXPECT_EQ(ZNClass_ForTrampoline(leaf, instanceImp), mid);
    EXPECT_EQ(ZNClass_ForTrampoline(mid, instanceImp), mid);
    EXPECT_EQ(ZNClass_ForTrampoline(base, instanceImp), Nil); // above the class it was installed in
    EXPECT_EQ(ZNClass_ForTrampoline(object_getClass((id)leaf), classImp),
              object_getClass((id)base));
    ZNMethod_RemoveOwner(this);
}

// libobjc points every metaclass at Object's metaclass and its root
// metaclasses' superclass at Object, NSObject's too, and writes those
// links again whenever it resolves class links (at every registration):
// a new root class gets the same links as the runtime's root classes and
// keeps them, and its class methods answer.
TEST_F(ClassTest, NewRootClassIsLinkedLikeTheRuntimesRootClasses) {
    Class root = define(Nil, unique("ZNCTRoot"));
    ASSERT_TRUE(root);
    Class meta = object_getClass((id)root);
    Class nsMeta = object_getClass((id)[NSObject class]);
    define([NSObject class], unique("ZNCTRootLater")); // resolves the links again
    EXPECT_EQ(class_getSuperclass(root), Nil);
    EXPECT_EQ(object_getClass((id)meta), object_getClass((id)nsMeta));
    EXPECT_EQ(class_getSuperclass(meta), class_getSuperclass(nsMeta));
    EXPECT_EQ(ZNId_Check((id)meta), nullptr);
    class_addMethod(meta, sel_registerName("znctRootAnswer"), asImp(answerTwo), "q@:");
    SEL answer = sel_registerName("znctRootAnswer");
    AnswerFn imp = reinterpret_cast<AnswerFn>(
        reinterpret_cast<void (*)(void)>(objc_msg_lookup((id)root, answer)));
    EXPECT_EQ(imp((id)root, answer), 2);
}

TEST_F(ClassTest, DumpPrintsLayoutAndMethodsWithFullAddresses) {
    ZNDStrHolder err;
    std::string name = unique("ZNCTDump");
    Class cls = ZNClass_Create([NSObject class], name.c_str(), 1, &err);
    const char *pairs[] = {"d", "value"};
    ASSERT_EQ(ZNClass_SetIvars(nullptr, cls, [NSObject class], 1, pairs, &err), 0) << err.c_str();
    ZNClass_Register(cls);
    class_addMethod(cls, sel_registerName("znctDumped"), asImp(answerOne), "q@:");
    testing::internal::CaptureStdout();
    ZNClass_Dump(cls);
    std::string out = testing::internal::GetCapturedStdout();
    char expected[128];
    snprintf(expected, sizeof expected, "Class:   %s (0x%lx)\n", name.c_str(),
             (unsigned long)(uintptr_t)cls);
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_NE(out.find("Super:   NSObject"), std::string::npos) << out;
    EXPECT_NE(out.find("Isize:   16\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" INTERP"), std::string::npos) << out;
    EXPECT_NE(out.find("  + 8: value [d]\n"), std::string::npos) << out;
    snprintf(expected, sizeof expected, "znctDumped[0x");
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_NE(out.find("Protocols: NULL"), std::string::npos) << out;
}

TEST(ClassRuntimeLayer, SelfTestPasses) { EXPECT_EQ(ZNRt_ClassSelfTest(), 0); }
