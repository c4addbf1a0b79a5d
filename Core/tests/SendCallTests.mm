// Outgoing sends and C-function calls through the send engine.
#include "SendSupport.h"

#include "SendFixtures.h"

#include <stdio.h>
#include <string.h>

namespace {

using namespace TL;

template <class F> IMP asImp(F *function) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

class SendCall : public SendTest {
  protected:
    void SetUp() override {
        SendTest::SetUp();
        target = [[FXSendTarget alloc] init];
        varargsOk = ZNOpt_MethodVarargsOk;
        badObjectCheck = ZNOpt_BadObjectCheck;
    }
    void TearDown() override {
        [target release];
        ZNOpt_MethodVarargsOk = varargsOk;
        ZNOpt_BadObjectCheck = badObjectCheck;
        ZNSend_SetInterceptor(nullptr);
        lang->sendHooks.first = nullptr;
    }
    FXSendTarget *target = nil;
    unsigned char varargsOk = 0;
    unsigned char badObjectCheck = 0;
};

struct TypeCase {
    const char *selector;
    std::vector<TLValue *> (*arguments)();
    TLValue *(*expected)();
};

// Every argument goes in the register or stack place the compiler gave
// it, and every result comes back at its real width.
TEST_F(SendCall, ArgumentAndResultTypes) {
    const TypeCase cases[] = {
        {"nextChar:", [] { return std::vector<TLValue *>{Int(-2)}; }, [] { return Int(-1); }},
        {"nextShort:", [] { return std::vector<TLValue *>{Int(-300)}; }, [] { return Int(-299); }},
        {"nextInt:", [] { return std::vector<TLValue *>{Int(-5)}; }, [] { return Int(-4); }},
        {"nextQuad:", [] { return std::vector<TLValue *>{Int(1LL << 40)}; },
         [] { return Int((1LL << 40) + 1); }},
        {"halfFloat:", [] { return std::vector<TLValue *>{Double(5)}; },
         [] { return Double(2.5); }},
        {"halfDouble:", [] { return std::vector<TLValue *>{Double(-3)}; },
         [] { return Double(-1.5); }},
        {"sameSelector:", [] { return std::vector<TLValue *>{Sel("trivial")}; },
         [] { return Sel("trivial"); }},
        {"swapS8:",
         [] {
             return std::vector<TLValue *>{List({Int(1), Int(2)})};
         },
         [] {
             return List({Int(2), Int(1)});
         }},
        {"rotateS12:",
         [] {
             return std::vector<TLValue *>{List({Int(1), Int(2), Int(3)})};
         },
         [] {
             return List({Int(2), Int(3), Int(1)});
         }},
        {"swapS16:",
         [] {
             return std::vector<TLValue *>{List({Double(1.5), Double(2.5)})};
         },
         [] {
             return List({Double(2.5), Double(1.5)});
         }},
        {"rotateS24:",
         [] {
             return std::vector<TLValue *>{List({Int(1), Double(2.5), Int(3)})};
         },
         [] {
             return List({Int(3), Double(5), Int(1)});
         }},
        // Structures of integers travel in general registers, their bytes
        // as they lie, up to the sixth register; past it on the stack.
        {"weighS4:",
         [] {
             return std::vector<TLValue *>{List({Int(-3), Int(-2)})};
         },
         [] { return Int(-302); }},
        {"weighS12:",
         [] {
             return std::vector<TLValue *>{List({Int(1), Int(-2), Int(3)})};
         },
         [] { return Int(29801); }},
        {"weighNested:",
         [] {
             return std::vector<TLValue *>{List({List({Int(1), Int(2)}), Int(-3)})};
         },
         [] { return Int(-29799); }},
        {"first:second:range:",
         [] {
             return std::vector<TLValue *>{Int(1), Int(2), List({Int(3), Int(4)})};
         },
         [] { return Int(4321); }},
        {"first:second:third:range:",
         [] {
             return std::vector<TLValue *>{Int(1), Int(2), Int(3), List({Int(4), Int(5)})};
         },
         [] { return Int(54321); }},
        // Compiled types with packed offsets: char, double, {iii}, int.
        {"mix:with:and:last:",
         [] {
             return std::vector<TLValue *>{Int(1), Double(0.5), List({Int(2), Int(3), Int(4)}),
                                           Int(5)};
         },
         [] { return Double(15.5); }},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.selector);
        std::vector<TLValue *> args = c.arguments();
        SendOutcome out;
        switch (args.size()) {
        case 1: out = send(target, c.selector, {args[0]}); break;
        case 3: out = send(target, c.selector, {args[0], args[1], args[2]}); break;
        case 4: out = send(target, c.selector, {args[0], args[1], args[2], args[3]}); break;
        default: FAIL();
        }
        ASSERT_EQ(out.status, 0) << out.error;
        EXPECT_TL_EQ(c.expected(), out.value);
    }

