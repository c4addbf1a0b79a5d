// Loading a nib of 100 buttons, each with a Tcl implementation (its own
// code file) and a key-value connector to the Tcl interpreter, as a ".gorm"
// package and as a ".xib" file.  Needs a display (DISPLAY); alerts are logged.
#include "BenchMain.h"
#include "NibFixtureWriter.h"
#include "XibFixtureWriter.h"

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

std::string writeXib() {
    std::string dir = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    static XibWriter nib(dir, "KelXibLoadBench");
    nib.add("interp", xib::object("ZNInterpNibProxy", "interp",
                                  xib::str("languageName", "Tcl") +
                                      xib::integer("flags", ZNNibProxyDefault)));
    for (int i = 0; i < 100; i++) {
        std::string name = "Button" + std::to_string(i);
        nib.add(name, xib::button(name, name));
        nib.add(name + "Impl",
                xib::object("ZNNibImplementation", name + "Impl",
                            xib::integer("version", 500) + xib::str("languageName", "Tcl") +
                                xib::str("parentName", name) +
                                xib::integer("flags", ZNNibImplementationInFile) +
                                xib::ref("parentObject", name)));
        nib.connector("ZNKeyValueIBConnector", "interp", name, "b" + name);
        nib.file(name + ".tcl",
                 "$self setTitle: {b" + std::to_string(i) +
                     "}\ncategory $self { - (void)action:(id)sender { incr ::clicks } }\n");
    }
    return nib.write();
}

void loadRepeatedly(benchmark::State &state, std::string (*write)()) {
    setenv("KEL_TEST_ALERTS", "log", 1);
    [NSApplication sharedApplication];
    KelAppKit_Init();
    [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
    NSString *path = ns(write());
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

void BM_LoadNibWith100ScriptedButtons(benchmark::State &state) { loadRepeatedly(state, writeNib); }
BENCHMARK(BM_LoadNibWith100ScriptedButtons)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadXibWith100ScriptedButtons(benchmark::State &state) { loadRepeatedly(state, writeXib); }
BENCHMARK(BM_LoadXibWith100ScriptedButtons)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace

int main(int argc, char **argv) { return KelBench_Main(argc, argv); }
