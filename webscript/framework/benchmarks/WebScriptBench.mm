// WebScript against the core's send road: the same 100,000 sends of -hash
// from a WebScript while loop and from a C++ loop, and the sends users make
// most (arguments, object results, methods written in WebScript).  The row
// WebScriptObjectAtIndex (BenchRows.h) times `[a objectAtIndex: 1]` in a
// WebScript loop, the same loop without the send subtracted, against the
// same send from compiled code.
#include "BenchMain.h"
#include "BenchRows.h"

#import <Foundation/Foundation.h>
#import <MultiScript/MultiScript.h>

#include <KelCore/KelCore.h>

#include <memory>
#include <string>

namespace {

const int kSends = 100000;

NMSStatements *parsed(NSString *text) {
    NMSParser *parser = [[WebScript webScript] parser];
    [parser setString:text];
    return [[parser parse:@"Statements"] retain];
}

void runScript(benchmark::State &state, NSString *setup, NSString *loop) {
    NMSScope *scope = [[NMSScope alloc] initWithParentScope:[[WebScript webScript] theGlobalScope]];
    NMSStatements *prepare = parsed(setup);
    NMSStatements *body = parsed(loop);
    [prepare executeInScope:scope debugger:nil];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        [body executeInScope:scope debugger:nil];
        [pool release];
    }
    state.SetItemsProcessed(state.iterations() * kSends);
    [prepare release];
    [body release];
    [scope release];
}

void WebScriptHashLoop(benchmark::State &state) {
    runScript(state, @"id o = [NSObject new];",
              @"id i = 0; while (i < 100000) { [o hash]; i += 1; }");
}
BENCHMARK(WebScriptHashLoop)->Unit(benchmark::kMillisecond);

void CoreHashLoop(benchmark::State &state) {
    id object = [[NSObject alloc] init];
    SEL selector = @selector(hash);
    ZNDStrHolder err;
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        for (int i = 0; i < kSends; i++) {
            ZNMethodDesc buffer;
            Class cls = Nil;
            ZNMethodDesc *desc =
                ZNSend_FindMethod(object, &cls, selector, nullptr, &buffer, nullptr, &err);
            void *values[2] = {object, (void *)selector};
            id result = nil, exception = nil;
            if (!desc || ZNSend_Call(&err, ZNLang_ObjC, ZNSEND_PLAIN, object, desc, 2, values,
                                     &result, &exception, 0, 0)) {
                state.SkipWithError("send failed");
                break;
            }
            benchmark::DoNotOptimize(result);
        }
        [pool release];
    }
    state.SetItemsProcessed(state.iterations() * kSends);
    [object release];
}
BENCHMARK(CoreHashLoop)->Unit(benchmark::kMillisecond);

// An argument in and an object result out.
void WebScriptArgumentSends(benchmark::State &state) {
    runScript(state, @"id a = @(1, 2, 3);",
              @"id i = 0; while (i < 100000) { [a objectAtIndex: 1]; i += 1; }");
}
BENCHMARK(WebScriptArgumentSends)->Unit(benchmark::kMillisecond);

// A method written in WebScript, with an argument, called from WebScript.
void WebScriptScriptMethod(benchmark::State &state) {
    runScript(state,
              @"@interface WSBenchAdder : NSObject @end\n"
              @"@implementation WSBenchAdder - add: x { return x; } @end\n"
              @"id o = [WSBenchAdder new];",
              @"id i = 0; while (i < 100000) { [o add: i]; i += 1; }");
}
BENCHMARK(WebScriptScriptMethod)->Unit(benchmark::kMillisecond);

constexpr int kRowLoop = 1000;

// One run of `loop` in a scope where `setup` ran once.
KelBenchPart webScript(NSString *setup, NSString *loop) {
    struct Prepared {
        NMSScope *scope = nil;
        NMSStatements *body = nil;
    };
    auto prepared = std::make_shared<Prepared>();
    NSString *setupText = [setup copy], *loopText = [loop copy];
    return [=](std::string *) {
        if (!prepared->scope) {
            prepared->scope =
                [[NMSScope alloc] initWithParentScope:[[WebScript webScript] theGlobalScope]];
            NMSStatements *prepare = parsed(setupText);
            [prepare executeInScope:prepared->scope debugger:nil];
            [prepare release];
            prepared->body = parsed(loopText);
        }
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        [prepared->body executeInScope:prepared->scope debugger:nil];
        [pool release];
        return true;
    };
}

void addRows() {
    NSString *setup = @"id a = @(1, 2, 3);";
    KelBenchRow row;
    row.name = "WebScriptObjectAtIndex";
    row.caseRun = webScript(setup, @"id i = 0; while (i < 1000) { [a objectAtIndex: 1]; i += 1; }");
    row.caseEmpty = webScript(setup, @"id i = 0; while (i < 1000) { i += 1; }");
    row.baseRun = [](std::string *) {
        static NSArray *array = [[NSArray alloc] initWithObjects:@"1", @"2", @"3", nil];
        for (int k = 0; k < kRowLoop; k++)
            benchmark::DoNotOptimize([array objectAtIndex:1]);
        return true;
    };
    row.caseOps = row.baseOps = [] { return (double)kRowLoop; };
    KelBench_AddRow(std::move(row));
}

} // namespace

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelCore_Init();
    addRows();
    int rc = KelBench_TableMain(argc, argv);
    [pool release];
    return rc;
}
