// Costs of remote execution against the real Tcl interpreter of another
// process (the Tcl tests' server program): one run of an executor compiled
// once with a trivial body, a plain distributed-objects send with one object
// argument and an object result to the same interpreter, a run on a local
// Tcl interpreter, and connecting with the challenge.
#include <benchmark/benchmark.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNExecutor.h>
#import <KelCore/ZNInterp.h>

#include "BenchMain.h"
#include "ServerProcess.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<ServerProcess> server;

NSString *serverName() {
    static NSString *name = nil;
    if (!name) {
        std::string text = "kel-bench-tcl-remote-" + std::to_string(getpid());
        server.reset(new ServerProcess(KEL_TCL_REMOTE_SERVER, {text.c_str()}));
        if (server->line() != text)
            return nil;
        name = [[NSString alloc] initWithUTF8String:text.c_str()];
    }
    return name;
}

NSArray *arguments() { return [NSArray arrayWithObjects:@"receiver", @"selector", @"1", nil]; }

ZNExecutor *executor(bool remote) {
    ZNExecutor *executor = [[[ZNExecutor alloc] init] autorelease];
    if (remote) {
        [executor setConnectionName:serverName()];
        [executor setInterpName:@"KelTclInterp"];
    } else {
        // Loads the bridge (an executor finds only a loaded language).
        [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
        [executor setLanguageName:@"Tcl"];
    }
    [executor setSourceCode:@"set sender"];
    return executor;
}

void Run(benchmark::State &state, ZNExecutor *executor) {
    NSArray *args = arguments();
    if (![executor executeCodeWithArgs:args]) {
        state.SkipWithError("no result");
        return;
    }
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize([executor executeCodeWithArgs:args]);
        [pool release];
    }
}

void RemoteTclExecutorRun(benchmark::State &state) { Run(state, executor(true)); }
BENCHMARK(RemoteTclExecutorRun);

// The same round trip without the executor: one object argument, an object result.
void PlainRemoteSend(benchmark::State &state) {
    id interp = [executor(true) getInterp];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize([interp compileAndLoad:@"x" scope:nil otherFlags:0]);
        [pool release];
    }
}
BENCHMARK(PlainRemoteSend);

void LocalTclExecutorRun(benchmark::State &state) { Run(state, executor(false)); }
BENCHMARK(LocalTclExecutorRun);

void ConnectWithChallenge(benchmark::State &state) {
    NSString *name = serverName();
    ZNExecutor *client = [[[ZNExecutor alloc] init] autorelease];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize([ZNExecutor connectToRemoteName:name
                                                      interpName:@"KelTclInterp"
                                                        hostName:nil
                                                          client:client]);
        [pool release];
    }
}
BENCHMARK(ConnectWithChallenge);

} // namespace

int main(int argc, char **argv) {
    return KelBench_Main(argc, argv, [] { server.reset(); });
}
