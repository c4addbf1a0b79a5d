// A test bundle loaded into a graphical program through the user-bundle
// default GSAppKitUserBundles.  Once the program has launched (or shows a
// modal panel while launching) it prints the loaded languages, the visible
// windows and the main menu, then does what the environment asks:
//   KEL_PROBE_CHOOSE   the keys of the rows chosen, one a turn, in a panel shown
//                      while launching, separated by blanks; a single key is
//                      chosen twice (the first choice of a language not loaded
//                      loads it, the second takes it); the panel's rows are
//                      printed after each choice
//   KEL_PROBE_COMMAND  text entered in the first interactor window
//   KEL_PROBE_TYPE     commands typed into the first interactor window's
//                      console, separated by "|"; its history is printed
//   KEL_PROBE_RUN      1: runs the first editor window's file from its start
//   KEL_PROBE_TCL      a Tcl file evaluated in the default Tcl interpreter
//   KEL_PROBE_FIND     1: the Edit menu's Find submenu, each item with its action
//   KEL_PROBE_TIME     1: the milliseconds from the process's start to the report,
//                      and to the first interactor window without the probe's
//                      own waits (its polling and the time the panel waited
//                      for the choice)
//   KEL_PROBE_SHOT     a folder: a screenshot and the regions of the key
//                      window, the main menu and the system's menu (opened
//                      for it with KEL_PROBE_OPEN_MENU), with their colour counts
// and ends the process.
// Built twice: KelProbeBare (KEL_PROBE_BARE) links nothing of the system and
// has no interactor steps, so that a host's own loading of the system is
// what the report shows.
#import <AppKit/AppKit.h>

#ifndef KEL_PROBE_BARE
#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNCommandText.h>
#import <KelAppKit/ZNEditWInteractor.h>
#import <KelAppKit/ZNWInteractor.h>
#endif
#import <KelCore/ZNInterp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <ctime>
#include <unistd.h>

@interface KelProbe : NSObject
+ (void)probe;
+ (void)shoot:(NSString *)dir;
@end

namespace {
bool launched = false;
int turnsLeft = 3; // loop turns between launching and the report

// Start-up times (KEL_PROBE_TIME): when the first key window (the panel)
// showed, how long loading the chosen language took, when the choice was
// taken and when the first interactor window became key; -1 until known.
long panelShownMs = -1, languageLoadMs = -1, choiceTakenMs = -1, interactorShownMs = -1;

NSArray *allModes() {
    return [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                     NSEventTrackingRunLoopMode, nil];
}

std::string text(id object) {
    NSString *s = [object description];
    return s ? [s UTF8String] : "(nil)";
}

std::string joined(NSArray *strings) { return text([strings componentsJoinedByString:@"|"]); }

bool isMenuWindow(NSWindow *w) {
    return [w isKindOfClass:NSClassFromString(@"NSMenuPanel")] ||
           [NSStringFromClass([w class]) hasPrefix:@"NSIcon"] ||
           [NSStringFromClass([w class]) hasPrefix:@"GSDisplay"];
}

NSArray *visibleWindows() {
    NSMutableArray *list = [NSMutableArray array];
    NSArray *windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; i++) {
        NSWindow *w = [windows objectAtIndex:i];
        if ([w isVisible] && !isMenuWindow(w))
            [list addObject:w];
    }
    return list;
}

#ifndef KEL_PROBE_BARE
id interactorOf(Class cls) {
    NSArray *windows = visibleWindows();
    for (NSUInteger i = 0; i < [windows count]; i++) {
        id delegate = [[windows objectAtIndex:i] delegate];
        if ([delegate isKindOfClass:cls])
            return delegate;
    }
    return nil;
}
#endif

