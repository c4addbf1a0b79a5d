// Script methods called by compiled code: closures, the core's dispatch
// through a language's steps, and the incoming-call conversions.
#include "SendSupport.h"

#include "FloatAggregateFixtures.h"
#include "LogCapture.h"
#include "SendFixtures.h"
#include "TestLangDispatch.h"

#include <objc/runtime.h>

#include <malloc.h>

#include <string>
#include <thread>

namespace {

using namespace TL;

// Runtime classes: FXScriptBase (depth 1) and FXScriptLeaf (depth 2).
Class runtimeClass(const char *name, Class superclass) {
    if (Class existing = objc_lookUpClass(name))
        return existing;
    Class cls = objc_allocateClassPair(superclass, name, 0);
    objc_registerClassPair(cls);
    return cls;
}

class Incoming : public SendTest {
  protected:
    void SetUp() override {
        SendTest::SetUp();
        TestLang_InitMethodSupport();
        base = runtimeClass("FXScriptBase", [NSObject class]);
        leaf = runtimeClass("FXScriptLeaf", base);
    }
    // Every method a test defined leaves its class again.
    void TearDown() override { ZNMethod_RemoveOwner(this); }

    // Defines `selector` with `types` (no offsets) in `cls`, with `body` or
    // without one; the record, or null with the message in `error`.
    ZNMethodRecord *define(Class cls, const char *selector, const char *types, TLBody body) {
        ZNDStrHolder err;
        ZNMethodBatch *batch = ZNMethodBatch_New(cls, lang, this);
        const char *signature = ZNSig_FromPrototype(types, &err);
        EXPECT_TRUE(signature) << err.c_str();
        ZNMethodRecord *record =
            ZNMethod_NewRecord(sel_registerName(selector), signature, nullptr, batch);
        if (body)
            ZNMethod_SetHandle(record, TestLang_NewBody(std::move(body)));
        if (ZNMethodBatch_Install(batch, &err)) {
            error = err.c_str();
            return nullptr;
        }
        return record;
    }

    id make(Class cls) { return [[(id)cls alloc] autorelease]; }

