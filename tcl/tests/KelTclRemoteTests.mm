// The real Tcl interpreter in another process: a server program publishes
// it; this process, which never loads Tcl, runs code there through an
// executor.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#import <KelCore/ZNExecutor.h>

#include "ServerProcess.h"

#include <objc/runtime.h>

#include <string>

namespace {

std::string Str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

class KelTclRemote : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        ZNRegistry_Write("Vantor", "ZNAuthenticate", "yes");
        ASSERT_EQ(server_.line(), name_);
    }
    // An executor of the server's Tcl interpreter with the code given.
    ZNExecutor *Executor(NSString *code) {
        ZNExecutor *executor = [[[ZNExecutor alloc] init] autorelease];
        [executor setConnectionName:[NSString stringWithUTF8String:name_.c_str()]];
        [executor setInterpName:@"KelTclInterp"];
        [executor setSourceCode:code];
        return executor;
    }
    // The first two arguments are the receiver and the selector.
    static NSArray *Args(NSString *a, NSString *b) {
        return [NSArray arrayWithObjects:@"receiver", @"selector", a, b, nil];
    }

    std::string name_ = "kel-tcl-test-" + std::to_string(getpid());
    ServerProcess server_{KEL_TCL_REMOTE_SERVER, {name_.c_str()}};
};

TEST_F(KelTclRemote, ExecutorRunsCodeInTheServersInterpreter) {
    ZNExecutor *executor = Executor(@"list [expr {$arg0 + $arg1}] [pid]");
    id result = nil;
    id failure = ZNGuard([&] { result = [executor executeCodeWithArgs:Args(@"1", @"2")]; });
    ASSERT_EQ(failure, nil) << Str([failure reason]);
    EXPECT_EQ(Str([result stringValue]), "3 " + std::to_string(server_.pid()));
    // Compiled once, run again with other arguments.
    failure = ZNGuard([&] { result = [executor executeCodeWithArgs:Args(@"40", @"2")]; });
    ASSERT_EQ(failure, nil) << Str([failure reason]);
    EXPECT_EQ(Str([result stringValue]), "42 " + std::to_string(server_.pid()));
    EXPECT_EQ(Str([executor languageName]), "Tcl");
    EXPECT_EQ(objc_lookUpClass("ZNKelTclInterp"), nil) << "the client loaded the bridge";
}

TEST_F(KelTclRemote, TclErrorArrivesAsPlainException) {
    ZNExecutor *executor = Executor(@"error \"no such thing: $arg0\"");
    id failure = ZNGuard([&] { [executor executeCodeWithArgs:Args(@"x", @"y")]; });
    ASSERT_NE(failure, nil);
    EXPECT_EQ(object_getClass(failure), [NSException class]);
    EXPECT_EQ(Str([failure name]), "ZNTclException");
    // The reason is the Tcl error's message (with the trace when verbose).
    EXPECT_EQ(Str([failure reason]).rfind("no such thing: x", 0), 0u) << Str([failure reason]);
    // Its Tcl state, objects of classes this process lacks, comes as proxies.
    NSDictionary *info = [failure userInfo];
    EXPECT_EQ([[info objectForKey:@"rc"] intValue], 1);
    EXPECT_EQ(Str([[info objectForKey:@"errorCode"] stringValue]), "NONE");
    EXPECT_EQ(Str([[info objectForKey:@"result"] stringValue]), "no such thing: x");
    EXPECT_EQ(objc_lookUpClass("ZNKelTclInterp"), nil) << "the client loaded the bridge";
    // The server goes on serving.
    EXPECT_TRUE(server_.alive());
    id result = nil;
    failure = ZNGuard([&] {
        result = [Executor(@"string toupper $arg1") executeCodeWithArgs:Args(@"x", @"ok")];
    });
    ASSERT_EQ(failure, nil) << Str([failure reason]);
    EXPECT_EQ(Str([result stringValue]), "OK");
}

} // namespace