    SendOutcome same = send(target, "same:", {Object(target)});
    ASSERT_EQ(same.status, 0) << same.error;
    EXPECT_EQ(same.value->object, target);
}

// Signatures are known by their text's address and checked against the
// text: many addresses at once, and one whose memory is reused for another
// signature.
TEST_F(SendCall, SignaturesByAddressFollowTheirText) {
    auto methodOf = [&](const char *name) {
        SEL sel = sel_registerName(name);
        Method m = class_getInstanceMethod([FXSendTarget class], sel);
        return ZNMethodDesc{sel, method_getTypeEncoding(m), method_getImplementation(m), 0};
    };
    ZNMethodDesc nextInt = methodOf("nextInt:"), halfDouble = methodOf("halfDouble:");
    std::vector<std::vector<char>> texts(600);
    for (int round = 0; round < 2; round++)
        for (size_t k = 0; k < texts.size(); k++) {
            if (round == 0)
                texts[k].assign(nextInt.types, nextInt.types + strlen(nextInt.types) + 1);
            ZNMethodDesc desc = nextInt;
            desc.types = texts[k].data();
            SendOutcome out = call(ZNSEND_PLAIN, target, &desc, {Int((long long)k)});
            ASSERT_EQ(out.status, 0) << out.error;
            EXPECT_TL_EQ(Int((long long)k + 1), out.value);
        }
    std::vector<char> &reused = texts[7];
    reused.assign(64, 0);
    for (const ZNMethodDesc &method : {nextInt, halfDouble, nextInt}) {
        strcpy(reused.data(), method.types);
        ZNMethodDesc desc = method;
        desc.types = reused.data();
        bool isInt = method.selector == nextInt.selector;
        SendOutcome out = call(ZNSEND_PLAIN, target, &desc, {isInt ? Int(41) : Double(5)});
        ASSERT_EQ(out.status, 0) << out.error;
        EXPECT_TL_EQ(isInt ? Int(42) : Double(2.5), out.value);
    }
}

// union {double; int} travels in an integer register: described as its
// largest member it would go through a floating-point one.
TEST_F(SendCall, UnionByEightbyteClass) {
    SendOutcome out = send(target, "unionPlusOne:", {List({Int(0), Double(1.5)})});
    ASSERT_EQ(out.status, 0) << out.error;
    ASSERT_EQ(out.value->kind, Kind::List);
    ASSERT_EQ(out.value->items.size(), 3u);
    EXPECT_TL_EQ(Double(2.5), Holder(Copy(out.value->items[1])));
}

struct FlatPair {
    int a, b;
};
FlatPair sumPair(id, SEL, FlatPair p) { return FlatPair{p.a + p.b, p.a - p.b}; }
int storeFortyTwo(ZNDStr *, void *, void *address, const char *, unsigned long) {
    *static_cast<FlatPair *>(address) = FlatPair{40, 2};
    return 0;
}

