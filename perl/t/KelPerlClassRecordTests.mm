// Class records of Perl packages: one per package, reading the package's
// %FLAGS, @IVARS and @METHODS, answering for its variables and methods.
// The bridge is loaded by name, as a host that does not link it.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#import <KelCore/ZNInterp.h>

#include <string>

@interface NSObject (KelPerlClassRecord)
+ (id)perlClassForStashName:(NSString *)name;
- (id)initInInterp:(id)interp stashName:(NSString *)name;
- (int)_getBoolValueFor:(id)value;
- (void)setPropertiesFromDictionary:(NSDictionary *)properties;
- (NSArray *)methodList;
- (NSArray *)ivarList;
- (NSString *)stashName;
- (BOOL)_obj2plForward;
- (void)_setObj2plForward:(BOOL)flag;
- (unsigned int)_pflags;
- (void)setCounterpartObject:(Class)aClass;
- (Class)counterpartObject;
- (BOOL)respondsToPerlMethod:(const char *)name;
- (NSArray *)allIVars;
- (void)setIVar:(const char *)name toValue:(id)value;
- (id)getIVarValue:(const char *)name;
- (id)getIVarValue:(const char *)name raw:(BOOL)raw;
- (void *)perlSValue;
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

Class recordClass() {
    perlInterp();
    return NSClassFromString(@"ZNPerlClass");
}

id record(NSString *package) { return [[recordClass() alloc] initInInterp:nil stashName:package]; }

// The reason of what `code` raised, or "" when nothing was.
template <typename F> std::string raised(F code) {
    id e = ZNGuard(code);
    return e ? std::string([[e name] UTF8String]) + ": " + [[e reason] UTF8String] : "";
}

} // namespace

TEST(KelPerlClassRecord, OnePerPackageRereadOnInit) {
    Pool pool;
    ASSERT_NE(recordClass(), Nil);
    eval(@"package CR1; our %FLAGS = (traceGet => 'Y', obj2plForward => 0);"
         @" our @IVARS = qw(name size); our @METHODS = ('-count', '+make:');");
    id first = record(@"CR1");
    EXPECT_EQ([recordClass() perlClassForStashName:@"CR1"], first);
    EXPECT_EQ([first _pflags], 0x1u | 0x4 | 0x80);
    EXPECT_FALSE([first _obj2plForward]);
    EXPECT_EQ(std::string([[[first ivarList] componentsJoinedByString:@","] UTF8String]),
              "name,size");
    EXPECT_EQ(std::string([[[first methodList] componentsJoinedByString:@","] UTF8String]),
              "-count,+make:");
    EXPECT_EQ(std::string([[first stashName] UTF8String]), "CR1");

    eval(@"package CR1; %FLAGS = (traceGet => '0'); @IVARS = ('only'); @METHODS = ('x');");
    id second = record(@"CR1");
    EXPECT_EQ(second, first);
    EXPECT_EQ([second _pflags], 0x1u | 0x80) << "absent keys keep their bits";
    EXPECT_EQ([[second ivarList] count], 1u);
    [first release];
    [second release];
    EXPECT_EQ(std::string([[[recordClass() perlClassForStashName:@"CR1"] stashName] UTF8String]),
              "CR1")
        << "each caller owns its reference; the registry keeps the record";
    EXPECT_EQ(std::string([[[second methodList] componentsJoinedByString:@","] UTF8String]), "x");

    eval(@"package CR2; sub x {}");
    EXPECT_EQ([record(@"CR2") _pflags], 0x1u) << "no %FLAGS";
    EXPECT_EQ([recordClass() perlClassForStashName:@"CR3"], nil);
}

