// The core loads the Perl bridge by the language's name into a host that
// links neither the bridge nor libperl, with nothing set: the interpreter
// object starts Perl, evaluates, keeps variables, runs files and code, and
// each interpreter it makes is its own.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNConfig.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNOptions.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNNamespace.h>
#import <KelCore/ZNValue.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

@interface NSObject (KelPerlByName)
- (id)initForPerlInterpreter:(void *)interpreter;
- (void *)perlInterpreter;
- (int)intValue;
- (void *)perlSValue;
@end

namespace {

id sInterp;

id perlInterp() {
    if (!sInterp) {
        KelCore_Init();
        id e = ZNGuard([&] { sInterp = [ZNInterp getDefaultInterpForLanguageName:@"Perl"]; });
        EXPECT_EQ(e, nil) << [[e reason] UTF8String];
    }
    return sInterp;
}

// The representation of evaluating `code`, or "raised: <reason>".
std::string eval(id interp, NSString *code, unsigned flags = 0, id scope = nil) {
    std::string text;
    id e = ZNGuard([&] {
        id value = [interp evaluate:code interactor:nil debugger:nil scope:scope otherFlags:flags];
        text = value ? [[value representation] UTF8String] : "nil";
    });
    if (e)
        return std::string("raised: ") + [[e reason] UTF8String];
    return text;
}

std::string evalFile(id interp, NSString *path) {
    std::string text;
    id e = ZNGuard([&] {
        id value = [interp evaluateFile:path interactor:nil debugger:nil scope:nil otherFlags:0];
        text = value ? [[value representation] UTF8String] : "nil";
    });
    if (e)
        return std::string("raised: ") + [[e reason] UTF8String];
    return text;
}

struct Pool {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    ~Pool() { [pool release]; }
};

} // namespace

TEST(KelPerlByName, EvaluatesInListAndScalarContext) {
    Pool pool;
    id interp = perlInterp();
    ASSERT_NE(interp, nil);
    EXPECT_STREQ([NSStringFromClass([interp class]) UTF8String], "ZNKelPerlInterp");
    EXPECT_EQ([ZNInterp getClassForLanguageName:@"Perl"], [interp class]);
    struct Case {
        NSString *code;
        unsigned flags;
        const char *expected;
    } cases[] = {
        {@"1+1", 0, "2"},
        {@"(1,2,3)", 0, "(1, 2, 3)"},
        {@"(1,2,3)", 1, "3"},
        {@"", 0, "nil"},
        {@"[1, 'a', undef, 4]", 0, "[1, 'a', undef, 4]"},
        {@"0.1", 0, "0.1"},
        {@"+{ k => 2 }", 0, "{'k' => 2}"},
        {@"NSString->stringWithUTF8String_('x')->length", 0, "1"},
        {@"1 +", 0, "raised: syntax error at (eval 3) line 1, at EOF"},
        {@"die \"plain\\n\"", 0, "raised: plain"},
        {@"require List::Util; List::Util::sum(1, 2, 3)", 0, "6"},
    };
    for (const Case &c : cases) {
        std::string got = eval(interp, c.code, c.flags);
        if (!strncmp(c.expected, "raised: syntax", 14))
            EXPECT_EQ(got.rfind("raised: syntax error at (eval", 0), 0u) << got;
        else
            EXPECT_EQ(got, c.expected) << [c.code UTF8String];
    }
}

TEST(KelPerlByName, NamespacesArePackages) {
    Pool pool;
    id interp = perlInterp();
    ZNNamespace *foo = [interp getNamespaceNamed:@"Foo" inNamespace:nil create:YES];
    EXPECT_EQ(eval(interp, @"sub where { __PACKAGE__ } where()", 0, foo), "'Foo'");
    EXPECT_EQ(eval(interp, @"Foo::where()"), "'Foo'");
    ZNNamespace *bad = [ZNNamespace namespaceWithName:@"a; system('x')"
                                          inNamespace:nil
                                             inInterp:interp];
    EXPECT_EQ(eval(interp, @"1", 0, bad), "raised: illegal package name \"a; system('x')\"");
}

TEST(KelPerlByName, ExpressionCompleteness) {
    struct Case {
        NSString *text;
        BOOL complete;
    } cases[] = {
        {@"\n", YES},
        {@"print \"abc;\n", NO},
        {@"print 'a', (1 + 2);\n", YES},
        {@"{ anything\n;;\n", YES},
        {@"if (1) {\n;\n", NO},
        {@"my $x = \"a\\\"b\";\n", YES},
        {@"print 1 # { open\n;\n", YES},
        {@"my @a = @(1);\n", NO},
        {@"print 1", NO},
    };
    Class cls = [perlInterp() class];
    for (const Case &c : cases)
        EXPECT_EQ([cls isExpressionComplete:c.text], c.complete) << [c.text UTF8String];
}