// A structure of numbers fails as the general store fails, with the same
// message and nothing else in it, and a C type registered for it after its
// signature was first used takes over its store.
TEST_F(SendCall, StructuresOfNumbers) {
    const char *types = "{FlatPair=ii}16@0:8{FlatPair=ii}16";
    Class cls = [FXSendTarget class];
    SEL sel = sel_registerName("kelSumPair:");
    class_addMethod(cls, sel, asImp(sumPair), types);
    ZNMethodDesc desc{sel, types, class_getMethodImplementation(cls, sel), 0};
    SendOutcome good = call(ZNSEND_PLAIN, target, &desc, {List({Int(3), Int(4)})});
    ASSERT_EQ(good.status, 0) << good.error;
    EXPECT_TL_EQ(List({Int(7), Int(-1)}), good.value);

    std::vector<TLValue *(*)()> bad = {
        [] { return List({Int(3)}); },
        [] {
            return List({Int(3), Int(4), Int(5)});
        },
        [] {
            return List({Int(3), Text("four")});
        },
        [] {
            return List({Int(3), List({Int(4)})});
        },
        [] { return Text("3 4"); },
        [] { return Int(3); },
    };
    for (auto make : bad) {
        Holder value(make());
        SCOPED_TRACE(Repr(value.get()));
        ZNDStrHolder general;
        FlatPair place{0, 0};
        ASSERT_NE(ZNCValue_Store(&general, lang, value.get(), &place, "{FlatPair=ii}", 0), 0);
        SendOutcome out = call(ZNSEND_PLAIN, target, &desc, {make()});
        EXPECT_EQ(out.status, 1);
        EXPECT_EQ(out.error, std::string(general.c_str()) +
                                 "\n  (while converting argument #2 for -[" + ZNId_Name(target) +
                                 " kelSumPair:])");
    }

    ZNLang_RegisterType(lang, "{FlatPair=ii}", "FlatPair", storeFortyTwo, nullptr);
    SendOutcome registered = call(ZNSEND_PLAIN, target, &desc, {Text("anything")});
    ASSERT_EQ(registered.status, 0) << registered.error;
    EXPECT_TL_EQ(List({Int(42), Int(38)}), registered.value);
}

TEST_F(SendCall, MessageToNilTouchesNoArgument) {
    // The argument could not be converted to an int: it is never looked at.
    SendOutcome out = send(target, "takeInt:", {Text("not a number")});
    EXPECT_EQ(out.status, 1);
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    Class cls = [FXSendTarget class];
    ZNMethodDesc *desc =
        ZNSend_FindMethod(target, &cls, @selector(takeInt:), nullptr, &buffer, nullptr, &err);
    out = call(ZNSEND_PLAIN, nil, desc, {Text("not a number")});
    EXPECT_EQ(out.status, 0) << out.error;
    ASSERT_TRUE(out.value);
    EXPECT_EQ(out.value->object, nil);
}

TEST_F(SendCall, ExtraArgumentsOfMethods) {
    ZNOpt_MethodVarargsOk = 0;
    SendOutcome out = send(target, "takeInt:", {Int(5), Int(6)});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.error.find("too many arguments for -[<FXSendTarget:0x"), std::string::npos)
        << out.error;
    EXPECT_NE(out.error.find(" takeInt:] (4 args, expected 3)"), std::string::npos) << out.error;
    EXPECT_EQ(target->lastInt, 0);

    ZNOpt_MethodVarargsOk = 1;
    out = send(target, "takeInt:", {Int(5), Int(6)});
    EXPECT_EQ(out.status, 0) << out.error;
    EXPECT_EQ(target->lastInt, 5);
    // The extra value is converted as the last declared argument, an int.
    out = send(target, "takeInt:", {Int(5), Text("six")});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.error.find("(while converting argument #3 for -[<FXSendTarget:0x"),
              std::string::npos)
        << out.error;

    out = send(target, "takeInt:", {});
    EXPECT_NE(out.error.find("too few arguments for "), std::string::npos) << out.error;
    EXPECT_NE(out.error.find("(2 args, expected 3)"), std::string::npos) << out.error;
}

TEST_F(SendCall, VariadicCFunctions) {
    ZNMethodDesc sum = {(SEL) "fx_sum", ZNSig_FromPrototype("qi.", nullptr), asImp(fx_sum), 0};
    SendOutcome out = call(ZNSEND_FUNCTION, nullptr, &sum, {Int(3), Int(10), Int(20), Int(12)});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_TL_EQ(Int(42), out.value);

    // Further values take the type of the last declared argument: strings.
    char buffer[32] = {0};
    ZNMethodDesc print = {(SEL) "snprintf", ZNSig_FromPrototype("i^cQ*.", nullptr), asImp(snprintf),
                          0};
    out = call(ZNSEND_FUNCTION, nullptr, &print,
               {Ptr(buffer), UInt(sizeof buffer), Text("%s+%s"), Text("a"), Text("bc")});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_TL_EQ(Int(4), out.value);
    EXPECT_STREQ(buffer, "a+bc");

    // A function that is not variadic takes no further values, whatever
    // the method option says.
    ZNOpt_MethodVarargsOk = 1;
    ZNMethodDesc fixed = {nullptr, ZNSig_FromPrototype("qi", nullptr), asImp(fx_sum), 0};
    out = call(ZNSEND_FUNCTION, nullptr, &fixed, {Int(1), Int(2)});
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.error.find("too many arguments for function 0x"), std::string::npos) << out.error;
    EXPECT_NE(out.error.find(" (2 args, expected 1)"), std::string::npos) << out.error;
}