TEST(KelPerlClassRecord, TruthOfPropertyValues) {
    Pool pool;
    id r = record(@"CRTruth");
    struct Case {
        id value;
        int truth;
    } cases[] = {
        {nil, 2},
        {@"yes", 1},
        {@"Y", 1},
        {@"no", 0},
        {@"0", 0},
        {@"12", 1},
        {@"", 0},
        {[NSNumber numberWithBool:NO], 0},
        {[NSNumber numberWithInt:3], 1},
        {[NSArray array], 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ([r _getBoolValueFor:c.value], c.truth) << [[c.value description] UTF8String];
    [r setPropertiesFromDictionary:[NSDictionary
                                       dictionaryWithObjectsAndKeys:@"y", @"rawGet", @"no",
                                                                    @"pl2objForward", nil]];
    EXPECT_EQ([r _pflags] & 0x120, 0x120u);
    [r _setObj2plForward:YES];
    EXPECT_TRUE([r _obj2plForward]);
}

TEST(KelPerlClassRecord, PackageVariables) {
    Pool pool;
    eval(@"package CRVars; our $count = 7; our @list = (1, 2); our %map = (k => 'v');"
         @" our $undef; our @empty; sub meth {}");
    id r = record(@"CRVars");
    NSArray *names = [[r allIVars] sortedArrayUsingSelector:@selector(compare:)];
    EXPECT_EQ(std::string([[names componentsJoinedByString:@","] UTF8String]), "$count,%map,@list")
        << "empty variables and subs are not listed";
    EXPECT_EQ([[r getIVarValue:"count"] intValue], 7);
    EXPECT_EQ([[r getIVarValue:"$count"] intValue], 7);
    EXPECT_EQ([[r getIVarValue:"@list"] count], 2u);
    EXPECT_EQ(std::string([[[r getIVarValue:"%map"] objectForKey:@"k"] UTF8String]), "v");
    EXPECT_EQ([r getIVarValue:"%FLAGS"], nil);
    EXPECT_EQ([r getIVarValue:"$missing"], nil);
    EXPECT_EQ([r getIVarValue:"&meth"], nil);

    [r setIVar:"count" toValue:[NSNumber numberWithInt:9]];
    [r setIVar:"@list" toValue:[NSArray arrayWithObjects:@"a", @"b", @"c", nil]];
    [r setIVar:"%made" toValue:[NSDictionary dictionaryWithObject:@"y" forKey:@"x"]];
    EXPECT_EQ(eval(@"join ',', $CRVars::count, @CRVars::list, $CRVars::made{x}"), "'9,a,b,c,y'");

    struct Bad {
        const char *name;
        const char *reason;
    } bad[] = {
        {"", "KelPerl Error: illegal cvar name"},
        {"$", "KelPerl Error: illegal cvar name"},
        {"Other::x", "KelPerl Error: must not use package name in cvar name"},
        {"@main::INC", "KelPerl Error: must not use package name in cvar name"},
    };
    for (const Bad &b : bad) {
        EXPECT_EQ(raised([&] { [r getIVarValue:b.name]; }), b.reason) << b.name;
        EXPECT_EQ(raised([&] { [r setIVar:b.name toValue:@"v"]; }), b.reason) << b.name;
    }
    EXPECT_EQ(raised([&] { [r setIVar:"@list" toValue:@"scalar"]; }),
              "KelPerl Error: @CRVars::list: the value is not an array");
    EXPECT_EQ(eval(@"scalar @CRVars::list"), "3") << "a refused store leaves the array";
}

TEST(KelPerlClassRecord, RawAccessFollowsFlags) {
    Pool pool;
    eval(@"package CRRaw; our %FLAGS = (rawGet => 1, rawSet => 1); our $v = 5;");
    id r = record(@"CRRaw");
    id got = [r getIVarValue:"v"];
    EXPECT_TRUE([got isKindOfClass:NSClassFromString(@"ZNPerlSV")]) << "unconverted";
    EXPECT_FALSE([[r getIVarValue:"v" raw:NO] isKindOfClass:NSClassFromString(@"ZNPerlSV")]);
    [r setIVar:"w" toValue:got];
    EXPECT_EQ(eval(@"$CRRaw::w"), "5") << "a value object stores its own value";
    [r setIVar:"s" toValue:@"text"];
    EXPECT_EQ(eval(@"ref($CRRaw::s) ? $CRRaw::s->length : 'plain'"), "4")
        << "a raw store keeps the object";
}

TEST(KelPerlClassRecord, MethodsAndClass) {
    Pool pool;
    eval(@"package CRBase; sub inherited {} package CRSub; our @ISA = ('CRBase'); sub own {}"
         @" package CRAuto; sub AUTOLOAD {}");
    id sub = record(@"CRSub");
    EXPECT_TRUE([sub respondsToPerlMethod:"own"]);
    EXPECT_TRUE([sub respondsToPerlMethod:"inherited"]);
    EXPECT_FALSE([sub respondsToPerlMethod:"missing"]);
    EXPECT_FALSE([sub respondsToPerlMethod:nullptr]);
    EXPECT_TRUE([record(@"CRAuto") respondsToPerlMethod:"anything"]) << "AUTOLOAD counts";

    EXPECT_EQ([sub counterpartObject], Nil);
    [sub setCounterpartObject:[NSObject class]];
    [sub setCounterpartObject:[NSString class]];
    EXPECT_EQ([sub counterpartObject], [NSObject class]) << "the first class stays";
    EXPECT_EQ(raised([&] { record(@""); }), "KelPerl Error: illegal package name");
}
