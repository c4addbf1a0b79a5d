// Reading a drop: the text of a well of this process to its live object,
// and of another process's well to a proxy from its receptionist.  Needs a
// display (DISPLAY) for the application object the alerts would use.
#include <benchmark/benchmark.h>

#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#import <KelCore/ZNReceptionist.h>

#include <cstdio>
#include <string>

namespace {
void BM_DropLocalObject(benchmark::State &state) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSMutableArray *object = [[NSMutableArray alloc] init];
    ZNId_RegisterRaw(object, nullptr);
    std::string text = "localhost " + std::string([[ZNObjectWell connectionName] UTF8String]) +
                       " " + [ZNId_ToString(object) UTF8String];
    id client = [ZNRHostAuthenticator sharedRHostAuthenticator];
    for (auto _ : state) {
        NSAutoreleasePool *inner = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize(ZNObjectWell_GetDroppedObject(client, text.c_str(), YES));
        [inner release];
    }
    [object release];
    [pool release];
}
BENCHMARK(BM_DropLocalObject);

// A drop from another process: the name server lookup, the connection
// (the platform reuses the one to the same port after the first drop), the
// host authenticator's challenge and the proxy.
void BM_DropFromAnotherProcess(benchmark::State &state) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    FILE *server = popen(KEL_WELL_SERVER " hold", "r");
    char line[1024] = "";
    if (!server || !fgets(line, sizeof line, server)) {
        state.SkipWithError("no server");
        [pool release];
        return;
    }
    std::string text(line + 6, strlen(line) - 7);
    id client = [ZNRHostAuthenticator sharedRHostAuthenticator];
    for (auto _ : state) {
        NSAutoreleasePool *inner = [[NSAutoreleasePool alloc] init];
        id proxy = ZNObjectWell_GetDroppedObject(client, text.c_str(), NO);
        if (!proxy)
            state.SkipWithError("no proxy");
        [inner release];
    }
    pclose(server);
    [pool release];
}
BENCHMARK(BM_DropFromAnotherProcess)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    setenv("KEL_TEST_ALERTS", "log", 1);
    KelAppKit_Init();
    [NSApplication sharedApplication];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    [pool release];
    return 0;
}