std::string run(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The keys of KEL_PROBE_CHOOSE in order; a single key twice.
std::vector<std::string> choiceKeys(const char *choice) {
    std::vector<std::string> keys;
    std::istringstream words(choice ? choice : "");
    for (std::string key; words >> key;)
        keys.push_back(key);
    if (keys.size() == 1)
        keys.push_back(keys[0]);
    return keys;
}

// Clicks the row of the panel's matrix whose key equivalent is key.
void choose(NSWindow *panel, NSString *key) {
    NSArray *views = [[panel contentView] subviews];
    for (NSUInteger i = 0; i < [views count]; i++) {
        NSMatrix *matrix = [views objectAtIndex:i];
        if (![matrix isKindOfClass:[NSMatrix class]])
            continue;
        NSArray *cells = [matrix cells];
        for (NSUInteger j = 0; j < [cells count]; j++) {
            NSCell *cell = [cells objectAtIndex:j];
            if (![[cell keyEquivalent] isEqualToString:key])
                continue;
            [matrix selectCell:cell];
            [matrix sendAction:[matrix action] to:[matrix target]];
            NSMutableArray *titles = [NSMutableArray array];
            for (NSUInteger k = 0; k < [[matrix cells] count]; k++)
                [titles addObject:[[[matrix cells] objectAtIndex:k] title]];
            printf("CHOSE %s: %s\n", [key UTF8String], joined(titles).c_str());
            fflush(stdout);
            // A modal run sees its end only after an event.
            [NSApp postEvent:[NSEvent otherEventWithType:NSApplicationDefined
                                                location:NSZeroPoint
                                           modifierFlags:0
                                               timestamp:0
                                            windowNumber:0
                                                 context:nil
                                                 subtype:0
                                                   data1:0
                                                   data2:0]
                     atStart:NO];
            return;
        }
    }
    printf("PROBE: no row with key %s\n", [key UTF8String]);
}

// The submenu of that title in the main menu or in its Tools submenu.
NSMenu *submenuNamed(const char *title) {
    NSString *name = [NSString stringWithUTF8String:title];
    NSMenu *main = [NSApp mainMenu];
    NSInteger index = [main indexOfItemWithTitle:name];
    if (index >= 0)
        return [[main itemAtIndex:index] submenu];
    NSInteger tools = [main indexOfItemWithTitle:@"Tools"];
    NSMenu *inTools = tools >= 0 ? [[main itemAtIndex:tools] submenu] : nil;
    index = inTools ? [inTools indexOfItemWithTitle:name] : -1;
    return index >= 0 ? [[inTools itemAtIndex:index] submenu] : nil;
}

// X puts the origin at the top left of the 800x600 screen, AppKit at the bottom left.
void region(const std::string &dir, const char *name, NSRect frame) {
    int x = (int)NSMinX(frame), w = (int)NSWidth(frame), h = (int)NSHeight(frame);
    int y = 600 - (int)NSMaxY(frame);
    std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                           "+" + std::to_string(y);
    std::string png = dir + "/" + name + ".png";
    std::string colours = run("convert '" + dir + "/screen.png' -crop " + geometry + " +repage '" +
                              png + "' && convert '" + png + "' -format %k info:");
    printf("REGION %s %s colours=%s\n", name, geometry.c_str(), colours.c_str());
}

void screenshot(const std::string &dir) {
    run("mkdir -p '" + dir + "' && xwd -root -silent | convert xwd:- '" + dir + "/screen.png'");
    NSWindow *key = [NSApp keyWindow];
    NSArray *windows = visibleWindows();
    if (!key && [windows count])
        key = [windows objectAtIndex:0];
    if (key)
        region(dir, "window", [key frame]);
    NSWindow *menu = [[NSApp mainMenu] window];
    if (menu && [menu isVisible])
        region(dir, "menu", [menu frame]);
    NSWindow *open = [submenuNamed("Vantor") window];
    if (open && [open isVisible])
        region(dir, "vantor", [open frame]);
}

// Shows the system's menu (and the Tools menu holding it) for the screenshot.
void openVantorMenu() {
    NSMenu *tools = submenuNamed("Tools");
    if (tools && [tools indexOfItemWithTitle:@"Vantor"] >= 0)
        [tools display];
    NSMenu *vantor = submenuNamed("Vantor");
    [vantor display];
    [[vantor window] orderFrontRegardless];
}

// Milliseconds since the process started (its start time in /proc).
long elapsedMs() {
    FILE *f = fopen("/proc/self/stat", "r");
    unsigned long long start = 0;
    if (f) {
        char buffer[1024];
        size_t n = fread(buffer, 1, sizeof buffer - 1, f);
        buffer[n] = 0;
        fclose(f);
        const char *p = strrchr(buffer, ')');
        for (int field = 2; p && field < 22; field++)
            p = strchr(p + 1, ' ');
        if (p)
            start = strtoull(p + 1, nullptr, 10);
    }
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    double ticks = (double)sysconf(_SC_CLK_TCK);
    return (long)((now.tv_sec + now.tv_nsec / 1e9 - start / ticks) * 1000);
}

void uncaught(NSException *exception) {
    printf("UNCAUGHT: %s: %s\n", [[exception name] UTF8String], [[exception reason] UTF8String]);
    fflush(stdout);
    _exit(3);
}

void report() {
    if (getenv("KEL_PROBE_TIME")) {
        printf("STARTED: %ld ms\n", elapsedMs());
        if (panelShownMs >= 0 && languageLoadMs >= 0 && choiceTakenMs >= 0 &&
            interactorShownMs >= 0)
            printf("INTERACTOR SHOWN: %ld ms (panel at %ld, loading %ld, opening %ld)\n",
                   panelShownMs + languageLoadMs + interactorShownMs - choiceTakenMs, panelShownMs,
                   languageLoadMs, interactorShownMs - choiceTakenMs);
    }
    // By name: the bare probe does not link the core.
    Class interp = NSClassFromString(@"ZNInterp");
    NSArray *languages =
        [[[interp allLoadedLanguages] allKeys] sortedArrayUsingSelector:@selector(compare:)];
    printf("LANGUAGES: %s\n", joined(languages).c_str());
    NSArray *windows = visibleWindows();
    for (NSUInteger i = 0; i < [windows count]; i++) {
        NSWindow *w = [windows objectAtIndex:i];
        printf("WINDOW: %s \"%s\"%s\n", text(NSStringFromClass([[w delegate] class])).c_str(),
               text([w title]).c_str(), w == [NSApp modalWindow] ? " modal" : "");
    }
    printf("WINDOWS: %lu\n", (unsigned long)[windows count]);
    NSMutableArray *titles = [NSMutableArray array];
    NSArray *items = [[NSApp mainMenu] itemArray];
    for (NSUInteger i = 0; i < [items count]; i++)
        [titles addObject:[[items objectAtIndex:i] title]];
    printf("MAIN MENU: %s\n", joined(titles).c_str());
    const char *submenus[] = {"Tools", "Vantor"};
    for (const char *name : submenus) {
        NSMenu *menu = submenuNamed(name);
        if (!menu)
            continue;
        NSMutableArray *entries = [NSMutableArray array];
        NSArray *sub = [menu itemArray];
        for (NSUInteger i = 0; i < [sub count]; i++)
            [entries addObject:[[sub objectAtIndex:i] title]];
        printf("%s: %s\n", name, joined(entries).c_str());
    }
    if (const char *find = getenv("KEL_PROBE_FIND"); find && !strcmp(find, "1")) {
        NSMenu *edit = submenuNamed("Edit");
        NSMenu *menu = [[edit itemWithTitle:@"Find"] submenu];
        NSMutableArray *entries = [NSMutableArray array];
        NSArray *items = [menu itemArray];
        for (NSUInteger i = 0; i < [items count]; i++) {
            NSMenuItem *item = [items objectAtIndex:i];
            [entries addObject:[NSString stringWithFormat:@"%@=%@ %@", [item title],
                                                          NSStringFromSelector([item action]),
                                                          [item keyEquivalent]]];
        }
        printf("FIND: %s\n", joined(entries).c_str());
    }
}
} // namespace

