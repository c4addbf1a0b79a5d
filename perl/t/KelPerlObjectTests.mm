// Perl objects seen from Objective-C: calls of their methods, forwarded
// messages, instance and package variables, counterparts of objects, and
// their lifetime (threads without Perl, an interpreter that ends).  The
// bridge is loaded by name, as a host that does not link it.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNNil.h>
#import <KelCore/ZNInterp.h>
#include <objc/runtime.h>

#include <string>
#include <thread>

@interface NSObject (KelPerlObjectTests)
- (id)initInInterp:(id)interp stashName:(NSString *)name magic:(BOOL)magic;
- (id)initInInterp:(id)interp stashName:(NSString *)name;
- (void)setCounterpartObject:(id)object;
- (id)counterpartObject;
- (NSArray *)allIVars;
- (BOOL)isIVar:(const char *)name;
- (void)setIVar:(const char *)name toValue:(id)value;
- (id)getIVarValue:(const char *)name;
- (id)getCVarValue:(const char *)name;
- (NSArray *)allSubs;
- (BOOL)isInstanceMethod:(const char *)name;
- (BOOL)isClassMethod:(const char *)name;
- (unsigned int)_pflags;
- (void)setPropertiesFromDictionary:(NSDictionary *)properties;
- (id)invokeMethod:(const char *)name withArgs:(NSArray *)args listContext:(BOOL)list;
+ (id)invokeMethod:(const char *)name
          withArgs:(NSArray *)args
       listContext:(BOOL)list
       inStashName:(NSString *)stash;
- (id)_perlObject;
- (void)_setPerlObject:(id)counterpart;
- (id)objectValueWithFlags:(unsigned int)flags;
- (id)initForObject:(id)object flags:(unsigned int)flags;
- (id)greet:(id)name;
- (id)setTitle:(id)title forState:(id)state;
- (id)missingHere:(id)x;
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

id evalIn(id interp, NSString *code) {
    id value = nil;
    id e = ZNGuard(
        [&] { value = [interp evaluate:code interactor:nil debugger:nil scope:nil otherFlags:0]; });
    EXPECT_EQ(e, nil) << [[e reason] UTF8String];
    return value;
}

Class objectClass() {
    perlInterp();
    return NSClassFromString(@"ZNPerlObject");
}

// A new autoreleased Perl object of the package, tied.
id newObject(NSString *package) {
    return [[[objectClass() alloc] initInInterp:nil stashName:package magic:YES] autorelease];
}

// "name: reason" of what `code` raised, or "".
template <typename F> std::string raised(F code) {
    id e = ZNGuard(code);
    return e ? std::string([[e name] UTF8String]) + ": " + [[e reason] UTF8String] : "";
}

template <typename... T> NSArray *A(T... objects) {
    id list[] = {objects..., nil};
    return [NSArray arrayWithObjects:list count:sizeof...(objects)];
}

NSDictionary *D(id key, id value) { return [NSDictionary dictionaryWithObject:value forKey:key]; }

std::string str(id object) { return object ? [[object description] UTF8String] : "nil"; }

const char kPackage[] = "package POT;"
                        " sub greet_ { my ($self, $name) = @_; \"hello $name from $self->{who}\" }"
                        " sub setTitleForState { \"camel $_[1] $_[2]\" }"
                        " sub three { (1, undef, 3) }"
                        " sub dies { die \"no luck\\n\" }"
                        " sub twice_ { 2 * $_[1] }"
                        " sub make { \"made by $_[0]\" }"
                        " package POTAuto; our $AUTOLOAD; sub AUTOLOAD { 'auto' } sub DESTROY {}"
                        " package POTGone; sub DESTROY { $main::gone++ }";

} // namespace

