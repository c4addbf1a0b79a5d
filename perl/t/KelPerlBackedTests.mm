// Perl packages bound to classes, seen from Objective-C: the methods a
// package's subs give, forwarding of other messages to its subs and the
// refusals of forwarding, instances made on a thread without Perl.  The
// bridge is loaded by name, as a host that does not link it.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#import <KelCore/ZNInterp.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

@interface NSObject (KelPerlBackedTests)
- (id)name:(id)text;
- (id)late:(id)text;
- (id)_perlObject;
- (BOOL)_obj2plForward;
- (id)describeSelf;
- (id)callsMissing;
- (Class)scriptedClassWithName:(NSString *)name
                superclassName:(NSString *)superclassName
                    nativeName:(NSString *)nativeName
                      fromFile:(NSString *)path;
+ (id)perlClassForStashName:(NSString *)name;
@end

namespace {

struct Pool {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    ~Pool() { [pool release]; }
};

id perlInterp() {
    static id interp;
    if (!interp) {
        KelCore_Init();
        id e = ZNGuard([&] { interp = [ZNInterp getDefaultInterpForLanguageName:@"Perl"]; });
        EXPECT_EQ(e, nil) << [[e reason] UTF8String];
    }
    return interp;
}

std::string eval(NSString *code) {
    std::string text;
    id e = ZNGuard([&] {
        id value = [perlInterp() evaluate:code interactor:nil debugger:nil scope:nil otherFlags:0];
        NSString *shown = value ? [value representation] : @"nil";
        text = shown ? [shown UTF8String] : "(no representation)";
    });
    return e ? std::string("raised: ") + [[e reason] UTF8String] : text;
}

template <typename F> std::string raised(F code) {
    id e = ZNGuard(code);
    return e ? std::string([[e name] UTF8String]) + ": " + [[e reason] UTF8String] : "";
}

// A class bound to a package of subs new, name_, setName_ (no @METHODS).
Class boundClass() {
    static Class cls;
    if (!cls) {
        EXPECT_EQ(eval(@"package KPBT; sub new { 'made' } sub name_ { \"named $_[1]\" }"
                       @" sub setName_ { $_[0]{name} = $_[1]; return }"
                       @" package main; require KelPerl;"
                       @" KelPerl::plsubclass('KPBTThing', 'NSObject', 'KPBT'); 1"),
                  "1");
        cls = NSClassFromString(@"KPBTThing");
    }
    return cls;
}

} // namespace

TEST(KelPerlBacked, SubsGiveMethodsAndForwardingIsOn) {
    Pool pool;
    Class cls = boundClass();
    ASSERT_NE(cls, Nil);
    for (const char *name : {"new", "new:", "name:", "setName:"})
        EXPECT_TRUE([cls instancesRespondToSelector:sel_registerName(name)]) << name;
    EXPECT_FALSE([cls instancesRespondToSelector:sel_registerName("name")]);
    id record = [NSClassFromString(@"ZNPerlClass") perlClassForStashName:@"KPBT"];
    EXPECT_TRUE([record _obj2plForward]);

    id thing = [[[cls alloc] init] autorelease];
    EXPECT_EQ(std::string([[thing name:@"x"] UTF8String]), "named x");
    [thing performSelector:@selector(setName:) withObject:@"kept"];
    EXPECT_EQ(std::string([[[thing performSelector:@selector(_allKeys)]
                  componentsJoinedByString:@","] UTF8String]),
              "name")
        << "the hash's keys, without selfObject";

    // A sub defined after the binding answers through forwarding.
    eval(@"sub KPBT::late_ { \"late $_[1]\" } 1");
    EXPECT_TRUE([thing respondsToSelector:@selector(late:)]);
    EXPECT_EQ(std::string([[thing late:@"y"] UTF8String]), "late y");
    EXPECT_EQ(raised([&] { [thing performSelector:@selector(nothingHere:) withObject:nil]; }),
              "KelPerlError: KPBTThing (KPBT) instances do not respond to \"nothingHere:\"");
}