TEST_F(SendCall, ExceptionComesBackWithEmptyError) {
    SendOutcome out = send(target, "raise", {});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.error, "");
    EXPECT_EQ(nameAndReason(out.exception), "FXSendError: raised on purpose");
}

// Super sends start at the given class; ex sends call the implementation
// of the method list the definition index names.
TEST_F(SendCall, SuperAndDefinitionIndexSends) {
    FXSendDerived *derived = [[[FXSendDerived alloc] init] autorelease];
    SendOutcome out = send(derived, "who", {});
    EXPECT_TL_EQ(Int(2), out.value);
    out = send(derived, "who", {}, ZNSEND_SUPER, [FXSendBase class]);
    EXPECT_TL_EQ(Int(3), out.value); // the category's, consulted first

    int index = -1;
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    ZNMethodRecord *record = nullptr;
    Class cls = [FXSendBase class];
    ZNMethodDesc *desc =
        ZNSend_FindMethod(derived, &cls, @selector(who), &index, &buffer, &record, &err);
    ASSERT_TRUE(desc) << err.c_str();
    EXPECT_GE(index, 1); // written back: the class's last list
    EXPECT_EQ(record, nullptr);
    ZNSuperTarget super = {derived, cls};
    out = call(ZNSEND_EX, &super, desc, {});
    EXPECT_TL_EQ(Int(1), out.value);

    out = send(derived, "who", {}, ZNSEND_EX, [FXSendBase class], 1);
    EXPECT_TL_EQ(Int(1), out.value);
}

TEST_F(SendCall, RefusedSends) {
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    Class cls = Nil;
    ZNMethodDesc *desc =
        ZNSend_FindMethod(target, &cls, @selector(nextInt:), nullptr, &buffer, nullptr, &err);
    ASSERT_TRUE(desc);
    ZNSuperTarget noClass = {target, Nil};
    ZNSuperTarget super = {target, [FXSendTarget class]};
    ZNMethodDesc noImp = buffer;
    noImp.imp = nullptr;
    struct {
        int mode;
        void *target;
        ZNMethodDesc *desc;
        int values;
        const char *message;
    } cases[] = {
        {ZNSEND_PLAIN, target, nullptr, 3, "no method description"},
        {ZNSEND_FUNCTION, nullptr, nullptr, 1, "no function description"},
        {ZNSEND_SUPER, &noClass, desc, 3, "super message with no superclass"},
        {ZNSEND_SUPER, &super, desc, 1, "super message with no arguments"},
        {ZNSEND_EX, &super, &noImp, 3,
         "no implementation to call for -[FXSendTarget::<FXSendTarget"},
        {ZNSEND_PLAIN, ZNID_FAILED, desc, 3, "illegal object"},
        {7, target, desc, 3, "illegal send mode 7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<void *> values(3, nullptr);
        TL::Holder one(Int(1));
        values[2] = one.get();
        if (c.mode == ZNSEND_FUNCTION)
            values[0] = one.get();
        ZNDStrHolder message;
        void *result = nullptr;
        id exception = nil;
        EXPECT_EQ(ZNSend_Call(&message, lang, c.mode, c.target, c.desc, c.values, values.data(),
                              &result, &exception, 0, 0),
                  1);
        EXPECT_EQ(std::string(message.c_str()).rfind(c.message, 0), 0u) << message.c_str();
        EXPECT_EQ(result, nullptr);
    }

    ZNOpt_BadObjectCheck = 1;
    long notAnObject[4] = {0x10, 0, 0, 0};
    SendOutcome out = call(ZNSEND_PLAIN, notAnObject, desc, {Int(1)});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.error, ZNId_Check((id)notAnObject));

    out = send(target, "nextInt:", {Text("x")});
    EXPECT_NE(out.error.find("\n  (while converting argument #2 for -[<FXSendTarget:0x"),
              std::string::npos)
        << out.error;
}

// -performSelector: of a method returning int hands its int back as an
// object: the check refuses it before anything reads its class.
TEST_F(SendCall, ObjectResultsPassTheObjectCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ZNOpt_BadObjectCheck = 1;
            SendOutcome out = send(target, "performSelector:", {Sel("trivial")});
            fprintf(stderr, "%d: %s\n", out.status, out.error.c_str());
            exit(out.status == 1 && !out.value ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "1: illegal id pointer \\(object at 0x1\\)\n  \\(while converting value returned from "
        "-\\[<FXSendTarget:0x[0-9a-f]+> performSelector:\\]\\)");
}

