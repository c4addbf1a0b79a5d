// The Python interpreter class in a host that links libpython: the class
// starts Python itself, evaluates text with and without an interactor,
// and reads and writes variables, modules and namespaces.
#include "interp/KelPyInterpPrivate.h"

#import <Foundation/Foundation.h>
#import <KelCore/ZNNamespace.h>
#import <KelPy/ZNKelPyInterp.h>
#import <KelPy/ZNPyObject.h>

#include <KelCore/ZNException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Answers the two messages Python's streams send.
@interface KelPyTestInteractor : NSObject {
  @public
    NSMutableString *out;
    NSString *line;
}
- (void)printOut:(NSString *)text;
@end

@implementation KelPyTestInteractor
- (id)init {
    if ((self = [super init]))
        out = [NSMutableString new];
    return self;
}
- (void)dealloc {
    [out release];
    [line release];
    [super dealloc];
}
- (void)printOut:(NSString *)text {
    [out appendString:text];
}
- (NSString *)readLineWithPrompt:(NSString *)prompt
                             and:(NSString *)other
                     defaultText:(NSString *)text {
    (void)prompt;
    (void)other;
    (void)text;
    return line;
}
@end

namespace {

class KelPyInterp : public ::testing::Test {
  protected:
    void SetUp() override {
        pool_ = [NSAutoreleasePool new];
        interp_ = [ZNKelPyInterp getDefaultInterp];
        ASSERT_TRUE(interp_);
    }
    void TearDown() override { [pool_ release]; }

    // str() of an evaluation's value, or "raised: <name>: <reason>".
    std::string eval(const char *text, id interactor = nil, id scope = nil) {
        id result = nil;
        id failure = ZNGuard([&] {
            result = [interp_ evaluate:[NSString stringWithUTF8String:text]
                            interactor:interactor
                              debugger:nil
                                 scope:scope
                            otherFlags:0];
        });
        if (failure)
            return std::string("raised: ") + [[failure name] UTF8String] + ": " +
                   [[failure reason] UTF8String];
        return str(result);
    }
    static std::string str(id value) {
        if (![value isKindOfClass:[ZNPyObject class]])
            return "<not a value>";
        KelPyGILGuard gil;
        ZNDStrHolder text;
        KelPy_AppendStr(&text, [(ZNPyObject *)value pyObjectValue], 1);
        return text.c_str();
    }

