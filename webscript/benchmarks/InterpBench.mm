// WebScript as other languages reach it: text given to the interpreter
// (split, parsed and run on every call) and its variables.
#include "BenchMain.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNObjC.h>

namespace {

id interp() {
    static id shared = [ZNInterp getDefaultInterpForLanguageName:@"WebScript"];
    return shared;
}

void run(benchmark::State &state, NSString *setup, NSString *text) {
    id wos = interp();
    [wos evalString:setup];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        benchmark::DoNotOptimize([wos evalString:text]);
        [pool release];
    }
}

// One send with an object result, as a Tcl or Perl caller writes it.
void InterpEvalSend(benchmark::State &state) {
    run(state, @"id benchArray = @(1, 2, 3);", @"[benchArray objectAtIndex: 1]");
}
BENCHMARK(InterpEvalSend);

// Mixed text: statements and a category, split by the bridge.
void InterpEvalMixed(benchmark::State &state) {
    run(state, @"@interface BenchMixed : NSObject @end",
        @"id benchN = 2;\n"
        @"@implementation BenchMixed (More) - twice: x { return x * 2; } @end\n"
        @"[[[BenchMixed new] autorelease] twice: benchN]");
}
BENCHMARK(InterpEvalMixed);

// A variable set and read back through the interpreter's interface.
void InterpVariableRoundTrip(benchmark::State &state) {
    id wos = interp();
    id value = [ZNObjCObject valueWithObjCObjectValue:@"text"];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        [wos setVariableNamed:@"benchVar" inScope:nil toValue:value otherFlags:0];
        benchmark::DoNotOptimize([wos getValueForVariableNamed:@"benchVar"
                                                       inScope:nil
                                                    otherFlags:0]);
        [pool release];
    }
}
BENCHMARK(InterpVariableRoundTrip);

} // namespace

int main(int argc, char **argv) { return KelBench_Main(argc, argv); }