TEST(KelPerlByName, VariablesFollowAssignments) {
    Pool pool;
    id interp = perlInterp();
    eval(interp, @"$main::x = 1");
    id x = [interp getValueForVariableNamed:@"x" inScope:nil otherFlags:0];
    eval(interp, @"$main::x = 42");
    EXPECT_EQ([x intValue], 42);
    [interp setVariableNamed:@"$y" inScope:nil toValue:@"text" otherFlags:0];
    EXPECT_EQ(eval(interp, @"ref($main::y) ? KelPerl::pl($main::y) : $main::y"), "'text'");
    NSArray *array = [NSArray arrayWithObjects:@"a", @"b", nil];
    [interp setVariableNamed:@"@list" inScope:nil toValue:array otherFlags:0];
    EXPECT_EQ(eval(interp, @"join ',', @main::list"), "'a,b'");
    NSDictionary *dictionary = [NSDictionary dictionaryWithObject:@"v" forKey:@"k"];
    [interp setVariableNamed:@"%hash" inScope:nil toValue:dictionary otherFlags:0];
    EXPECT_EQ(eval(interp, @"$main::hash{k}"), "'v'");
    id e =
        ZNGuard([&] { [interp setVariableNamed:@"@list" inScope:nil toValue:@"x" otherFlags:0]; });
    ASSERT_NE(e, nil);
    EXPECT_STREQ([[e reason] UTF8String], "cannot assign x to @list");
}

TEST(KelPerlByName, CompiledCodeAndInvocation) {
    Pool pool;
    id interp = perlInterp();
    std::string got;
    id e = ZNGuard([&] {
        id code = [interp compileAndLoad:@"return $_[0] * 2" scope:nil otherFlags:0];
        id result = [interp invoke:code
                         arguments:[NSArray arrayWithObject:[NSNumber numberWithInt:21]]
                        interactor:nil
                          debugger:nil
                             scope:nil
                        otherFlags:0];
        got = [[result representation] UTF8String];
    });
    ASSERT_EQ(e, nil) << [[e reason] UTF8String];
    EXPECT_EQ(got, "42");
    e = ZNGuard([&] { [interp compileAndLoad:@"1 +" scope:nil otherFlags:0]; });
    ASSERT_NE(e, nil);
    EXPECT_EQ([[e name] isEqual:ZNInterpErrorException], YES);
}