@implementation KelProbe

+ (void)load {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    printf("PROBE: loaded\n");
    // In hosts without a handler of their own.
    if (!NSGetUncaughtExceptionHandler())
        NSSetUncaughtExceptionHandler(uncaught);
    fflush(stdout);
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(didLaunch:)
                                                 name:NSApplicationDidFinishLaunchingNotification
                                               object:nil];
    if (getenv("KEL_PROBE_TIME"))
        [[NSNotificationCenter defaultCenter] addObserver:self
                                                 selector:@selector(becameKey:)
                                                     name:NSWindowDidBecomeKeyNotification
                                                   object:nil];
    [self performSelector:@selector(poll) withObject:nil afterDelay:0.1 inModes:allModes()];
    [pool release];
}

+ (void)becameKey:(NSNotification *)note {
    if ([[[note object] delegate] isKindOfClass:NSClassFromString(@"ZNWInteractor")]) {
        if (interactorShownMs < 0)
            interactorShownMs = elapsedMs();
    } else if (panelShownMs < 0) {
        panelShownMs = elapsedMs();
    }
}

+ (void)didLaunch:(NSNotification *)note {
    (void)note;
    launched = true;
}

// Waits for the end of launching, or a modal panel shown while launching
// (answered with the key KEL_PROBE_CHOOSE when that is set).
+ (void)poll {
    static size_t chosen = 0;
    const char *choice = getenv("KEL_PROBE_CHOOSE");
    static const std::vector<std::string> keys = choiceKeys(choice);
    NSWindow *modal = [NSApp modalWindow];
    // The choice before the last loads the language, the last one takes it.
    if (modal && chosen < keys.size()) {
        long before = elapsedMs();
        choose(modal, [NSString stringWithUTF8String:keys[chosen].c_str()]);
        if (chosen + 2 == keys.size())
            languageLoadMs = elapsedMs() - before;
        else if (chosen + 1 == keys.size())
            choiceTakenMs = before;
        chosen++;
    }
    bool ready = choice ? launched && !modal : launched || modal;
    if (ready && turnsLeft-- <= 0) {
        [self probe];
        return;
    }
    [self performSelector:@selector(poll) withObject:nil afterDelay:0.1 inModes:allModes()];
}

