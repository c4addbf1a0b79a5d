// The interpreter's class: one interpreter, its descriptions, what it does
// not support, the warning printer and the shell entry.
#include "WebScriptTesting.h"

#include <KelWebScript/KelWebScript.h>

#include "LogCapture.h"
#include "OwnProcess.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <thread>
#include <vector>

// Collects what the warning printer writes to an interactor.
@interface WSTestInteractor : NSObject {
  @public
    std::vector<std::string> *lines;
}
- (void)printOut:(NSString *)string;
@end

@implementation WSTestInteractor
- (void)printOut:(NSString *)string {
    lines->push_back([string UTF8String]);
}
@end

// Sends a warning of the Objective-C language table from inside a script.
@interface WSTestWarner : NSObject
+ (void)warn:(NSString *)text;
@end

@implementation WSTestWarner
+ (void)warn:(NSString *)text {
    ZNLang_Warning(ZNLang_ObjC, "warned %s %d", [text UTF8String], 42);
}
@end

namespace {

class WebScriptStartup : public WebScriptTest {};

TEST_F(WebScriptStartup, OneInterpreterAndItsDescriptions) {
    EXPECT_EQ([ZNKelWebScriptInterp getDefaultInterp], interp);
    EXPECT_EQ([ZNKelWebScriptInterp defaultInterp], interp);
    EXPECT_FALSE([ZNKelWebScriptInterp isMultiInterp]);
    {
        LogCapture log;
        EXPECT_EQ([[ZNKelWebScriptInterp alloc] init], nil);
        EXPECT_TRUE(log.contains("WebScript: multiple interpreters are not currently supported."))
            << log.text();
    }
    EXPECT_EQ([ZNKelWebScriptInterp defaultInterp], interp);
    EXPECT_FALSE([interp isDead]);
    // By the language's name, also where a script's word for it names the
    // framework's class WebScript (Tcl's does, once the framework is loaded).
    EXPECT_EQ([ZNInterp getDefaultInterpForLanguageName:@"WebScript"], interp);
    Class named = objc_lookUpClass("WebScript");
    ASSERT_NE(named, Nil);
    EXPECT_EQ([ZNInterp getDefaultInterpForLanguageName:(NSString *)named], interp);
    EXPECT_EQ([ZNInterp standardizeLanguageName:(NSString *)[NSObject class]], nil);
    EXPECT_EQ(str([interp shortDescription]).rfind("Default WebScript interp: ", 0), 0u)
        << str([interp shortDescription]);
    ZNKelWebScriptInterp *bare = [ZNKelWebScriptInterp alloc];
    EXPECT_EQ(str([bare shortDescription]).rfind("WebScript interp: ", 0), 0u);
    EXPECT_TRUE([bare isDead]);
    [bare release];

    EXPECT_EQ(str([ZNKelWebScriptInterp sourceFileTypes]),
              str([NSArray
                  arrayWithObjects:@"wos", @"kelwos", @"Wos", @"WOS", @"KelWos", @"KELWOS", nil]));
    EXPECT_EQ(str([interp languageVersionName]), "5.1r2");
    EXPECT_EQ(str([interp promptForInteractor:nil]), "wos% ");
    EXPECT_EQ([ZNKelWebScriptInterp version], 500);
    EXPECT_EQ(str([ZNKelWebScriptInterp lookupObjectNameCommand:@"x"]),
              "[ZNObjCObject lookup:@\"x\"]");
    EXPECT_EQ([interp currentScope], [interp _getWebScriptScope:nil]);
}

// A thread started on a WebScript method has no autorelease pool: the
// call brings one, and an object it returns outlives it.
TEST_F(WebScriptStartup, MethodOnAThreadWithoutAPoolBringsItsOwn) {
    eval(@"@interface WSPoolless : NSObject @end\n"
         @"@implementation WSPoolless\n"
         @"- (void) work { id d = [NSDictionary dictionary]; [[@\"x\" uppercaseString] length]; }\n"
         @"- make { return [NSMutableArray arrayWithObject: @\"y\"]; }\n"
         @"@end");
    id object = [[NSClassFromString(@"WSPoolless") alloc] init];
    LogCapture log;
    NSUInteger count = 0;
    std::thread([&] {
        GSRegisterCurrentThread();
        ASSERT_EQ([NSAutoreleasePool currentPool], nil);
        [object performSelector:@selector(work)];
        [object performSelector:@selector(work)];
        count = [[object performSelector:@selector(make)] count];
        GSUnregisterCurrentThread();
    }).join();
    [object release];
    EXPECT_EQ(count, 1u);
    int warnings = 0;
    for (const std::string &line : log.lines())
        if (line.find("autorelease called without pool") != std::string::npos &&
            line.find("GSMutableArray") == std::string::npos)
            warnings++;
    EXPECT_EQ(warnings, 0) << log.text();
}

TEST_F(WebScriptStartup, WhatItDoesNotSupportRaises) {
    std::string e =
        describe(ZNGuard([&] { [interp linkVariableName:@"v" typeEncoding:"i" address:NULL]; }));
    EXPECT_EQ(e, "NSInvalidArgumentException: [ZNKelWebScriptInterp "
                 "linkVariableName:typeEncoding:address:] not supported");
    [interp unlinkVariableName:@"v"];
    LogCapture log; // the internal check's report
    e = describe(ZNGuard([&] { [interp compileAndLoad:@"1" scope:nil otherFlags:0]; }));
    EXPECT_NE(e.find("Should not call ["), std::string::npos) << e;
    EXPECT_NE(e.find(" compileAndLoad:scope:otherFlags:]"), std::string::npos) << e;
    e = describe(ZNGuard([&] {
        [interp invoke:nil arguments:nil interactor:nil debugger:nil scope:nil otherFlags:0];
    }));
    EXPECT_NE(e.find("Should not call ["), std::string::npos) << e;
}

TEST_F(WebScriptStartup, WarningsGoToTheInteractorOrTheLog) {
    std::vector<std::string> lines;
    WSTestInteractor *interactor = [[WSTestInteractor new] autorelease];
    interactor->lines = &lines;
    [interp evaluate:@"[WSTestWarner warn: \"now\"];"
          interactor:interactor
            debugger:nil
               scope:nil
          otherFlags:0];
    EXPECT_EQ(lines, (std::vector<std::string>{"WARNING: ", "warned now 42", "\n"}));
    LogCapture log;
    [WSTestWarner warn:@"later"];
    EXPECT_TRUE(log.contains("KelWebScript WARNING: warned later 42")) << log.text();
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(WebScriptStartup, InteractorIsRestoredWhenEvaluationRaises) {
    WSTestInteractor *interactor = [[WSTestInteractor new] autorelease];
    std::vector<std::string> lines;
    interactor->lines = &lines;
    id e = ZNGuard([&] {
        [interp evaluate:@"[nosuch x];" interactor:interactor debugger:nil scope:nil otherFlags:0];
    });
    EXPECT_TRUE(e);
    EXPECT_EQ([interp _interactor], nil);
}

TEST_F(WebScriptStartup, MainEvaluatesThePathsOnly) {
    NSString *path = write(@"main.wos", @"id wsMainRan = [wsMainRan intValue] + 1;");
    NSString *bad = write(@"bad-main.wos", @"[nosuch x];");
    eval(@"id wsMainRan = 0;");
    const char *argv[] = {"wos", "-x", [path UTF8String], [bad UTF8String], [path UTF8String]};
    LogCapture log;
    EXPECT_EQ(KelWebScript_Main(5, argv), 0);
    EXPECT_EQ([eval(@"wsMainRan") intValue], 2);
    EXPECT_TRUE(log.contains("bad-main.wos")) << log.text();
    EXPECT_FALSE(log.contains("-x")) << log.text();
}

// Without arguments the shell reads statements from standard input until
// its end.
TEST_F(WebScriptStartup, MainWithoutArgumentsRunsTheInteractor) {
    KEL_TEST_OWN_PROCESS();
    NSString *in = write(@"repl-in", @"id wsRepl = 6 * 7;\n[wsRepl stringValue]\n");
    NSString *out = [home() stringByAppendingPathComponent:@"repl-out"];
    ASSERT_NE(freopen([in UTF8String], "r", stdin), nullptr);
    fflush(stdout);
    int saved = dup(1);
    int fd = open([out UTF8String], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    const char *argv[] = {"wos"};
    int rc = KelWebScript_Main(1, argv);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ([eval(@"wsRepl") intValue], 42);
    EXPECT_NE(str([NSString stringWithContentsOfFile:out]).find("42"), std::string::npos)
        << str([NSString stringWithContentsOfFile:out]);
}

// The framework is looked for beside the core's: a copy of the core without
// it beside must say which path it tried last.
TEST(WebScriptMissingFramework, LoadingSaysWhatItTried) {
    if (getenv("WS_TEST_LONE_CORE")) {
        id e = ZNGuard([&] { [ZNKelWebScriptInterp loadMultiScript]; });
        printf("<<%s>>\n", WebScriptTest::describe(e).c_str());
        // The autoload hook answers Nil and raises nothing.
        printf("[[%s]]\n", KelWebScript_LoadClass("WSLoneNothing") ? "class" : "Nil");
        return;
    }
    NSString *home = WebScriptTest::home();
    NSString *lone = [home stringByAppendingPathComponent:@"lone"];
    NSString *frameworks =
        [[[NSBundle bundleForClass:[ZNInterp class]] bundlePath] stringByDeletingLastPathComponent];
    std::string script = "rm -rf '" + str(lone) + "' && mkdir -p '" + str(lone) + "' && cp -a '" +
                         str(frameworks) + "/KelCore.framework' '" + str(frameworks) +
                         "/KelWebScript.framework' '" + str(lone) + "/'";
    ASSERT_EQ(system(script.c_str()), 0) << script;
    // The lone folder is the child's library root too: no framework of the
    // build tree's (or an installed one) stands in.
    std::string run = "WS_TEST_LONE_CORE=1 VARNEL_LIBRARY='" + str(lone) + "' LD_LIBRARY_PATH='" +
                      str(lone) + "/KelCore.framework/Versions/A:" + str(lone) +
                      "/KelWebScript.framework/Versions/A' /proc/self/exe "
                      "--gtest_filter=WebScriptMissingFramework.LoadingSaysWhatItTried 2>&1";
    // The child's own executable is this one.
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    run.replace(run.find("/proc/self/exe"), strlen("/proc/self/exe"), self);
    FILE *child = popen(run.c_str(), "r");
    ASSERT_TRUE(child);
    std::string output;
    char buffer[1024];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, child)) > 0)
        output.append(buffer, got);
    EXPECT_EQ(pclose(child), 0) << output;
    EXPECT_NE(output.find("<<NSGenericException: Could not load /"), std::string::npos) << output;
    EXPECT_NE(output.find("MultiScript.framework>>"), std::string::npos) << output;
    EXPECT_NE(output.find("[[Nil]]"), std::string::npos) << output;
    EXPECT_EQ(output.find(str(frameworks) + "/MultiScript"), std::string::npos) << output;
    system(("rm -rf '" + str(lone) + "'").c_str());
}

} // namespace