    NSAutoreleasePool *pool_;
    ZNKelPyInterp *interp_;
};

TEST_F(KelPyInterp, IsTheOneDefaultOfTheLanguage) {
    EXPECT_EQ([ZNInterp getClassForLanguageName:@"Py"], [ZNKelPyInterp class]);
    EXPECT_EQ([[ZNKelPyInterp alloc] init], interp_);
    [interp_ release];
    EXPECT_EQ([ZNKelPyInterp defaultInterp], interp_);
    [ZNKelPyInterp setDefaultInterp:interp_]; // the same one: nothing
    id failure = ZNGuard([&] { [ZNKelPyInterp setDefaultInterp:[NSObject new]]; });
    ASSERT_TRUE(failure);
    EXPECT_STREQ([[failure reason] UTF8String], "cannot change default Py interp");
    EXPECT_FALSE(PyGILState_Check()) << "the GIL is given back between calls";
}

TEST_F(KelPyInterp, ValueOfTheLastExpressionStatementWithoutInteractor) {
    EXPECT_EQ(eval("1+2"), "3");
    EXPECT_EQ(eval("x = 4"), "None");
    EXPECT_EQ(eval("y = 5\ny * 2\ny + 1\n"), "6");
    EXPECT_EQ(eval("def f():\n    return 7\nf()\n"), "7");
    EXPECT_EQ(eval(""), "None");
    // Only builtins._ is stored, and the hook is put back, also after an error.
    auto hookRestored = [] {
        KelPyGILGuard gil;
        return PySys_GetObject("displayhook") == PySys_GetObject("__displayhook__");
    };
    EXPECT_TRUE(hookRestored());
    EXPECT_EQ(eval("import builtins\nbuiltins._"), "None");
    EXPECT_EQ(eval("1/0"), "raised: ZNInterpErrorException: Traceback (most recent call last):\n"
                           "  File \"<string>\", line 1, in <module>\n"
                           "ZeroDivisionError: division by zero");
    EXPECT_TRUE(hookRestored());
}

TEST_F(KelPyInterp, InteractorGetsPrintedValuesAndAFinalLineBreak) {
    struct Case {
        const char *text, *printed, *result;
    } cases[] = {
        {"1+2", "3\n", "None"},
        {"x = 1", "", "None"},
        {"import sys\nsys.stdout.write('abc')", "abc\n", "None"},
        {"print('a', end='')\nprint('b')", "ab\n", "None"},
        {"import sys\nprint('e', file=sys.stderr, end='')", "e", "None"},
        {"import sys\nsys.stdout.isatty()", "False\n", "None"},
    };
    for (const Case &c : cases) {
        KelPyTestInteractor *interactor = [[KelPyTestInteractor new] autorelease];
        EXPECT_EQ(eval(c.text, interactor), c.result) << c.text;
        EXPECT_STREQ([interactor->out UTF8String], c.printed) << c.text;
    }
    EXPECT_EQ(eval("import sys\nsys.stdout is sys.__stdout__"), "True");
}

TEST_F(KelPyInterp, StreamsOfTheInteractor) {
    KelPyTestInteractor *interactor = [[KelPyTestInteractor new] autorelease];
    interactor->line = [@"abcdef" retain];
    EXPECT_EQ(eval("import sys\nr = [sys.stdin.readline(3), sys.stdin.readline(10), "
                   "sys.stdin.readline()]",
                   interactor),
              "None");
    EXPECT_EQ(eval("r"), "['abc', 'abcdef', 'abcdef']");
    EXPECT_EQ(eval("import sys, io\n"
                   "try:\n"
                   "    sys.stdout.fileno()\n"
                   "    r = 'no error'\n"
                   "except io.UnsupportedOperation:\n"
                   "    r = 'unsupported'\n",
                   interactor),
              "None");
    EXPECT_EQ(eval("r"), "unsupported");
    interactor->line = nil;
    EXPECT_EQ(eval("import sys\nr = sys.stdin.readline()", interactor), "None");
    EXPECT_EQ(eval("repr(r)"), "''");
}

TEST_F(KelPyInterp, SyntaxErrorShowsTheCaretLine) {
    std::string report = eval("x = (1 +\n");
    EXPECT_NE(report.find("raised: ZNInterpErrorException:"), std::string::npos) << report;
    EXPECT_NE(report.find("SyntaxError"), std::string::npos) << report;
    report = eval("1 + * 2\n");
    EXPECT_NE(report.find("    1 + * 2\n"), std::string::npos) << report;
    EXPECT_NE(report.find("^"), std::string::npos) << report;
    EXPECT_EQ(report.back(), 'x') << "the final line break is removed: " << report;
}

TEST_F(KelPyInterp, SystemExitEndsTheProcessWithItsStatus) {
    EXPECT_EXIT(eval("raise SystemExit(7)"), ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(eval("import sys\nsys.exit()"), ::testing::ExitedWithCode(0), "");
}

TEST_F(KelPyInterp, CStringEvaluationKeepsTheLastResult) {
    int code = -1;
    EXPECT_STREQ([interp_ evalCString:"6*7" errorCode:&code filename:nullptr interactor:nil], "42");
    EXPECT_EQ(code, 0);
    EXPECT_STREQ([interp_ evalCString:"None" errorCode:&code filename:nullptr interactor:nil], "");
    const char *report = [interp_ evalCString:"undefined_name"
                                    errorCode:&code
                                     filename:"typed.py"
                                   interactor:nil];
    EXPECT_EQ(code, 1);
    EXPECT_NE(strstr(report, "File \"typed.py\", line 1"), nullptr) << report;
    EXPECT_NE(strstr(report, "NameError: name 'undefined_name' is not defined"), nullptr) << report;
}

TEST_F(KelPyInterp, DottedVariables) {
    eval("import types\nholder = types.SimpleNamespace(inner={'k': 1})\n");
    id value = [interp_ getVariable:@"holder.inner.k" inModule:nil];
    EXPECT_EQ(str(value), "1");
    [interp_ setVariable:@"holder.inner.k" inModule:nil toValue:[interp_ evalString:@"'two'"]];
    [interp_ setVariable:@"holder.other" inModule:nil toValue:[interp_ evalString:@"3"]];
    EXPECT_EQ(eval("(holder.inner['k'], holder.other)"), "('two', 3)");
    // The wrapper of nil and None stand for __main__; other values are refused.
    for (NSString *module : {@"import KelPy\nKelPy.nil", @"None"})
        EXPECT_EQ(str([interp_ getVariable:@"holder.other" inModule:[interp_ evalString:module]]),
                  "3");
    id refused = ZNGuard(
        [&] { [interp_ evalString:@"1" inModule:[interp_ evalString:@"5"] interactor:nil]; });
    ASSERT_TRUE(refused);
    EXPECT_NE(strstr([[refused reason] UTF8String], "illegal python module"), nullptr);
    id failure = ZNGuard([&] { [interp_ getVariable:@"holder.missing.k" inModule:nil]; });
    ASSERT_TRUE(failure);
    EXPECT_NE(strstr([[failure reason] UTF8String], "has no attribute 'missing'"), nullptr);
    EXPECT_FALSE(PyGILState_Check());
}

TEST_F(KelPyInterp, NamespacesAreModulesAndDictionaries) {
    const char *name = "kelpy_test_space";
    NSString *space = [NSString stringWithUTF8String:name];
    EXPECT_FALSE([interp_ getNamespaceNamed:space inNamespace:nil create:NO]);
    ZNNamespace *made = [interp_ getNamespaceNamed:space inNamespace:nil create:YES];
    ASSERT_TRUE(made);
    EXPECT_EQ(eval("import sys\n(kelpy_test_space.__doc__, "
                   "sys.modules['kelpy_test_space'] is kelpy_test_space)"),
              "('Namespace', True)");
    // A name that is not an identifier is never run as code.
    EXPECT_TRUE([interp_ getNamespaceNamed:@"x; raise SystemExit(3)" inNamespace:nil create:YES]);
    ZNNamespace *inner = [interp_ getNamespaceNamed:@"inner" inNamespace:made create:YES];
    ASSERT_TRUE(inner);
    EXPECT_EQ(eval("kelpy_test_space.inner"), "{}");
    EXPECT_EQ(eval("value = 9", nil, inner), "None");
    EXPECT_EQ(eval("kelpy_test_space.inner['value']"), "9");
    [interp_ setVariableNamed:@"v" inScope:made toValue:[interp_ evalString:@"10"] otherFlags:0];
    EXPECT_EQ(str([interp_ getValueForVariableNamed:@"v" inScope:made otherFlags:0]), "10");
    id failure = ZNGuard(
        [&] { [interp_ evaluate:@"1" interactor:nil debugger:nil scope:@"bad" otherFlags:0]; });
    ASSERT_TRUE(failure);
    EXPECT_STREQ([[failure reason] UTF8String], "illegal namespace bad");
}

TEST_F(KelPyInterp, LookedUpNameIsAStringLiteral) {
    eval("def lookup(name):\n    return name\n");
    for (NSString *name : {@"plain", @"it's", @"a\"b'c\\d", @"x')\nraise SystemExit(3)\n#"}) {
        NSString *command = [ZNKelPyInterp lookupObjectNameCommand:name];
        EXPECT_TRUE([command hasPrefix:@"lookup("]) << [command UTF8String];
        id value = [interp_ evalString:command];
        EXPECT_EQ(str(value), [name UTF8String]);
    }
}

TEST_F(KelPyInterp, LibraryPathIsSysPath) {
    NSString *directory = @"/nonexistent/with blank";
    [interp_ addToLibPath:directory];
    EXPECT_TRUE([[interp_ libPath] containsObject:directory]);
    EXPECT_EQ(eval("import sys\nsys.path[-1]"), "/nonexistent/with blank");
}

TEST_F(KelPyInterp, EvaluatesFilesByTheirPath) {
    const char *home = getenv("KEL_TEST_HOME");
    ASSERT_TRUE(home);
    NSString *directory = [NSString stringWithUTF8String:home];
    [[NSFileManager defaultManager] createDirectoryAtPath:directory
                              withIntermediateDirectories:YES
                                               attributes:nil
                                                    error:NULL];
    NSString *path = [directory stringByAppendingPathComponent:@"script with blank.py"];
    ASSERT_TRUE([@"a = 20\na + 1\nb = 1/0\n" writeToFile:path atomically:NO]);
    id failure = ZNGuard(
        [&] { [interp_ evaluateFile:path interactor:nil debugger:nil scope:nil otherFlags:0]; });
    ASSERT_TRUE(failure);
    std::string reason = [[failure reason] UTF8String];
    EXPECT_NE(reason.find("script with blank.py\", line 3"), std::string::npos) << reason;
    EXPECT_EQ(eval("a"), "20");
    ASSERT_TRUE([@"a * 2\n" writeToFile:path atomically:NO]);
    id value = [interp_ evaluateFile:path interactor:nil debugger:nil scope:nil otherFlags:0];
    EXPECT_EQ(str(value), "40");
    failure = ZNGuard([&] {
        [interp_ evaluateFile:@"/nonexistent.py"
                   interactor:nil
                     debugger:nil
                        scope:nil
                   otherFlags:0];
    });
    ASSERT_TRUE(failure);
    EXPECT_STREQ([[failure reason] UTF8String], "Cannot read file /nonexistent.py");
}

TEST_F(KelPyInterp, CompiledCodeIsInvokedWithNamedArguments) {
    id code = [interp_ compileAndLoad:@"(self, sender, arg2)" scope:nil otherFlags:0];
    NSArray *arguments = [NSArray arrayWithObjects:@"me", @"skipped", @"from", @"x", nil];
    id value = [interp_ invoke:code
                     arguments:arguments
                    interactor:nil
                      debugger:nil
                         scope:nil
                    otherFlags:0];
    EXPECT_EQ(str(value), "('me', 'from', 'x')");
}

TEST_F(KelPyInterp, VariableCompilationAndCallFailuresRaiseThePythonError) {
    eval("import types\nholder = types.SimpleNamespace()\n"
         "def fails():\n    raise KeyError('gone')\n");
    id fails = [interp_ getVariable:@"fails" inModule:nil];
    id divides = [interp_ compileAndLoad:@"1 / 0" scope:nil otherFlags:0];
    struct Case {
        const char *what;
        std::function<void()> run;
        const char *reason;
    } cases[] = {
        {"variable", [&] { [interp_ getVariable:@"holder.missing" inModule:nil]; },
         "has no attribute 'missing'"},
        {"compilation", [&] { [interp_ compileAndLoad:@"1 +" scope:nil otherFlags:0]; },
         "invalid syntax"},
        {"call", [&] { [fails callWithArgs:[NSArray array]]; }, "'gone'"},
        {"invoke",
         [&] {
             [interp_ invoke:divides
                   arguments:[NSArray array]
                  interactor:nil
                    debugger:nil
                       scope:nil
                  otherFlags:0];
         },
         "division by zero"},
    };
    for (const Case &c : cases) {
        id failure = ZNGuard(c.run);
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ([failure name], ZNPythonException) << c.what;
        EXPECT_NE(strstr([[failure reason] UTF8String], c.reason), nullptr)
            << c.what << ": " << [[failure reason] UTF8String];
        EXPECT_TRUE([[failure userInfo] objectForKey:@"exception"]) << c.what;
        EXPECT_FALSE(PyGILState_Check()) << c.what;
    }
}

TEST_F(KelPyInterp, ReportKeepsTheTracebackLimit) {
    eval("def c():\n    raise ValueError('boom')\ndef b():\n    c()\ndef a():\n    b()\n");
    struct Case {
        const char *limit;
        int files;
    } cases[] = {{"0", 0}, {"2", 2}};
    for (const Case &c : cases) {
        eval((std::string("import sys\nsys.tracebacklimit = ") + c.limit).c_str());
        std::string report = eval("a()");
        int files = 0;
        for (size_t at = report.find("  File "); at != std::string::npos;
             at = report.find("  File ", at + 1))
            files++;
        EXPECT_EQ(files, c.files) << report;
        EXPECT_EQ(report.find("Traceback") != std::string::npos, c.files > 0) << report;
        EXPECT_NE(report.find("ValueError: boom"), std::string::npos) << report;
        if (c.files) {
            EXPECT_NE(report.find(", in b\n"), std::string::npos) << report;
        }
        EXPECT_EQ(report.find(", in a\n"), std::string::npos) << report;
    }
    eval("import sys\ndel sys.tracebacklimit");
}

TEST_F(KelPyInterp, HostileTextGivesPythonErrors) {
    std::string deep(100000, '(');
    std::string nestedLists = "x = " + std::string(5000, '[') + std::string(5000, ']');
    std::string recursion = "def f(n):\n    return f(n + 1)\nf(0)\n";
    struct Case {
        std::string text, error;
    } cases[] = {
        {deep, "SyntaxError"},
        {nestedLists, "Error"},
        {recursion, "RecursionError"},
        {"import sys\nsys.stdout = None\n1", ""},
        {"import builtins\ndel builtins._\n", ""},
        {"raise KeyboardInterrupt", "KeyboardInterrupt"},
    };
    for (const Case &c : cases) {
        std::string result = eval(c.text.c_str());
        if (c.error.empty())
            EXPECT_EQ(result.find("raised:"), std::string::npos) << c.text << ": " << result;
        else
            EXPECT_NE(result.find(c.error), std::string::npos) << result.substr(0, 300);
        EXPECT_FALSE(PyGILState_Check());
    }
    EXPECT_EQ(eval("import sys\nsys.stdout = sys.__stdout__\n2"), "2");
    // Text that is not UTF-8 as a C string reads as empty text.
    unichar lone = 0xd800;
    EXPECT_EQ(eval([[NSString stringWithCharacters:&lone length:1] UTF8String] ?: ""), "None");
}

TEST(KelPyExpressionComplete, Table) {
    struct Case {
        const char *text;
        int complete;
    } cases[] = {
        {"x = 1\n", 1},
        {"if x:\n", 0},
        {"if x:\n    y = 1\n", 0},
        {"if x:\n    y = 1\n\n", 1},
        {"f(1,\n", 0},
        {"d = {1: 2}\n", 0},
        {"d = {1: 2}\n\n", 1},
        {"x = 1", 0},
        {" x", 1},
        {"s = \"\"\"abc\n", 0},
        {"s = '''abc\n", 0},
        {"s = '''abc'''\n", 1},
        {"s = \"\"\"a\"b\"\"\"\n", 1},
        {"x = 1 + \\\n", 0},
        {"x = 1 # a comment: here\n", 1},
        {"s = 'unterminated\n", 1},
        {"", 0},
        {"\n", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KelPy_IsExpressionComplete(c.text), c.complete) << c.text;
    EXPECT_FALSE([ZNKelPyInterp isExpressionComplete:@"for i in x:\n"]);
}

} // namespace
