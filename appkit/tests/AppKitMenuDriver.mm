// Scenarios of the system's menu, one per process (KEL_GUI_MODE): the
// language submenus, the Scripts menu and its scripts, a screenshot of the
// open menu, the browser and help actions.  Each prints what it saw and
// ends by exit.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>

#include "GuiScenario.h"
#include "HangReport.h"
#import <KelCore/ZNInterp.h>

#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A language that only records what it is asked to run: it stands for a
// second language beside Tcl, under the name of Perl (whose extension the
// system knows) without the Perl bridge.
@interface KelProbeInterp : ZNInterp
@end

@implementation KelProbeInterp
+ (NSString *)languageName {
    return @"Perl";
}
+ (id)getDefaultInterp {
    static KelProbeInterp *interp = nil;
    if (!interp)
        interp = [[KelProbeInterp alloc] init];
    return interp;
}
- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags {
    (void)interactor, (void)debugger, (void)scope, (void)flags;
    printf("PROBE RAN: %s\n", [[path lastPathComponent] UTF8String]);
    fflush(stdout);
    return nil;
}
@end

// The browser, reached by name as the integration reaches it.
@protocol KelMenuBrowser
- (id)pathFromColumn:(int)column;
- (id)rootCell;
- (id)object;
@end

using namespace KelGui;

namespace {
std::string titles(NSMenu *menu) {
    std::string text;
    for (NSInteger i = 0; i < [menu numberOfItems]; i++) {
        if (i)
            text += "|";
        text += [[[menu itemAtIndex:i] title] UTF8String];
    }
    return text;
}

// Around the framework's own building of the system's menu, somebody sets
// a main menu: that must be ignored, as a menu in the resource would be.
IMP originalBuild = nullptr;
NSMenu *intruder = nil;

void buildWithIntruder(id self, SEL _cmd) {
    intruder = [[NSMenu alloc] initWithTitle:@"Intruder"];
    [NSApp setMainMenu:intruder];
    reinterpret_cast<void (*)(id, SEL)>(reinterpret_cast<void (*)(void)>(originalBuild))(self,
                                                                                         _cmd);
}

void interceptBuild() {
    Method build =
        class_getInstanceMethod([ZNKelAppKit class], sel_registerName("_buildVantorMenu"));
    if (build)
        originalBuild = method_setImplementation(
            build, reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(buildWithIntruder)));
}

NSString *home() {
    const char *dir = getenv("KEL_TEST_HOME");
    return [NSString stringWithUTF8String:dir ? dir : "."];
}

void writeFile(NSString *folder, NSString *name, NSString *text) {
    [[NSFileManager defaultManager] createDirectoryAtPath:folder
                              withIntermediateDirectories:YES
                                               attributes:nil
                                                    error:NULL];
    [text writeToFile:[folder stringByAppendingPathComponent:name] atomically:NO];
}

// The Scripts folder of the user's Library and one of a bundle (its
// Resources/Scripts), holding the same script.
NSString *bundleFolder() { return [home() stringByAppendingPathComponent:@"Late.bundle"]; }

void writeScripts() {
    NSString *library = [home() stringByAppendingPathComponent:@"Library/Scripts"];
    writeFile(library, @"a.tcl", @"puts \"A RAN in [info script]\"\n");
    writeFile(library, @"b.txt", @"not a script\n");
    writeFile(library, @"c.pl", @"print 1;\n");
    writeFile(library, @"d.tcl", @"error {d failed}\n");
    writeFile([bundleFolder() stringByAppendingPathComponent:@"Resources/Scripts"], @"a.tcl",
              @"puts \"A RAN from the bundle\"\n");
}
} // namespace

@interface KelMenuScenario : NSObject
@end

@implementation KelMenuScenario

- (void)schedule:(SEL)step delay:(double)delay {
    after(self, step, delay);
}

- (void)didFinishLaunching:(NSNotification *)note {
    (void)note;
    SEL step = strcmp(mode, "scripts") == 0   ? @selector(scripts)
               : strcmp(mode, "actions") == 0 ? @selector(actions)
                                              : @selector(submenus);
    [self schedule:step delay:0];
}

