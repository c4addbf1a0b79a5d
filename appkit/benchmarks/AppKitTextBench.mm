// Typing into a large script text view with bracket matching on, and
// printing many result lines into a command text.  Needs a display (DISPLAY).
#include <benchmark/benchmark.h>

#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNCommandText.h>
#include <KelAppKit/ZNTextView.h>

namespace {
NSString *lines(int count) {
    NSMutableString *text = [NSMutableString string];
    for (int i = 0; i < count; i++)
        [text appendFormat:@"  set x(%d) [list {a b} [expr {%d * 2}]]\n", i, i];
    return text;
}

NSWindow *window(NSTextView **view, Class cls) {
    NSWindow *w = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 500, 400)
                                              styleMask:NSTitledWindowMask
                                                backing:NSBackingStoreBuffered
                                                  defer:NO];
    NSScrollView *scroll =
        [[[NSScrollView alloc] initWithFrame:NSMakeRect(0, 0, 500, 400)] autorelease];
    *view = [[[cls alloc] initWithFrame:NSMakeRect(0, 0, 480, 400)] autorelease];
    [*view setVerticallyResizable:YES];
    [scroll setDocumentView:*view];
    [[w contentView] addSubview:scroll];
    [w makeKeyAndOrderFront:nil];
    [w makeFirstResponder:*view];
    return w;
}

// Each key as the application gets it: posted, dequeued, dispatched.
void typeKey(NSWindow *w, NSString *c) {
    NSEvent *e = [NSEvent keyEventWithType:NSKeyDown
                                  location:NSZeroPoint
                             modifierFlags:0
                                 timestamp:0
                              windowNumber:[w windowNumber]
                                   context:nil
                                characters:c
               charactersIgnoringModifiers:c
                                 isARepeat:NO
                                   keyCode:0];
    [NSApp postEvent:e atStart:NO];
    NSEvent *next = [NSApp nextEventMatchingMask:NSAnyEventMask
                                       untilDate:[NSDate distantPast]
                                          inMode:NSDefaultRunLoopMode
                                         dequeue:YES];
    if (next)
        [NSApp sendEvent:next];
}

void BM_TypeInto5000LineTextView(benchmark::State &state) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSTextView *view;
    NSWindow *w = window(&view, [ZNTextView class]);
    [view setString:lines(5000)];
    [view setSelectedRange:NSMakeRange([[view string] length] / 2, 0)];
    NSString *keys[] = {@"f", @"(", @"a", @"[", @"1", @"]", @")", @" "};
    size_t i = 0;
    for (auto _ : state) {
        typeKey(w, keys[i++ % 8]);
        NSAutoreleasePool *inner = [[NSAutoreleasePool alloc] init];
        [inner release];
    }
    state.SetItemsProcessed(state.iterations());
    [w close];
    [pool release];
}
BENCHMARK(BM_TypeInto5000LineTextView)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_MatchBracketIn5000Lines(benchmark::State &state) {
    NSString *text = [lines(5000) stringByAppendingString:@"{(x)}"];
    long closer = static_cast<long>([text length]) - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(ZNTextView_MatchingBrace(text, closer));
}
BENCHMARK(BM_MatchBracketIn5000Lines)->Unit(benchmark::kMicrosecond);

void BM_Print10000ResultLines(benchmark::State &state) {
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        NSTextView *view;
        NSWindow *w = window(&view, [ZNCommandText class]);
        for (int i = 0; i < 10000; i++)
            [(ZNCommandText *)view printOut:[NSString stringWithFormat:@"%d\n", i * 42]];
        [w display];
        [w close];
        [pool release];
    }
}
BENCHMARK(BM_Print10000ResultLines)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    [NSApp finishLaunching];
    KelAppKit_Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    [pool release];
    return 0;
}