    Class base = Nil;
    Class leaf = Nil;
    std::string error;
};

// A body that returns a fixed value.
TLBody returning(TLValue *(*make)()) {
    return [make](TLValue **, int, TLValue **result, std::string *) {
        *result = make();
        return 0;
    };
}

TEST_F(Incoming, CompiledCallersGetEveryReturnType) {
    define(base, "scriptInt", "i@:", returning([] { return Int(42); }));
    define(base, "scriptDouble:", "d@:d",
           [](TLValue **args, int count, TLValue **result, std::string *) {
               EXPECT_EQ(count, 3);
               *result = Double(args[2]->d * 2);
               return 0;
           });
    define(base, "scriptS12", "{FXS12=iii}@:", returning([] {
               return List({Int(1), Int(2), Int(3)});
           }));
    define(base, "scriptS24:", "{FXS24=qdq}@:i",
           [](TLValue **args, int, TLValue **result, std::string *) {
               long long k = args[2]->i;
               *result = List({Int(k), Double(2.5), Int(-k)});
               return 0;
           });
    define(base, "scriptLong", "l@:", returning([] { return Int(-1); }));
    define(base, "scriptAdd:to:", "i@:ii",
           [](TLValue **args, int, TLValue **result, std::string *) {
               *result = Int(args[2]->i + args[3]->i);
               return 0;
           });
    int voidArgument = 0;
    define(base, "scriptVoid:", "v@:i", [&](TLValue **args, int, TLValue **result, std::string *) {
        voidArgument = (int)args[2]->i;
        *result = Text("ignored by the void store");
        return 0;
    });

    id object = make(base);
    EXPECT_EQ(fx_callInt(object), 42);
    EXPECT_EQ(fx_callDouble(object, 1.25), 2.5);
    FXS12 s12 = fx_callS12(object);
    EXPECT_EQ(s12.a, 1);
    EXPECT_EQ(s12.b, 2);
    EXPECT_EQ(s12.c, 3);
    FXS24 s24 = fx_callS24(object, 7);
    EXPECT_EQ(s24.a, 7);
    EXPECT_EQ(s24.b, 2.5);
    EXPECT_EQ(s24.c, -7);
    EXPECT_EQ(fx_callLong(object), -1L);
    EXPECT_EQ(fx_callAdd(object, 40, 2), 42);
    fx_callVoid(object, 9);
    EXPECT_EQ(voidArgument, 9);
}

TEST_F(Incoming, ClassMethodsOfARuntimeClass) {
    Class seen = Nil;
    define(object_getClass((id)base), "scriptInt",
           "i@:", [&](TLValue **args, int, TLValue **result, std::string *) {
               seen = ZNThread_MethodClass();
               *result = Int(args[0]->object == (id)base ? 5 : -5);
               return 0;
           });
    EXPECT_EQ(fx_callInt((id)base), 5);
    EXPECT_EQ(seen, object_getClass((id)base));
}

// An inherited method runs with the subclass instance as receiver and the
// defining class in the method context, which is gone afterwards.
TEST_F(Incoming, InheritedMethodNamesTheDefiningClass) {
    id seenReceiver = nil;
    Class seenClass = Nil;
    ZNMethodRecord *record =
        define(base, "scriptInt", "i@:", [&](TLValue **, int, TLValue **result, std::string *) {
            seenReceiver = ZNThread_MethodReceiver();
            seenClass = ZNThread_MethodClass();
            *result = Int(1);
            return 0;
        });
    id object = make(leaf);
    EXPECT_EQ(fx_callInt(object), 1);
    EXPECT_EQ(seenReceiver, object);
    EXPECT_EQ(seenClass, base);
    EXPECT_EQ(ZNThread_MethodClass(), Nil);

    // The lookup of a send names the defining class and its record.
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    ZNMethodRecord *found = nullptr;
    Class cls = Nil;
    int index = 0;
    ASSERT_TRUE(
        ZNSend_FindMethod(object, &cls, @selector(scriptInt), &index, &buffer, &found, &err))
        << err.c_str();
    EXPECT_EQ(cls, base);
    EXPECT_EQ(found, record);

    ZNLang *closureLang = nullptr;
    int depth = -1;
    ZNMethodRecord *closureRecord = nullptr;
    ASSERT_EQ(ZNClosure_Info(buffer.imp, &closureLang, &depth, &closureRecord), 1);
    EXPECT_EQ(closureLang, lang);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(closureRecord, record);
    EXPECT_EQ(ZNClosure_Info(method_getImplementation(
                                 class_getInstanceMethod([FXSendTarget class], @selector(trivial))),
                             nullptr, nullptr, nullptr),
              0);
}

// The subclass's method sends to super and reaches the superclass's
// script method through the send engine.
TEST_F(Incoming, SuperSendBetweenScriptMethods) {
    Class innerClass = Nil;
    define(base, "scriptInt", "i@:", [&](TLValue **, int, TLValue **result, std::string *) {
        innerClass = ZNThread_MethodClass();
        *result = Int(10);
        return 0;
    });
    ZNLang *language = lang;
    define(leaf, "scriptInt",
           "i@:", [&](TLValue **args, int, TLValue **result, std::string *error) {
               id self = args[0]->object;
               Class cls = class_getSuperclass(ZNThread_MethodClass());
               ZNDStrHolder err;
               ZNMethodDesc buffer;
               ZNMethodDesc *desc = ZNSend_FindMethod(self, &cls, @selector(scriptInt), nullptr,
                                                      &buffer, nullptr, &err);
               ZNSuperTarget super = {self, cls};
               void *values[2] = {nullptr, nullptr};
               void *value = nullptr;
               id exception = nil;
               if (!desc || ZNSend_Call(&err, language, ZNSEND_SUPER, &super, desc, 2, values,
                                        &value, &exception, 0, 0)) {
                   *error = err.c_str();
                   return 1;
               }
               Holder inner(static_cast<TLValue *>(value));
               *result = Int(inner->i + 1);
               return 0;
           });
    EXPECT_EQ(fx_callInt(make(leaf)), 11);
    EXPECT_EQ(innerClass, base);
}

TEST_F(Incoming, FailuresRaiseInTheCaller) {
    int bodyCalls = 0;
    define(base, "scriptComplex:", "v@:jd", [&](TLValue **, int, TLValue **, std::string *) {
        bodyCalls++;
        return 0;
    });
    define(base, "scriptInt", "i@:", returning([] { return Text("not an int"); }));
    define(base, "scriptLong", "l@:", [](TLValue **, int, TLValue **, std::string *error) {
        *error = "the body failed";
        return 1;
    });
    define(base, "scriptS12", "{FXS12=iii}@:", [](TLValue **args, int, TLValue **, std::string *) {
        [args[0]->object doesNotRecognizeSelector:@selector(scriptS12)];
        return 0;
    });
    id object = make(base);

    // An argument that cannot be converted skips the body.
    id raised = ZNGuard([&] { fx_callComplex(object); });
    EXPECT_EQ(std::string([[(NSException *)raised name] UTF8String]), "ZNTypeConversionException");
    EXPECT_EQ(bodyCalls, 0);

    raised = ZNGuard([&] { fx_callInt(object); });
    EXPECT_EQ(nameAndReason(raised).rfind("ZNTypeConversionException: bad return value from "
                                          "-[FXScriptBase scriptInt] for type \"",
                                          0),
              0u)
        << nameAndReason(raised);

    raised = ZNGuard([&] { fx_callLong(object); });
    EXPECT_EQ(nameAndReason(raised), "ZNKelSysException: the body failed");

    // An exception raised inside the body unwinds through the dispatch,
    // which gives the method context back.
    raised = ZNGuard([&] { fx_callS12(object); });
    EXPECT_TRUE(raised);
    EXPECT_EQ(ZNThread_MethodClass(), Nil);
    EXPECT_EQ(ZNThread_MethodReceiver(), nil);
}

// GNUstep's signature parser reads no member names: a structure method's
// runtime types leave them out, so that NSInvocation can call it, while
// the printed prototype keeps them.
TEST_F(Incoming, StructureMethodsHaveSignaturesGNUstepReads) {
    struct Pair {
        int a;
        float b;
    };
    ASSERT_TRUE(define(base, "scriptPair", "{?=\"a\"i\"b\"f}@:", returning([] {
                           return List({Int(3), Double(2.5)});
                       })))
        << error;
    ASSERT_TRUE(define(base, "scriptFirst:", "i@:{?=\"a\"i\"b\"f}",
                       [](TLValue **args, int, TLValue **result, std::string *) {
                           *result = Int(args[2]->items[0]->i * 10);
                           return 0;
                       }))
        << error;
    id object = make(base);
    Pair pair = {0, 0};
    int first = 0;
    id raised = ZNGuard([&] {
        NSMethodSignature *sig = [object methodSignatureForSelector:@selector(scriptPair)];
        EXPECT_EQ([sig methodReturnLength], sizeof(Pair));
        EXPECT_STREQ([sig methodReturnType], "{?=if}");
        NSInvocation *invocation = [NSInvocation invocationWithMethodSignature:sig];
        [invocation setSelector:@selector(scriptPair)];
        [invocation invokeWithTarget:object];
        [invocation getReturnValue:&pair];

        sig = [object methodSignatureForSelector:@selector(scriptFirst:)];
        EXPECT_STREQ([sig getArgumentTypeAtIndex:2], "{?=if}");
        invocation = [NSInvocation invocationWithMethodSignature:sig];
        [invocation setSelector:@selector(scriptFirst:)];
        Pair argument = {7, 0.5f};
        [invocation setArgument:&argument atIndex:2];
        [invocation invokeWithTarget:object];
        [invocation getReturnValue:&first];
    });
    EXPECT_EQ(raised, nil) << nameAndReason(raised);
    EXPECT_EQ(pair.a, 3);
    EXPECT_EQ(pair.b, 2.5f);
    EXPECT_EQ(first, 70);

    ZNDStrHolder prototype;
    ASSERT_EQ(
        ZNSig_Prototype(base, class_getInstanceMethod(base, @selector(scriptPair)), &prototype), 0);
    EXPECT_STREQ(prototype.c_str(), "<\"scriptPair\"{?=\"a\"i\"b\"f}\"self\"@\"_cmd\":>");
}

// A method whose types libffi cannot call is refused at installation and
// never answers.
TEST_F(Incoming, UncallableSignatureIsRefused) {
    EXPECT_EQ(define(base, "scriptOpaque", "{FXOpaque}@:", returning([] { return Int(1); })),
              nullptr);
    EXPECT_NE(error.find("-[FXScriptBase scriptOpaque]"), std::string::npos) << error;
    EXPECT_NE(error.find("{FXOpaque}"), std::string::npos) << error;
    EXPECT_FALSE([make(base) respondsToSelector:sel_registerName("scriptOpaque")]);
    EXPECT_EQ(ZNMethod_Record(base, sel_registerName("scriptOpaque"), 0), nullptr);
}

TEST_F(Incoming, PlaceholderUntilABodyIsBound) {
    ZNMethodRecord *record = define(base, "scriptInt", "i@:", nullptr);
    ASSERT_TRUE(record) << error;
    id object = make(base);
    id raised = ZNGuard([&] { fx_callInt(object); });
    EXPECT_EQ(std::string([[(NSException *)raised name] UTF8String]), "NSGenericException");

    ZNMethod_SetHandle(record, TestLang_NewBody(returning([] { return Int(3); })));
    EXPECT_EQ(fx_callInt(object), 3);
}

TEST_F(Incoming, TooDeepForTheTrampolines) {
    Class cls = [NSObject class];
    for (int depth = 1; depth <= 32; depth++)
        cls = runtimeClass(("FXDeep" + std::to_string(depth)).c_str(), cls);
    EXPECT_EQ(define(cls, "scriptInt", "i@:", returning([] { return Int(1); })), nullptr);
    EXPECT_EQ(error, "too deep");
    // Depth 31 is the last one with an entry.
    EXPECT_TRUE(
        define(class_getSuperclass(cls), "scriptInt", "i@:", returning([] { return Int(31); })));
    EXPECT_EQ(fx_callInt(make(class_getSuperclass(cls))), 31);
}

// gcc's callers read a structure holding only a long double from the x87
// register, and small float structures from SSE registers.
TEST_F(Incoming, FloatAggregatesReachCompiledCallers) {
    define(base, "scriptLD1", (std::string(@encode(FXLD1)) + "@:").c_str(),
           returning([] { return List({Double(0.5)}); }));
    define(base, "scriptLDNested", (std::string(@encode(FXLDNested)) + "@:").c_str(),
           returning([] { return List({List({Double(-2.25)})}); }));
    define(base, "scriptF2", (std::string(@encode(FXF2)) + "@:").c_str(), returning([] {
               return List({Double(1.5), Double(-3)});
           }));
    id object = make(base);
    EXPECT_EQ(fx_callLD1(object).v, 0.5L);
    EXPECT_EQ(fx_callLDNested(object).inner.v, -2.25L);
    FXF2 f2 = fx_callF2(object);
    EXPECT_EQ(f2.a, 1.5f);
    EXPECT_EQ(f2.b, -3.0f);
}

// A second language on the core's dispatch whose steps record what they
// were asked: its body answers the count of its argument values.
struct Steps {
    int takes = 0, prepares = 0, runs = 0, exceptions = 0, releases = 0, failedReleases = 0;
    bool failPrepare = false, failRun = false, ownException = false;
    ZNLang *lang = nullptr;
};
Steps *steps;

int stepsTake(ZNIncomingCall *call, void *) {
    steps->takes++;
    call->words[0] = call->lang;
    return 0;
}
int stepsPrepare(ZNIncomingCall *call) {
    steps->prepares++;
    if (!steps->failPrepare)
        return 0;
    ZNDStr_Append(call->err, "cannot prepare", -1);
    return 1;
}
int stepsRun(void *, void *, ZNDStr *err, int count, void **, void **result) {
    steps->runs++;
    if (steps->failRun) {
        ZNDStr_Append(err, "the steps' body failed", -1);
        return 1;
    }
    *result = Int(count);
    return 0;
}
id stepsException(ZNIncomingCall *, id name) {
    steps->exceptions++;
    return steps->ownException ? [NSException exceptionWithName:@"StepsException"
                                                         reason:(NSString *)name
                                                       userInfo:nil]
                               : nil;
}
void stepsRelease(ZNIncomingCall *call, int failed) {
    steps->releases++;
    steps->failedReleases += failed;
    EXPECT_EQ(call->words[0], call->lang);
    for (int i = 0; call->values && i < call->count; i++)
        TL::Free(static_cast<TLValue *>(call->values[i]));
    TL::Free(static_cast<TLValue *>(call->result));
}
const ZNDispatchTable stepsTable = {ZNDISPATCH_HEADER, stepsTake,      stepsPrepare,
                                    stepsRun,          stepsException, stepsRelease};

class DispatchSteps : public Incoming {
  protected:
    void SetUp() override {
        Incoming::SetUp();
        static ZNLang *table = [] {
            ZNLang *l = ZNLang_New("TestSteps", TestLang_Table()->converters);
            ZNLang_SetDispatch(l, &stepsTable);
            l->retainMethod = [](void *handle) { return handle; };
            l->releaseMethod = [](void *) {};
            return l;
        }();
        record = Steps{};
        record.lang = table;
        steps = &record;
    }
    void TearDown() override {
        steps = nullptr;
        Incoming::TearDown();
    }
    // `selector` in `cls` for the steps' language, with a body.
    void defineSteps(Class cls, const char *selector, const char *types) {
        ZNDStrHolder err;
        ZNMethodBatch *batch = ZNMethodBatch_New(cls, record.lang, this);
        ZNMethodRecord *r = ZNMethod_NewRecord(sel_registerName(selector),
                                               ZNSig_FromPrototype(types, &err), nullptr, batch);
        ZNMethod_SetHandle(r, &record);
        ASSERT_EQ(ZNMethodBatch_Install(batch, &err), 0) << err.c_str();
    }
    Steps record;
};

// Both languages run on the core's entries; each call reaches the steps
// of the language its method was defined in.
TEST_F(DispatchSteps, EachCallReachesItsLanguagesSteps) {
    EXPECT_EQ(record.lang->trampolines, lang->trampolines);
    define(base, "scriptInt", "i@:", returning([] { return Int(5); }));
    defineSteps(leaf, "scriptLong", "l@:");
    id object = make(leaf);
    EXPECT_EQ(fx_callInt(object), 5);
    EXPECT_EQ(record.takes, 0);
    EXPECT_EQ(fx_callLong(object), 2); // self and _cmd
    EXPECT_EQ(record.takes, 1);
    EXPECT_EQ(record.prepares, 1);
    EXPECT_EQ(record.runs, 1);
    EXPECT_EQ(record.exceptions, 0);
    EXPECT_EQ(record.releases, 1);
    EXPECT_EQ(record.failedReleases, 0);
}

// The bridge's release runs once on every way out after its take; a failed
// call asks the bridge for its own exception first.
TEST_F(DispatchSteps, ReleaseRunsOnceOnEveryWayOut) {
    defineSteps(base, "scriptLong", "l@:");
    id object = make(base);
    struct Case {
        bool failPrepare, failRun, ownException;
        const char *raised;
        int runs, exceptions;
    } cases[] = {
        {true, false, false, "ZNKelSysException: cannot prepare", 0, 0},
        {false, true, false, "ZNKelSysException: the steps' body failed", 1, 1},
        {false, true, true, "StepsException: ZNKelSysException", 1, 1},
    };
    ZNLang *table = record.lang;
    for (const Case &c : cases) {
        record = Steps{};
        record.lang = table;
        record.failPrepare = c.failPrepare;
        record.failRun = c.failRun;
        record.ownException = c.ownException;
        id raised = ZNGuard([&] { fx_callLong(object); });
        EXPECT_EQ(nameAndReason(raised), c.raised);
        EXPECT_EQ(record.runs, c.runs) << c.raised;
        EXPECT_EQ(record.exceptions, c.exceptions) << c.raised;
        EXPECT_EQ(record.releases, 1) << c.raised;
        EXPECT_EQ(record.failedReleases, 1) << c.raised;
        EXPECT_EQ(ZNThread_MethodReceiver(), nil);
    }
}

TEST_F(DispatchSteps, TablesWithoutMagicOrBodyRunAreRefused) {
    ZNDispatchTable noMagic = stepsTable;
    noMagic.magic = 0;
    ZNDispatchTable noRun = stepsTable;
    noRun.run = nullptr;
    for (const ZNDispatchTable *bad : {&noMagic, &noRun}) {
        EXPECT_EQ(ZNLang_SetDispatch(record.lang, bad), 1);
        EXPECT_EQ(ZNLang_Dispatch(record.lang), &stepsTable);
    }
}

// A bridge built against another version of the table, or a larger one, is
// refused with a warning naming both; an older bridge's shorter table is
// taken, the steps it did not know null.
TEST_F(DispatchSteps, TablesOfAnotherVersionOrALargerSizeAreRefused) {
    ZNDispatchTable newer = stepsTable;
    newer.version = ZNDISPATCH_VERSION + 1;
    ZNDispatchTable withoutRun = stepsTable;
    withoutRun.size = (uint32_t)offsetof(ZNDispatchTable, run);
    ZNDispatchTable longer = stepsTable;
    longer.size = sizeof(ZNDispatchTable) + sizeof(void *);
    for (const ZNDispatchTable *bad : {&newer, &withoutRun, &longer}) {
        LogCapture log;
        EXPECT_EQ(ZNLang_SetDispatch(record.lang, bad), 1);
        EXPECT_EQ(ZNLang_Dispatch(record.lang), &stepsTable);
        char expected[160];
        snprintf(expected, sizeof expected,
                 "dispatch table of TestSteps refused: the bridge's is version %u of %u bytes, "
                 "the core's version %u of %u bytes",
                 bad->version, bad->size, ZNDISPATCH_VERSION, (unsigned)sizeof(ZNDispatchTable));
        EXPECT_TRUE(log.contains(expected)) << log.text();
    }
    ZNDispatchTable shorter = stepsTable;
    shorter.size = sizeof(ZNDispatchTable) - sizeof(void *);
    ASSERT_NE(stepsTable.release, nullptr);
    EXPECT_EQ(ZNLang_SetDispatch(record.lang, &shorter), 0);
    const ZNDispatchTable *taken = ZNLang_Dispatch(record.lang);
    EXPECT_EQ(taken->run, stepsTable.run);
    EXPECT_EQ(taken->release, nullptr);
    EXPECT_EQ(ZNLang_SetDispatch(record.lang, &stepsTable), 0);
}

// Each thread that receives a call gets a return buffer; it goes with the
// thread's record, so that short threads leave nothing behind.
TEST_F(Incoming, ThreadsThatEndLeaveNoReturnBuffer) {
    define(base, "scriptInt", "i@:", returning([] { return Int(42); }));
    id object = [make(base) retain];
    auto batch = [&](int threads) {
        int wrong = 0;
        for (int t = 0; t < threads; t++)
            std::thread([&] {
                NSAutoreleasePool *pool = [NSAutoreleasePool new];
                if (fx_callInt(object) != 42)
                    wrong++;
                [pool release];
            }).join();
        return wrong;
    };
    // The first threads fill what the process keeps for good.
    EXPECT_EQ(batch(20), 0);
    size_t before = mallinfo2().uordblks;
    EXPECT_EQ(batch(400), 0);
    size_t after = mallinfo2().uordblks;
    [object release];
    // A buffer is over 140 bytes: 400 of them would be over 56000.
    EXPECT_LT(after, before + 400 * 32) << before << " -> " << after;
}

// The return buffer grows with results of many shapes in one process;
// run in a child, since a damaged temporary zone ends the process.
using IncomingDeathTest = Incoming;
TEST_F(IncomingDeathTest, ResultsOfGrowingSizesInOneProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool right = true;
            for (int round = 0; round < 3; round++)
                for (int members = 1; members <= 64; members += 3) {
                    std::string selector = "shape" + std::to_string(members);
                    std::string types = "{?=" + std::string((size_t)members, 'd') + "}@:";
                    define(base, selector.c_str(), types.c_str(),
                           [members](TLValue **, int, TLValue **result, std::string *) {
                               std::vector<TLValue *> items;
                               for (int i = 0; i < members; i++)
                                   items.push_back(Double(i + 0.5));
                               *result = List(items);
                               return 0;
                           });
                    SendOutcome out = send(make(base), selector.c_str(), {});
                    right = right && out.status == 0 && out.value &&
                            (int)out.value->items.size() == members &&
                            out.value->items.back()->d == members - 0.5;
                }
            exit(right ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