// ---- one submenu per language ----
- (void)submenus {
    NSMenu *vantor = [[ZNKelAppKit sharedKelAppKit] vantorMenu];
    printf("VANTOR: %s\n", titles(vantor).c_str());
    ZNInterp *tcl = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
    [tcl initApplication];
    [[tcl class] initApplication];
    [[KelProbeInterp getDefaultInterp] initApplication];
    [KelProbeInterp initApplication];
    printf("AGAIN: %s\n", titles(vantor).c_str());
    NSInteger at = [vantor indexOfItemWithTitle:@"Tcl"];
    if (at >= 0)
        printf("TCL: %s\n", titles([[vantor itemAtIndex:at] submenu]).c_str());
    check([[NSApp mainMenu] indexOfItemWithTitle:@"Vantor"] >= 0, "the system's menu is in place");
    check(intruder != nil && [NSApp mainMenu] != intruder,
          "setMainMenu: while the menu was made was ignored");
    // Before and after, setMainMenu: is the platform's.
    NSMenu *mainMenu = [NSApp mainMenu];
    NSMenu *other = [[[NSMenu alloc] initWithTitle:@"Other"] autorelease];
    [NSApp setMainMenu:other];
    check([NSApp mainMenu] == other, "setMainMenu: works afterwards");
    [NSApp setMainMenu:mainMenu];
    if (getenv("KEL_GUI_SHOT")) {
        [vantor display];
        [[vantor window] orderFrontRegardless];
        [[vantor window] flushWindow];
        [self schedule:@selector(screenshot) delay:0];
        return;
    }
    finish();
}

- (void)screenshot {
    static int tries = 0;
    std::string shot = getenv("KEL_GUI_SHOT");
    std::string command =
        "xwd -root -silent | convert xwd:- " + shot + " && convert " + shot + " -trim info:- 2>&1";
    std::string info = run(command);
    bool blank = info.find(" 1x1 ") != std::string::npos || info.find("PNG") == std::string::npos;
    if (blank && ++tries < 50) {
        [self schedule:_cmd delay:0.1];
        return;
    }
    printf("%s", info.c_str());
    check(!blank, "the screenshot shows the open menu");
    finish();
}

// ---- the Scripts menu ----
- (void)scripts {
    ZNKelAppKit *kel = [ZNKelAppKit sharedKelAppKit];
    NSMenu *scripts = [kel scriptMenu];
    printf("SCRIPTS: %s\n", titles(scripts).c_str());
    [kel populateScriptMenu];
    printf("AGAIN: %s\n", titles(scripts).c_str());
    // A bundle loaded later appends its scripts, once: one observer only.
    NSBundle *late = [NSBundle bundleWithPath:bundleFolder()];
    [[NSNotificationCenter defaultCenter] postNotificationName:NSBundleDidLoadNotification
                                                        object:late];
    printf("LATE: %s\n", titles(scripts).c_str());
    NSMenuItem *first = (NSMenuItem *)[scripts itemAtIndex:0];
    printf("ITEM: %s %s\n", [[[first representedObject] lastPathComponent] UTF8String],
           sel_getName([first action]));
    check([first target] == kel, "the items target the framework object");
    // Choosing items: Tcl runs, the probe language gets its file, a raising
    // script is shown and the application goes on.
    const char *chosenTitles[] = {"a", "c", "d"};
    for (const char *title : chosenTitles) {
        NSInteger at = [scripts indexOfItemWithTitle:[NSString stringWithUTF8String:title]];
        if (at >= 0)
            [scripts performActionForItemAtIndex:at];
    }
    check([NSApp isRunning], "the application goes on");
    finish();
}