TEST(KelPerlBacked, ForwardedInvocationsNeedObjectTypes) {
    Pool pool;
    Class cls = boundClass();
    ASSERT_NE(cls, Nil);
    eval(@"sub KPBT::late_ { \"late $_[1]\" } 1");
    id thing = [[[cls alloc] init] autorelease];
    struct Case {
        const char *types;
        const char *message;
    } cases[] = {
        {"v@:i", "KelPerlError: non-id argument in \"late:\" forward"},
        {"i@:@", "KelPerlError: non-id return in \"late:\" forward"},
    };
    for (const Case &c : cases) {
        NSInvocation *invocation = [NSInvocation
            invocationWithMethodSignature:[NSMethodSignature signatureWithObjCTypes:c.types]];
        [invocation setSelector:@selector(late:)];
        [invocation setTarget:thing];
        EXPECT_EQ(raised([&] { [thing forwardInvocation:invocation]; }), c.message) << c.types;
    }
    NSInvocation *good = [NSInvocation
        invocationWithMethodSignature:[NSMethodSignature signatureWithObjCTypes:"@@:@"]];
    [good setSelector:@selector(late:)];
    id argument = @"z";
    [good setArgument:&argument atIndex:2];
    [thing forwardInvocation:good];
    id result = nil;
    [good getReturnValue:&result];
    EXPECT_EQ(std::string([result UTF8String]), "late z");
}

TEST(KelPerlBacked, InstancesFromAThreadWithoutPerl) {
    Pool pool;
    Class cls = boundClass();
    ASSERT_NE(cls, Nil);
    eval(@"sub KPBT::late_ { \"late $_[1]\" } 1");
    id made = [[[cls alloc] init] autorelease];
    ASSERT_TRUE([made respondsToSelector:@selector(late:)]) << "forwarded here";
    std::string counterpart, call, forwarded;
    bool responds = false, respondsForwarded = true;
    std::thread worker([&] {
        Pool inner;
        id thing = [[[cls alloc] init] autorelease];
        counterpart = [thing _perlObject] ? "some" : "none";
        responds = [thing respondsToSelector:@selector(name:)];
        call = raised([&] { [thing name:@"x"]; });
        // An object of the interpreter's thread: Perl is not entered from here.
        respondsForwarded = [made respondsToSelector:@selector(late:)];
        forwarded = raised([&] { [made late:@"x"]; });
    });
    worker.join();
    EXPECT_EQ(counterpart, "none");
    EXPECT_TRUE(responds) << "what the class implements";
    EXPECT_EQ(call, "ZNInterpErrorException: no current Perl interpreter");
    EXPECT_FALSE(respondsForwarded);
    EXPECT_EQ(forwarded.rfind("KelPerlError: cannot execute -[<KPBTThing:0x", 0), 0u) << forwarded;
    EXPECT_NE(forwarded.find(" forwardInvocation:]: no perl object"), std::string::npos)
        << forwarded;
    // Back on the interpreter's thread the class works as before.
    id thing = [[[cls alloc] init] autorelease];
    EXPECT_NE([thing _perlObject], nil);
}