TEST(KelPerlObject, CallsOfItsMethods) {
    Pool pool;
    ASSERT_NE(objectClass(), Nil);
    evalIn(perlInterp(), [NSString stringWithUTF8String:kPackage]);
    id o = newObject(@"POT");
    [o setIVar:"who" toValue:@"me"];
    EXPECT_EQ(str([o invokeMethod:"greet_" withArgs:A(@"you") listContext:NO]),
              "hello you from me");

    id list = [o invokeMethod:"three" withArgs:A() listContext:YES];
    ASSERT_EQ([list count], 3u);
    EXPECT_EQ([list objectAtIndex:1], ZNNilObject) << "undef is the shared nil object";
    EXPECT_EQ([[list objectAtIndex:2] intValue], 3);
    EXPECT_EQ(str([o invokeMethod:"three" withArgs:A() listContext:NO]), "3")
        << "a list in scalar context is its last value";

    struct Case {
        const char *method;
        NSArray *args;
        std::string error;
    } cases[] = {
        {"dies", A(), "Perl Error: no luck"},
        {"nothing", A(), "Perl Error: No instance method \"nothing\" in package POT"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(raised([&] { [o invokeMethod:c.method withArgs:c.args listContext:NO]; }),
                  c.error)
            << c.method;
    EXPECT_EQ(str([o invokeMethod:"greet_" withArgs:A(@"again") listContext:NO]),
              "hello again from me")
        << "a failed call leaves Perl as it was";

    EXPECT_EQ(str([objectClass() invokeMethod:"make"
                                     withArgs:A()
                                  listContext:NO
                                  inStashName:@"POT"]),
              "made by POT");
    EXPECT_EQ(raised([&] {
                  [objectClass() invokeMethod:"absent"
                                     withArgs:A()
                                  listContext:NO
                                  inStashName:@"POT"];
              }),
              "Perl Error: no method \"absent\" in package POT");

    id automatic = newObject(@"POTAuto");
    EXPECT_FALSE([automatic isInstanceMethod:"foo"]) << "AUTOLOAD is no instance method";
    EXPECT_TRUE([automatic isClassMethod:"foo"]);
}

TEST(KelPerlObject, ObjectiveCMessagesReachItsSubs) {
    Pool pool;
    evalIn(perlInterp(), [NSString stringWithUTF8String:kPackage]);
    id o = newObject(@"POT");
    [o setIVar:"who" toValue:@"perl"];
    EXPECT_TRUE([o respondsToSelector:@selector(greet:)]);
    EXPECT_TRUE([o respondsToSelector:@selector(setTitle:forState:)]);
    EXPECT_FALSE([o respondsToSelector:@selector(missingHere:)]);
    EXPECT_EQ(str([o greet:@"objc"]), "hello objc from perl") << "underscore form";
    EXPECT_EQ(str([o setTitle:@"t" forState:@"s"]), "camel t s") << "camel form";
    EXPECT_EQ(str([o performSelector:@selector(greet:) withObject:nil]), "hello  from perl");
    std::string missing = raised([&] { [o missingHere:nil]; });
    EXPECT_NE(missing.find("does not respond to missingHere:"), std::string::npos) << missing;

    // A selector with types of its own: the values are converted by them.
    SEL twice = sel_registerTypedName("twice:", "q@:q");
    auto send = reinterpret_cast<long long (*)(id, SEL, long long)>(
        reinterpret_cast<void (*)()>(objc_msg_lookup(o, twice)));
    EXPECT_EQ(send(o, twice, 21), 42);

    NSArray *sorted = [A(@"b", @"a") sortedArrayUsingSelector:@selector(compare:)];
    EXPECT_EQ(str([sorted objectAtIndex:0]), "a");
}

TEST(KelPerlObject, InstanceAndPackageVariables) {
    Pool pool;
    evalIn(perlInterp(), @"package POTVars; our $count = 7;");
    id o = newObject(@"POTVars");
    [o setCounterpartObject:[NSObject class]];
    [o setIVar:"size" toValue:[NSNumber numberWithInt:3]];
    EXPECT_TRUE([o isIVar:"size"]);
    EXPECT_FALSE([o isIVar:"colour"]);
    EXPECT_EQ(str([o allIVars]), str(A(@"size"))) << "selfObject is never listed";
    EXPECT_EQ([o counterpartObject], [NSObject class]);
    EXPECT_EQ([[o getIVarValue:"size"] intValue], 3);
    EXPECT_EQ([o getIVarValue:"colour"], nil);
    EXPECT_EQ([[o getCVarValue:"count"] intValue], 7);
    EXPECT_EQ([o getCVarValue:"%FLAGS"], nil);
    EXPECT_EQ(raised([&] { [o getCVarValue:"Other::x"]; }),
              "KelPerl Error: must not use package name in cvar name");
    EXPECT_EQ(raised([&] { [o getCVarValue:""]; }), "KelPerl Error: illegal cvar name");

    [o setPropertiesFromDictionary:D(@"traceGet", @"Y")];
    EXPECT_EQ([o _pflags], 0x1u | 0x4);
    [o setPropertiesFromDictionary:D(@"traceGet", @"0")];
    EXPECT_EQ([o _pflags], 0x1u) << "absent keys keep their bits";
}

TEST(KelPerlObject, CounterpartsOfObjectsAndOfBoundClasses) {
    Pool pool;
    evalIn(perlInterp(), [NSString stringWithUTF8String:kPackage]);
    id plain = [[NSObject new] autorelease];
    EXPECT_EQ([plain _perlObject], nil);
    id o = newObject(@"POT");
    [plain _setPerlObject:o];
    EXPECT_EQ([plain _perlObject], o);
    [plain _setPerlObject:nil];
    EXPECT_EQ([plain _perlObject], nil);

    // A class bound to a package: each instance gets a counterpart at allocation.
    Class bound = objc_allocateClassPair([NSObject class], "POTBoundClass", 0);
    ASSERT_NE(bound, Nil);
    objc_registerClassPair(bound);
    id record = [[NSClassFromString(@"ZNPerlClass") alloc] initInInterp:nil stashName:@"POTGone"];
    [record setCounterpartObject:bound];
    EXPECT_EQ([bound _perlObject], record);
    evalIn(perlInterp(), @"$main::gone = 0");
    id instance = [bound new];
    id counterpart = [instance _perlObject];
    ASSERT_NE(counterpart, nil);
    EXPECT_EQ([counterpart counterpartObject], instance);
    EXPECT_EQ(str([counterpart class]), "ZNPerlObject");
    // Perl sees the counterpart's hash, which converts back to the object.
    id asPerl = [[NSClassFromString(@"ZNPerlSV") alloc] initForObject:instance flags:0x2000000];
    EXPECT_EQ([asPerl objectValueWithFlags:0x2000000], instance);
    [instance release];
    EXPECT_NE(raised([&] { [asPerl objectValueWithFlags:0x2000000]; }).find("Dealloc'ed object"),
              std::string::npos)
        << "a hash Perl keeps names no freed object";
    [asPerl release];
    EXPECT_EQ(str([evalIn(perlInterp(), @"$main::gone") objectValueWithFlags:0x2000000]), "1")
        << "the counterpart goes with its object";
}

TEST(KelPerlObject, ThreadsWithoutPerlAndEndedInterpreters) {
    Pool pool;
    evalIn(perlInterp(), [NSString stringWithUTF8String:kPackage]);
    id o = newObject(@"POT");
    std::string fromThread;
    std::thread([&] {
        Pool threadPool;
        fromThread = raised([&] { [o invokeMethod:"make" withArgs:A() listContext:NO]; });
        if ([o respondsToSelector:@selector(greet:)])
            fromThread += " (responds)";
    }).join();
    EXPECT_EQ(fromThread, "ZNInterpErrorException: no current Perl interpreter");

    id second = [[[perlInterp() class] alloc] init];
    ASSERT_NE(second, nil);
    evalIn(second, @"package POTOther; sub hi { 'hi' }");
    id value = evalIn(second, @"bless {}, 'POTOther'");
    id other = [[value objectValueWithFlags:0x2000000] retain];
    EXPECT_EQ(str([other class]), "ZNPerlObject");
    EXPECT_EQ(str([other invokeMethod:"hi" withArgs:A() listContext:NO]), "hi");
    [second release];
    EXPECT_EQ(raised([&] { [other invokeMethod:"hi" withArgs:A() listContext:NO]; }),
              "ZNInterpErrorException: the Perl interpreter of this value is gone");
    EXPECT_FALSE([other respondsToSelector:@selector(hi)]);
    [other release]; // drops nothing: its interpreter is gone
}

TEST(KelPerlObject, TracesCallsAndReads) {
    Pool pool;
    evalIn(perlInterp(), [NSString stringWithUTF8String:kPackage]);
    id o = newObject(@"POT");
    [o setIVar:"who" toValue:@"t"];
    [o setPropertiesFromDictionary:D(@"traceInvoke", @"yes")];
    testing::internal::CaptureStdout();
    [o invokeMethod:"greet_" withArgs:A(@"x") listContext:NO];
    ZNGuard([&] { [o invokeMethod:"dies" withArgs:A() listContext:NO]; });
    [o setPropertiesFromDictionary:D(@"traceGet", @"1")];
    [o getIVarValue:"who"];
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "POT Entering -greet_\n"
                   "    arg 1: x\n"
                   "POT -greet_ returning: hello x from t\n"
                   "POT Entering -dies\n"
                   "POT -dies ERROR: no luck\n"
                   "POT->{who} ==>> t\n");
}