// ---- Browser... and Help... ----
// The browser windows opened since the last call: their titles, the path
// of their first column and the object at their root.
- (void)reportBrowsers:(const char *)label {
    static NSMutableSet *seen = [[NSMutableSet alloc] init];
    NSArray *windows = [NSApp windows];
    int opened = 0;
    for (NSUInteger i = 0; i < [windows count]; i++) {
        NSWindow *w = [windows objectAtIndex:i];
        id browser = [w delegate];
        if (![browser isKindOfClass:NSClassFromString(@"ZNKelBrowser")] || [seen containsObject:w])
            continue;
        [seen addObject:w];
        opened++;
        id root = [[(id<KelMenuBrowser>)browser rootCell] object];
        printf("%s: \"%s\" path \"%s\" root %s key %d\n", label, str([w title]).c_str(),
               str([(id<KelMenuBrowser>)browser pathFromColumn:0]).c_str(),
               root == NSApp ? "NSApp" : str(root).c_str(), [w isKeyWindow] ? 1 : 0);
    }
    check(opened == 1, std::string(label) + ": one browser window opened");
}

- (void)actions {
    NSMenu *vantor = [[ZNKelAppKit sharedKelAppKit] vantorMenu];
    NSInteger at = [vantor indexOfItemWithTitle:@"Browser..."];
    check(at >= 0, "the system's menu has Browser...");
    if (at < 0)
        finish();
    printf("BROWSER ITEM TAG: %ld\n", (long)[[vantor itemAtIndex:at] tag]);
    [vantor performActionForItemAtIndex:at];
    [self reportBrowsers:"TAG 1"];
    for (NSInteger tag : {2, 0}) {
        NSMenuItem *item = [[[NSMenuItem alloc] initWithTitle:@"Browser..."
                                                       action:@selector(runVantorBrowser:)
                                                keyEquivalent:@""] autorelease];
        [item setTag:tag];
        [NSApp sendAction:[item action] to:nil from:item];
        [self reportBrowsers:tag == 2 ? "TAG 2" : "TAG 0"];
    }
    // Help...: the opener gets the help document, a page of the framework.
    NSString *log = [home() stringByAppendingPathComponent:@"opened.log"];
    [[NSFileManager defaultManager] removeItemAtPath:log error:NULL];
    setenv("KEL_MAIL_LOG", [log UTF8String], 1);
    setenv("KEL_URL_OPENER", getenv("KEL_TEST_OPENER"), 1);
    NSInteger help = [vantor indexOfItemWithTitle:@"Help..."];
    check(help >= 0, "the system's menu has Help...");
    [vantor performActionForItemAtIndex:help];
    NSString *opened = [NSString stringWithContentsOfFile:log];
    printf("OPENED: %s", str(opened).c_str());
    NSString *path = [[[opened componentsSeparatedByString:@"\n"] objectAtIndex:0]
        stringByReplacingOccurrencesOfString:@"ARGS: "
                                  withString:@""];
    NSString *page = [NSString stringWithContentsOfFile:path];
    check([page rangeOfString:@"<title>Kel Help</title>"].location != NSNotFound,
          "the help document is the system's page");
    // An opener that fails: the alert names the document.
    setenv("KEL_URL_OPENER", "/bin/false", 1);
    [vantor performActionForItemAtIndex:help];
    finish();
}

@end

int main(int argc, const char **argv) {
    (void)argc, (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelTest_ReportHangAfter(45);
    start("submenus");
    if (strcmp(mode, "scripts") == 0)
        writeScripts();
    KelAppKit_Init();
    [ZNInterp registerLanguageClass:[KelProbeInterp class]];
    if (![ZNInterp loadLanguageName:@"Tcl"]) {
        printf("FAILED: no Tcl\n");
        return 1;
    }
    [ZNApplication sharedApplication];
    NSMenu *mainMenu = [[[NSMenu alloc] initWithTitle:@"ZNApplication"] autorelease];
    [mainMenu addItemWithTitle:@"Info" action:NULL keyEquivalent:@""];
    [mainMenu addItemWithTitle:@"Quit" action:@selector(terminate:) keyEquivalent:@"q"];
    [NSApp setMainMenu:mainMenu];
    interceptBuild();
    KelMenuScenario *scenario = [[KelMenuScenario alloc] init];
    [[NSNotificationCenter defaultCenter] addObserver:scenario
                                             selector:@selector(didFinishLaunching:)
                                                 name:NSApplicationDidFinishLaunchingNotification
                                               object:nil];
    [NSApp run];
    [pool release];
    return 0;
}
