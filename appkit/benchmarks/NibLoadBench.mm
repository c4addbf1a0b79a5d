// Loading a nib of 100 buttons, each with a Tcl implementation (its own
// code file) and a key-value connector to the Tcl interpreter.  Needs a
// display (DISPLAY); alerts are logged.
#include "BenchMain.h"
#include "NibFixtureWriter.h"

#include <cstdlib>
#include <string>

namespace {
std::string writeNib() {
    std::string dir = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    static NibWriter nib(dir, "KelNibLoadBench");
    nib.add(@"Interp", proxy(@"Tcl", ZNNibProxyDefault));
    NSWindow *window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 600, 400)
                                                   styleMask:NSTitledWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:YES];
    nib.add(@"Window", window);
    nib.top(window);
    for (int i = 0; i < 100; i++) {
        NSString *name = [NSString stringWithFormat:@"Button%d", i];
        NSButton *b = [[[NSButton alloc]
            initWithFrame:NSMakeRect(10 + (i % 10) * 55, 10 + (i / 10) * 30, 50, 24)] autorelease];
        [[window contentView] addSubview:b];
        nib.add(name, b);
        nib.add([name stringByAppendingString:@"Impl"], implementation(name, b));
        id connector = [[[ZNKeyValueIBConnector alloc] init] autorelease];
        nib.connect(connector, @"Interp", name, [@"b" stringByAppendingString:name]);
        nib.file(std::string([name UTF8String]) + ".tcl",
                 "$self setTitle: {b" + std::to_string(i) +
                     "}\ncategory $self { - (void)action:(id)sender { incr ::clicks } }\n");
    }
    return nib.write();
}

void BM_LoadNibWith100ScriptedButtons(benchmark::State &state) {
    setenv("KEL_TEST_ALERTS", "log", 1);
    [NSApplication sharedApplication];
    KelAppKit_Init();
    [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
    NSString *path = ns(writeNib());
    NSDictionary *table = [NSDictionary dictionaryWithObject:NSApp forKey:@"NSOwner"];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        BOOL loaded = [NSBundle loadNibFile:path
                          externalNameTable:table
                                   withZone:NSDefaultMallocZone()];
        benchmark::DoNotOptimize(loaded);
        [pool release];
    }
}
BENCHMARK(BM_LoadNibWith100ScriptedButtons)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char **argv) { return KelBench_Main(argc, argv); }