TEST(KelPerlByName, Files) {
    Pool pool;
    id interp = perlInterp();
    char directory[] = "/tmp/kelperl-files-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string dir = directory;
    ASSERT_EQ(mkdir((dir + "/back").c_str(), 0700), 0);
    for (const char *name : {"plain.pl", "it's.pl", "back/slash.pl"}) {
        FILE *file = fopen((dir + "/" + name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        fprintf(file, "6 * 7;\n");
        fclose(file);
    }
    // A backslash is a '/' (a pair of them one).
    for (const char *name : {"plain.pl", "it's.pl", "back\\slash.pl", "back\\\\slash.pl"})
        EXPECT_EQ(evalFile(interp, [NSString stringWithFormat:@"%s/%s", directory, name]), "42")
            << name;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    EXPECT_EQ(evalFile(interp, @"plain.pl"), "42");
    ASSERT_EQ(chdir(cwd), 0);
    std::string missing = evalFile(interp, [NSString stringWithFormat:@"%s/none.pl", directory]);
    EXPECT_EQ(missing, "raised: cannot run " + dir + "/none.pl: No such file or directory");
    for (const char *name : {"plain.pl", "it's.pl", "back/slash.pl"})
        unlink((dir + "/" + name).c_str());
    rmdir((dir + "/back").c_str());
    rmdir(directory);
}

TEST(KelPerlByName, IncludePathStartsWithTheFramework) {
    Pool pool;
    id interp = perlInterp();
    std::string first = eval(interp, @"$INC[0]");
    EXPECT_NE(first.find("KelPerl.framework"), std::string::npos) << first;
    EXPECT_NE(first.find("Resources/lib"), std::string::npos) << first;
    std::string lookup = [[[interp class] lookupObjectNameCommand:@"it's \\"] UTF8String];
    EXPECT_EQ(lookup, "KelPerl::lookup('it\\'s \\\\')");
}

TEST(KelPerlByName, EachInterpreterIsItsOwnAndValuesOutliveIt) {
    Pool pool;
    id first = perlInterp();
    Class cls = [first class];
    id second = [[cls alloc] init];
    ASSERT_NE(second, nil);
    EXPECT_NE(second, first);
    eval(first, @"$main::who = 'first'");
    eval(second, @"$main::who = 'second'");
    EXPECT_EQ(eval(first, @"$main::who"), "'first'");
    EXPECT_EQ(eval(second, @"$main::who"), "'second'");
    id again = [[cls alloc] initForPerlInterpreter:[second perlInterpreter]];
    EXPECT_EQ(again, second);
    [again release];
    id value = nil;
    ZNGuard([&] {
        value = [[second evaluate:@"[1, 2]" interactor:nil debugger:nil scope:nil
                       otherFlags:0] retain];
    });
    ASSERT_NE(value, nil);
    EXPECT_STREQ([[value representation] UTF8String], "[1, 2]");
    [second release];
    id e = ZNGuard([&] { [value representation]; });
    ASSERT_NE(e, nil);
    EXPECT_STREQ([[e reason] UTF8String], "the Perl interpreter of this value is gone");
    [value release]; // drops nothing: its interpreter is gone
    EXPECT_EQ(eval(first, @"$main::who"), "'first'");
}

TEST(KelPerlByName, ValueObjects) {
    Pool pool;
    id interp = perlInterp();
    Class valueClass = [[interp class] interpValueClass];
    std::string plain, converted, shared, fromText, undefText, zeroText, description;
    id e = ZNGuard([&] {
        id wrapped = [[[valueClass alloc] initForObject:@"str" flags:0] autorelease];
        plain = [[wrapped representation] UTF8String];
        id perlString = [[[valueClass alloc] initForObject:@"str" flags:0x2000000] autorelease];
        converted = [[perlString representation] UTF8String];
        id again = [[[valueClass alloc] initForObject:perlString flags:0] autorelease];
        shared = [again perlSValue] == [perlString perlSValue] ? "same" : "copy";
        fromText =
            [[[[[valueClass alloc] initForString:@"1+2"] autorelease] representation] UTF8String];
        id never = [[[valueClass alloc] init] autorelease];
        undefText = [never stringValue] ? "string" : "nil";
        id zero = [interp evaluate:@"0" interactor:nil debugger:nil scope:nil otherFlags:0];
        zeroText = [[zero stringValue] UTF8String];
        description = [[zero description] UTF8String];
    });
    ASSERT_EQ(e, nil) << [[e reason] UTF8String];
    EXPECT_EQ(plain.rfind("<NSConstantString:0x", 0), 0u) << plain; // an object reference
    EXPECT_EQ(converted, "'str'");
    EXPECT_EQ(shared, "same");
    EXPECT_EQ(fromText, "3");
    EXPECT_EQ(undefText, "nil");
    EXPECT_EQ(zeroText, "0");
    EXPECT_EQ(description.rfind("<ZNPerlSV:0x", 0), 0u) << description;
    EXPECT_NE(description.find("\"0\"(0x"), std::string::npos) << description;
    e = ZNGuard([&] { [[[valueClass alloc] init] objectValueWithFlags:0x3000000]; });
    ASSERT_NE(e, nil);
    EXPECT_STREQ([[e reason] UTF8String], "illegal conversion type");
}

TEST(KelPerlByName, BadInputRaisesAndLosesNothing) {
    Pool pool;
    id interp = perlInterp();
    id notAScope = [NSArray array];
    for (NSString *name : {@"", @"$", @"@", @"%", @"::", @"a b", @"$x\ny"}) {
        id e = ZNGuard([&] {
            [interp setVariableNamed:name inScope:notAScope toValue:@"v" otherFlags:0];
            [interp getValueForVariableNamed:name inScope:notAScope otherFlags:0];
            [interp setVariableNamed:name inScope:nil toValue:nil otherFlags:0];
        });
        (void)e; // raising is fine; crashing is not
    }
    for (NSString *code : {@"die {}", @"die bless([], 'X')", @"exit 3", @"BEGIN { die 'b' }",
                           @"local $SIG{__DIE__} = sub { die 'again' }; die 'x'"}) {
        std::string got = eval(interp, code);
        EXPECT_EQ(got.rfind("raised", 0), 0u) << [code UTF8String] << ": " << got;
    }
    id e = ZNGuard([&] {
        [interp invoke:@"not code"
             arguments:nil
            interactor:nil
              debugger:nil
                 scope:nil
            otherFlags:0];
    });
    EXPECT_NE(e, nil);
    e = ZNGuard([&] {
        [interp evaluateFile:@"/no/such/dir/x.pl"
                  interactor:nil
                    debugger:nil
                       scope:nil
                  otherFlags:0];
    });
    EXPECT_NE(e, nil);
    EXPECT_EQ(eval(interp, @"1+1"), "2"); // still working
}

TEST(KelPerlByName, RegistryDirectoriesFollowTheFrameworkAndRunNoCode) {
    Pool pool;
    id first = perlInterp();
    ASSERT_TRUE(ZNRegistry_Write("KelPerl", "LIBRARY", "/tmp/it's:/tmp/x'); die('ran"));
    id made = [[[first class] alloc] init];
    ZNRegistry_Write("KelPerl", "LIBRARY", "");
    ASSERT_NE(made, nil);
    EXPECT_NE(eval(made, @"$INC[0]").find("KelPerl.framework"), std::string::npos);
    EXPECT_EQ(eval(made, @"$INC[1]"), "'/tmp/it's'");
    EXPECT_EQ(eval(made, @"$INC[2]"), "'/tmp/x'); die('ran'");
    EXPECT_EQ(eval(made, @"require List::Util; 1"), "1"); // Perl's own directories follow
    [made release];
}

TEST(KelPerlByName, ExpertSixRepresentationIsTheValueDump) {
    Pool pool;
    id interp = perlInterp();
    ASSERT_NE(interp, nil);
    unsigned char saved = ZNOpt_Expert;
    ZNOpt_Expert = 6;
    std::string text = eval(interp, @"1");
    ZNOpt_Expert = saved;
    EXPECT_NE(text.find("SV = IV(0x"), std::string::npos) << text;
    EXPECT_NE(text.find("  IV = 1"), std::string::npos) << text;
    EXPECT_EQ(eval(interp, @"1"), "1");
}

@interface NSObject (KelPerlByNameMethods)
- (int)perlTwice:(int)n;
- (int)perlDies;
- (int)perlGone;
@end

TEST(KelPerlByName, PerlMethodsCalledFromTheHost) {
    Pool pool;
    id first = perlInterp();
    ASSERT_EQ(eval(first, @"use KelPerl; KelPerl::extend('NSObject', {"
                          @"'-(int)perlTwice:(int)n' => sub { $_[2] * 2 },"
                          @"'-(int)perlDies' => sub { die \"no way\\n\" } }); 1"),
              "1");
    id object = [[NSObject new] autorelease];
    int result = 0;
    id e = ZNGuard([&] { result = [object perlTwice:21]; });
    EXPECT_EQ(e, nil) << [[e reason] UTF8String];
    EXPECT_EQ(result, 42);
    e = ZNGuard([&] { [object perlDies]; });
    ASSERT_NE(e, nil);
    EXPECT_STREQ([[e name] UTF8String], "ZNPerlException");
    EXPECT_STREQ([[e reason] UTF8String], "no way\n");
    EXPECT_EQ(eval(first, @"1 + 1"), "2");
    // exit in a method called back while the host's Perl code runs: a die there.
    EXPECT_EQ(eval(first, @"KelPerl::extend('NSNumber', {'-(long)quit:(id)o' => sub { exit 3 }});"
                          @"KelPerl::obj([1, 2])->sortedArrayUsingSelector_('quit:'); 1"),
              "raised: exit(3) called");
    EXPECT_EQ(eval(first, @"2 + 2"), "4");

    // A method whose interpreter is destroyed loses its body.
    id second = [[[first class] alloc] init];
    ASSERT_EQ(eval(second, @"use KelPerl; KelPerl::extend('NSObject', {"
                           @"'-(int)perlGone' => sub { 7 } }); 1"),
              "1");
    e = ZNGuard([&] { result = [object perlGone]; });
    EXPECT_EQ(e, nil) << [[e reason] UTF8String];
    EXPECT_EQ(result, 7);
    [second release];
    e = ZNGuard([&] { [object perlGone]; });
    ASSERT_NE(e, nil);
    EXPECT_NE(strstr([[e reason] UTF8String], "not implemented"), nullptr)
        << [[e reason] UTF8String];
    EXPECT_EQ(eval(first, @"1 + 1"), "2");
}