// A list assignment's value is its list: none is no value (nil), one is that value.
TEST(KelPerlBacked, PackageListsEvaluateToTheirValues) {
    Pool pool;
    struct Case {
        NSString *code;
        const char *shown;
    } cases[] = {
        {@"package KPBL; our @IVARS = qw(a b); our @METHODS = ('-count', '+make:');",
         "('-count', '+make:')"},
        {@"package KPBL; our @METHODS = ('a')", "'a'"},
        {@"package KPBL; our @METHODS = ()", "nil"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.shown) << [c.code UTF8String];
    EXPECT_EQ(eval(@"join ',', @KPBL::METHODS, scalar @KPBL::IVARS"), "'2'");
}

namespace {

// A Perl file in the test's home; its path.
NSString *perlFile(const char *name, const char *text) {
    const char *home = getenv("KEL_TEST_HOME");
    std::string path = std::string(home ? home : ".") + "/" + name;
    std::ofstream(path) << text;
    return [NSString stringWithUTF8String:path.c_str()];
}

std::string requestClass(NSString *name, NSString *path, Class *cls) {
    return raised([&] {
        *cls = [perlInterp() scriptedClassWithName:name
                                    superclassName:@"NSObject"
                                        nativeName:nil
                                          fromFile:path];
    });
}

} // namespace

TEST(KelPerlBacked, ScriptedClassesFromFiles) {
    Pool pool;
    Class cls = Nil;
    NSString *forwarding =
        perlFile("kpb-forwarding.pl", "package KPBScripted;\n"
                                      "sub describeSelf { my $self = shift; $self->description }\n"
                                      "'KPBScripted';\n");
    ASSERT_EQ(requestClass(@"KPBScriptedThing", forwarding, &cls), "");
    ASSERT_EQ(cls, NSClassFromString(@"KPBScriptedThing"));
    id thing = [[[cls alloc] init] autorelease];
    std::string described;
    EXPECT_EQ(raised([&] { described = [[[thing describeSelf] description] UTF8String]; }), "");
    EXPECT_EQ(described.rfind("<KPBScriptedThing", 0), 0u)
        << "a method the package lacks is sent to the object: " << described;

    NSString *closed = perlFile("kpb-closed.pl", "package KPBClosed;\n"
                                                 "our %FLAGS = (pl2objForward => 'no');\n"
                                                 "sub callsMissing { $_[0]->description }\n"
                                                 "'KPBClosed';\n");
    ASSERT_EQ(requestClass(@"KPBClosedThing", closed, &cls), "");
    id other = [[[cls alloc] init] autorelease];
    std::string failure = raised([&] { [other callsMissing]; });
    EXPECT_NE(failure.find("Can't locate object method \"description\" via package \"KPBClosed\""),
              std::string::npos)
        << failure;

    NSString *number = perlFile("kpb-number.pl", "42;\n");
    EXPECT_EQ(requestClass(@"KPBNumberThing", number, &cls),
              std::string("NSGenericException: ") + [number UTF8String] +
                  " did not return a valid package name");
    NSString *broken = perlFile("kpb-broken.pl", "die \"broken file\\n\";\n");
    std::string message = requestClass(@"KPBBrokenThing", broken, &cls);
    EXPECT_EQ(message.rfind(std::string("NSGenericException: perl error while executing ") +
                                [broken UTF8String] + ":\n[",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("broken file"), std::string::npos) << message;
    EXPECT_EQ(NSClassFromString(@"KPBBrokenThing"), Nil);
}

// The accessors of @IVARS read and store as the package's %FLAGS say.
TEST(KelPerlBacked, AccessorsFollowTheFlags) {
    Pool pool;
    ASSERT_EQ(eval(@"package KPBRaw; our @IVARS = ('size'); our %FLAGS = (rawGet => 1); sub x {}"
                   @" package KPBConverted; our @IVARS = ('size'); sub x {}"
                   @" package main; require KelPerl;"
                   @" KelPerl::plsubclass('KPBRawThing', 'NSObject', 'KPBRaw');"
                   @" KelPerl::plsubclass('KPBConvertedThing', 'NSObject', 'KPBConverted'); 1"),
              "1");
    Class valueClass = NSClassFromString(@"ZNPerlSV");
    struct Case {
        NSString *cls;
        bool raw;
    } cases[] = {{@"KPBRawThing", true}, {@"KPBConvertedThing", false}};
    for (const Case &c : cases) {
        id thing = [[[NSClassFromString(c.cls) alloc] init] autorelease];
        [thing performSelector:@selector(setSize:) withObject:[NSNumber numberWithInt:5]];
        id size = [thing performSelector:@selector(size)];
        EXPECT_EQ([size isKindOfClass:valueClass], c.raw) << [c.cls UTF8String];
        EXPECT_EQ([size intValue], 5) << [c.cls UTF8String];
    }
}
