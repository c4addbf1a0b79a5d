// Costs of remote execution against the server program of the tests: one
// run of an executor compiled once, a plain distributed-objects send with
// one object argument and an object result between the same processes, a
// run on a local interpreter, and connecting with the challenge.
#include <benchmark/benchmark.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNExecutor.h>

#import "RemoteFakes.h"

#include "BenchMain.h"
#include "ServerProcess.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<ServerProcess> server;

NSString *serverName() {
    static NSString *name = nil;
    if (!name) {
        std::string text = "kel-bench-remote-" + std::to_string(getpid());
        server.reset(new ServerProcess(KEL_REMOTE_SERVER, {text.c_str()}));
        if (server->line().empty())
            return nil;
        name = [[NSString alloc] initWithUTF8String:text.c_str()];
    }
    return name;
}

ZNExecutor *remoteExecutor() {
    ZNExecutor *executor = [[[ZNExecutor alloc] init] autorelease];
    [executor setConnectionName:serverName()];
    [executor setInterpName:@"KelFakeInterp"];
    [executor setSourceCode:@"x"];
    return executor;
}

void RemoteExecutorRun(benchmark::State &state) {
    ZNExecutor *executor = remoteExecutor();
    NSArray *arguments = [NSArray arrayWithObject:@"1"];
    [executor executeCodeWithArgs:arguments];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize([executor executeCodeWithArgs:arguments]);
        [pool release];
    }
}
BENCHMARK(RemoteExecutorRun);

// The same round trip without the executor: one object argument, an object result.
void PlainRemoteSend(benchmark::State &state) {
    ZNExecutor *executor = remoteExecutor();
    id interp = [executor getInterp];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize([interp compileAndLoad:@"x" scope:nil otherFlags:0]);
        [pool release];
    }
}
BENCHMARK(PlainRemoteSend);

void LocalExecutorRun(benchmark::State &state) {
    RemoteFake_Register();
    [RemoteFakeInterp setDefault:[[[RemoteFakeInterp alloc] init] autorelease]];
    ZNExecutor *executor = [[[ZNExecutor alloc] init] autorelease];
    [executor setLanguageName:@"Perl"];
    [executor setSourceCode:@"x"];
    NSArray *arguments = [NSArray arrayWithObject:@"1"];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize([executor executeCodeWithArgs:arguments]);
        [pool release];
    }
}
BENCHMARK(LocalExecutorRun);

void ConnectWithChallenge(benchmark::State &state) {
    NSString *name = serverName();
    ZNExecutor *client = [[[ZNExecutor alloc] init] autorelease];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize([ZNExecutor connectToRemoteName:name
                                                      interpName:@"KelFakeInterp"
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