+ (void)probe {
    report();
#ifndef KEL_PROBE_BARE
    if (const char *command = getenv("KEL_PROBE_COMMAND")) {
        ZNWInteractor *interactor = interactorOf([ZNWInteractor class]);
        [interactor inputComplete:[NSString stringWithUTF8String:command]];
        printf("TRANSCRIPT: %s\n", text([[interactor commandText] string]).c_str());
    }
    if (const char *typed = getenv("KEL_PROBE_TYPE")) {
        ZNWInteractor *interactor = interactorOf([ZNWInteractor class]);
        ZNCommandText *console = [interactor commandText];
        NSArray *commands =
            [[NSString stringWithUTF8String:typed] componentsSeparatedByString:@"|"];
        for (NSUInteger i = 0; i < [commands count]; i++)
            [console enterCommand:[commands objectAtIndex:i]];
        printf("TRANSCRIPT: %s\n", text([console string]).c_str());
        printf("HISTORY: %s\n", joined([console history]).c_str());
    }
    if (getenv("KEL_PROBE_RUN")) {
        ZNEditWInteractor *editor = interactorOf([ZNEditWInteractor class]);
        printf("EDITING: %s\n", text([[editor fileName] lastPathComponent]).c_str());
        [editor runFromStart:nil];
        printf("TRANSCRIPT: %s\n", text([[editor commandText] string]).c_str());
    }
#endif
    if (const char *file = getenv("KEL_PROBE_TCL")) {
        id interp = [NSClassFromString(@"ZNInterp") getDefaultInterpForLanguageName:@"Tcl"];
        id result = [interp evalFile:[NSString stringWithUTF8String:file]];
        printf("TCL: %s\n", text(result).c_str());
    }
    fflush(stdout);
    if (const char *dir = getenv("KEL_PROBE_SHOT")) {
        if (getenv("KEL_PROBE_OPEN_MENU"))
            openVantorMenu();
        [self performSelector:@selector(shoot:)
                   withObject:[NSString stringWithUTF8String:dir]
                   afterDelay:0.5
                      inModes:allModes()];
        return;
    }
    printf("PROBE: done\n");
    fflush(stdout);
    exit(0);
}

+ (void)shoot:(NSString *)dir {
    NSArray *windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; i++)
        [[windows objectAtIndex:i] display];
    screenshot([dir UTF8String]);
    printf("PROBE: done\n");
    fflush(stdout);
    exit(0);
}

@end
