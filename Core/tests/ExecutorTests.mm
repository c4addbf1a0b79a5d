// Executors with a language of this process: finding the interpreter,
// compiling once, running, the errors they report, and archiving.
#import "RemoteFakes.h"
#include "InterpTestSupport.h"
#include "LogCapture.h"

#import <KelCore/ZNExecutor.h>

namespace {
class Executors : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        RemoteFake_Register();
        interp = [[[RemoteFakeInterp alloc] init] autorelease];
        [RemoteFakeInterp setDefault:interp];
        executor = [[[ZNExecutor alloc] init] autorelease];
        [executor setLanguageName:@"Perl"];
    }
    void TearDown() override { [RemoteFakeInterp setDefault:nil]; }
    RemoteFakeInterp *interp = nil;
    ZNExecutor *executor = nil;
};

TEST_F(Executors, EmptyCodeRunsNothing) {
    EXPECT_EQ([executor executeCodeWithArgs:[NSArray array]], nil);
    [executor setSourceCode:@""];
    EXPECT_EQ([executor executeCodeWithArgs:[NSArray array]], nil);
    EXPECT_EQ(interp->compiles, 0);
}

TEST_F(Executors, CompilesOnceAndAgainAfterNewCode) {
    [executor setSourceCode:@"a"];
    EXPECT_EQ(str([executor executeCodeWithArgs:[NSArray arrayWithObjects:@"1", @"2", nil]]),
              "compiled:a(1,2)");
    EXPECT_EQ(str([executor executeCodeWithArgs:[NSArray array]]), "compiled:a()");
    EXPECT_EQ(interp->compiles, 1);
    EXPECT_EQ([executor interp], interp);
    EXPECT_EQ(str([executor languageName]), "Perl");
    [executor setSourceCode:@"b"];
    EXPECT_EQ(str([executor executeCodeWithArgs:[NSArray array]]), "compiled:b()");
    EXPECT_EQ(interp->compiles, 2);
}

TEST_F(Executors, NoInterpreter) {
    [RemoteFakeInterp setDefault:nil];
    [executor setSourceCode:@"a"];
    EXPECT_EQ(raised([&] { [executor compileCodeIfNeeded]; }),
              std::make_pair(std::string("NSGenericException"),
                             std::string("cannot compile code --- no interpreter")));
    [executor setSourceCode:@""];
    EXPECT_EQ(raised([&] { [executor executeCodeWithArgs:nil]; }),
              std::make_pair(std::string("NSGenericException"),
                             std::string("cannot execute code --- no interpreter")));
}

TEST_F(Executors, ErrorsAreLoggedAndRaisedAgain) {
    LogCapture log;
    [executor setSourceCode:@"fail"];
    EXPECT_EQ(raised([&] { [executor executeCodeWithArgs:nil]; }),
              std::make_pair(std::string("FakeCompileError"), std::string("cannot compile")));
    EXPECT_TRUE(log.contains("[FakeCompileError]: cannot compile (while compiling fail)"))
        << log.text();
    [executor setSourceCode:@"raise"];
    EXPECT_EQ(raised([&] { [executor executeCodeWithArgs:nil]; }),
              std::make_pair(std::string("FakeRunError"), std::string("run failed")));
    EXPECT_TRUE(log.contains("[FakeRunError]: run failed")) << log.text();
}

TEST_F(Executors, RemovedInterpreterIsFoundAgain) {
    [executor setSourceCode:@"a"];
    [executor executeCodeWithArgs:nil];
    RemoteFakeInterp *next = [[[RemoteFakeInterp alloc] init] autorelease];
    [RemoteFakeInterp setDefault:next];
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpRemovedNotification
                                                        object:interp];
    EXPECT_EQ([executor interp], nil);
    EXPECT_EQ([executor getInterp], next);
    [executor executeCodeWithArgs:nil];
    EXPECT_EQ(next->compiles, 1);
    // The old interpreter's notifications no longer reach the executor.
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpRemovedNotification
                                                        object:interp];
    EXPECT_EQ([executor interp], next);
}