// The language's send hooks and the interceptor can end a send.
int hookCalls = 0;
int finishingHook(ZNDStr *, int, void *, ZNMethodDesc *, int, void **, void *, ZNLang *) {
    hookCalls++;
    return 2;
}
long seenReceiverSlot = 0;
long seenFrameSize = 0;
int refusingInterceptor(ZNDStr *err, ZNLang *, int, void *, ZNMethodDesc *, int, void **,
                        void *frame, long frameSize, void *) {
    seenReceiverSlot = **static_cast<long **>(frame);
    seenFrameSize = frameSize;
    ZNDStr_Append(err, "intercepted", -1);
    return 1;
}

TEST_F(SendCall, HooksAndInterceptorEndSends) {
    lang->sendHooks.first = reinterpret_cast<ZNLangHook>(finishingHook);
    SendOutcome out = send(target, "takeInt:", {Int(9)});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(target->lastInt, 0);
    lang->sendHooks.first = nullptr;

    ZNSend_SetInterceptor(refusingInterceptor);
    EXPECT_EQ(ZNSend_Interceptor(), refusingInterceptor);
    out = send(target, "takeInt:", {Int(9)});
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.error, "intercepted");
    EXPECT_EQ(seenReceiverSlot, (long)target);
    EXPECT_EQ(seenFrameSize, 24); // v24@0:8i16
    EXPECT_EQ(target->lastInt, 0);
}

// gcc qualifies pointees (const void * is ^rv); such methods are sent like
// any other, and a pointer result carries its one type, not the rest of
// the method's signature.
TEST_F(SendCall, ConstPointersAndPointerResultTypes) {
    static const char bytes[] = "abcdefgh";
    SendOutcome made = send([NSData class], "dataWithBytes:length:", {Ptr((void *)bytes), Int(8)});
    ASSERT_EQ(made.status, 0) << made.error;
    ASSERT_EQ(made.value->kind, Kind::Object);
    NSData *data = made.value->object;
    EXPECT_TRUE([data isEqualToData:[NSData dataWithBytes:bytes length:8]]);

    SendOutcome read = send(data, "bytes", {});
    ASSERT_EQ(read.status, 0) << read.error;
    EXPECT_EQ(read.value->pointer, [data bytes]);
    EXPECT_EQ(read.value->text, "^rv");

    SendOutcome boxed = send([NSValue class], "valueWithPointer:", {Ptr((void *)bytes)});
    ASSERT_EQ(boxed.status, 0) << boxed.error;
    EXPECT_EQ([(NSValue *)boxed.value->object pointerValue], bytes);

    NSMutableData *mutableData = [NSMutableData dataWithLength:8];
    SendOutcome mutableBytes = send(mutableData, "mutableBytes", {});
    ASSERT_EQ(mutableBytes.status, 0) << mutableBytes.error;
    EXPECT_EQ(mutableBytes.value->pointer, [mutableData mutableBytes]);
    EXPECT_EQ(mutableBytes.value->text, "^v");
    // Passed back to a const void * argument, the pointer is the same bytes.
    SendOutcome appended =
        send(mutableData, "appendBytes:length:", {Copy(read.value.get()), Int(4)});
    ASSERT_EQ(appended.status, 0) << appended.error;
    EXPECT_EQ([mutableData length], 12u);
    EXPECT_EQ(memcmp((const char *)[mutableData bytes] + 8, "abcd", 4), 0);
}

// Compounds passed by value have a size limit; past it the call is
// refused with a clear error.
TEST_F(SendCall, HugeCompoundsAreRefused) {
    const char *prototypes[] = {"{?=[65537c]}", "v{?=[100000i]}", "v{?=[1073741824i]}"};
    for (const char *prototype : prototypes) {
        SCOPED_TRACE(prototype);
        ZNMethodDesc desc = {(SEL) "fx_sum", ZNSig_FromPrototype(prototype, nullptr), asImp(fx_sum),
                             0};
        ASSERT_NE(desc.types, nullptr);
        SendOutcome out = call(ZNSEND_FUNCTION, nullptr, &desc, {});
        EXPECT_EQ(out.status, 1);
        EXPECT_NE(out.error.find("cannot pass compound of more than 65536 bytes"),
                  std::string::npos)
            << out.error;
    }
}

} // namespace