TEST_F(Executors, ConnectionErrors) {
    using R = std::pair<std::string, std::string>;
    R illegal("NSGenericException", "illegal connection");
    EXPECT_EQ(raised([&] {
                  [ZNExecutor connectToRemoteName:@"n" interpName:nil hostName:nil client:nil];
              }),
              illegal);
    EXPECT_EQ(raised([&] {
                  [ZNExecutor connectToRemoteName:@"" interpName:@"k" hostName:nil client:nil];
              }),
              illegal);
    NSString *absent = [NSString stringWithFormat:@"kel-absent-%d", getpid()];
    EXPECT_EQ(raised([&] {
                  [ZNExecutor connectToRemoteName:absent interpName:@"k" hostName:nil client:nil];
              }),
              R("NSGenericException", std::string("cannot connect to ") + str(absent)));
    EXPECT_EQ(raised([&] {
                  [ZNExecutor connectToRemoteName:@"n"
                                       interpName:@"k"
                                         hostName:@"far.example"
                                           client:nil];
              }),
              R("NSGenericException", "cannot connect to n@far.example (connections to other "
                                      "hosts are off (setting ZNRemoteHosts))"));
    // Names go to name servers and other processes: plain ones only.
    struct {
        NSString *conn, *key, *host;
    } illegalNames[] = {
        {@"n\x01", @"k", nil},
        {@"n", @"k\n", nil},
        {@"n m", @"k", nil},
        {@"n", @"k", @"far.example\r"},
        {[@"" stringByPaddingToLength:201 withString:@"n" startingAtIndex:0], @"k", nil}};
    for (auto &c : illegalNames)
        EXPECT_EQ(raised([&] {
                      [ZNExecutor connectToRemoteName:c.conn
                                           interpName:c.key
                                             hostName:c.host
                                               client:nil];
                  }),
                  illegal)
            << str(c.conn) << " " << str(c.key) << " " << str(c.host);
    // An executor with a connection name goes the remote way.
    [executor setConnectionName:absent];
    [executor setSourceCode:@"a"];
    EXPECT_EQ(raised([&] { [executor executeCodeWithArgs:nil]; }), illegal);
}

// Allowed, a host that does not answer fails within the timeout.
TEST_F(Executors, OtherHostThatDoesNotAnswerTimesOut) {
    ZNRegistry_Write("Vantor", "ZNRemoteHosts", "yes");
    ZNRegistry_Write("Vantor", "ZNRemoteTimeout", "1");
    NSDate *start = [NSDate date];
    auto failure = raised([&] {
        [ZNExecutor connectToRemoteName:@"n" interpName:@"k" hostName:@"192.0.2.1" client:nil];
    });
    double took = -[start timeIntervalSinceNow];
    ZNRegistry_Write("Vantor", "ZNRemoteHosts", "no");
    ZNRegistry_Write("Vantor", "ZNRemoteTimeout", "");
    EXPECT_EQ(failure, std::make_pair(std::string("NSGenericException"),
                                      std::string("cannot connect to n@192.0.2.1 (no name server "
                                                  "answered within 1 s)")));
    EXPECT_LT(took, 10.0); // bounded by the setting, not by the name server's own 20 s
}

// What an editor checks before it stores remote settings: the rules of
// connecting, with no connection tried.
TEST_F(Executors, RemoteSettingsProblems) {
    struct {
        NSString *conn, *key, *host;
        const char *offProblem, *onProblem;
    } cases[] = {
        {@"MyApp", @"KelTclInterp", nil, nullptr, nullptr},
        {@"MyApp", @"KelTclInterp", @"localhost", nullptr, nullptr},
        {@"My App", @"k", nil, "illegal connection name", "illegal connection name"},
        {@"", @"k", nil, "illegal connection name", "illegal connection name"},
        {@"n", @"k;x", nil, "illegal interpreter name", "illegal interpreter name"},
        {@"n", @"k", @"bad host!", "illegal host name", "illegal host name"},
        {@"n", @"k", @"far.example", "connections to other hosts are off (setting ZNRemoteHosts)",
         nullptr},
    };
    for (const char *setting : {"no", "yes"}) {
        ZNRegistry_Write("Vantor", "ZNRemoteHosts", setting);
        bool on = setting[0] == 'y';
        for (auto &c : cases) {
            NSString *problem = [ZNExecutor problemWithRemoteName:c.conn
                                                       interpName:c.key
                                                         hostName:c.host];
            const char *expected = on ? c.onProblem : c.offProblem;
            EXPECT_EQ(str(problem), expected ? expected : "(nil)")
                << setting << " " << str(c.conn) << " " << str(c.key) << " " << str(c.host);
        }
    }
    ZNRegistry_Write("Vantor", "ZNRemoteHosts", "no");
}

TEST_F(Executors, ArchiveRoundTrip) {
    [executor setSourceCode:@"a"];
    [executor setHostName:@"h"];
    [executor setConnectionName:@"c"];
    [executor setInterpName:@"i"];
    NSData *data = [NSArchiver archivedDataWithRootObject:executor];
    ZNExecutor *copy = [NSUnarchiver unarchiveObjectWithData:data];
    EXPECT_EQ(str([copy sourceCode]), "a");
    EXPECT_EQ(str([copy hostName]), "h");
    EXPECT_EQ(str([copy connectionName]), "c");
    EXPECT_EQ(str([copy interpName]), "i");
    EXPECT_EQ(str([copy languageName]), "Perl");
    EXPECT_EQ([copy interp], nil); // conditional: not archived on its own
}
} // namespace
