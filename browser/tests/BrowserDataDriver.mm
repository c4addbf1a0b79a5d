// Scenarios of the browser's neighbours, bundles, files, references and
// symbols, one per process (KEL_GUI_MODE), each printing "ok:"/"FAILED:"
// lines and ending by exit once the running application has shown them.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelBrowser/ZNYBDatum.h>
#include <KelBrowser/ZNYBFiles.h>
#include <KelBrowser/ZNYBNeighbors.h>
#include <KelBrowser/ZNYBSymbols.h>
#include <KelBrowser/ZNYBViews.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNVars.h>

#include "BrowserScenario.h"

#include <dlfcn.h>
#include <objc/runtime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int kel_fixture_kit_function(int x);

// C data of the declaration fixture, exported by this program.
extern "C" __attribute__((visibility("default"))) int kel_browser_add_impl(int a, int b) {
    return a + b;
}
extern "C" {
__attribute__((visibility("default"))) int kel_browser_global = 5;
__attribute__((visibility("default"))) extern const int kel_browser_readonly;
const int kel_browser_readonly = 7;
}

@interface KelRefHolder : NSObject {
  @public
    id held;
}
@end
@implementation KelRefHolder
@end

using namespace KelGui;

namespace {
std::string titlesOf(NSArray *categories) {
    std::string text;
    for (NSUInteger i = 0; i < [categories count]; i++)
        text += (i ? "|" : "") + str([[categories objectAtIndex:i] stringValue]);
    return text;
}

NSBundle *fixtureKit() {
    return [NSBundle bundleForClass:NSClassFromString(@"KelNeighborFixture")];
}

// The categories a cell for the object offers.
NSArray *categoriesOf(id object) {
    ZNYBCell *cell = ZNYB_GetCellForKelBrowser(object, nil);
    NSMutableArray *categories = [NSMutableArray array];
    [cell populateArrayWithSubcellCategories:categories];
    return categories;
}

std::string testHome() {
    const char *home = getenv("KEL_TEST_HOME");
    return home ? home : "/tmp";
}

// Saves the screen in the test's folder and answers the standard deviation
// of the view's rectangle in it (0 for a plain background).
double shotDeviation(NSView *view, const char *file) {
    [[view window] display];
    [[view window] flushWindow];
    std::string shot = testHome() + "/" + file;
    run("import -window root '" + shot + "' 2>&1");
    NSRect r = [view convertRect:[view visibleRect] toView:nil];
    r.origin = [[view window] convertBaseToScreen:r.origin];
    int height = (int)NSHeight([[NSScreen mainScreen] frame]);
    char crop[96];
    snprintf(crop, sizeof crop, "%dx%d+%d+%d", (int)NSWidth(r), (int)NSHeight(r), (int)NSMinX(r),
             height - (int)NSMaxY(r));
    printf("SHOT: %s (%s)\n", shot.c_str(), crop);
    return atof(run("convert '" + shot + "' -crop " + crop +
                    " -format '%[fx:standard_deviation]' info: 2>/dev/null")
                    .c_str());
}

// Whether a row shows the branch arrow: the arrow's end of the row on the
// screen is not plain; and the row's leaf flag as the column left it.
struct RowLook {
    bool leaf, arrow;
};
RowLook rowLook(ZNKelBrowser *browser, int column, const char *title, const char *file) {
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:column];
    NSBrowserCell *cell = nil;
    NSInteger row = 0;
    for (; row < [matrix numberOfRows]; row++)
        if (str([[matrix cellAtRow:row column:0] stringValue]) == title) {
            cell = [matrix cellAtRow:row column:0];
            break;
        }
    if (!cell)
        return {false, false};
    bool leaf = [cell isLeaf];
    NSRect frame = [matrix cellFrameAtRow:row column:0];
    NSRect end = NSMakeRect(NSMaxX(frame) - 14, NSMinY(frame) + 2, 12, NSHeight(frame) - 4);
    std::string shot = testHome() + "/" + file;
    run("import -window root '" + shot + "' 2>&1");
    double deviation = atof(run("convert '" + shot + "' -crop " + screenGeometry(matrix, end) +
                                " +repage -colorspace gray -format '%[fx:standard_deviation]' "
                                "info: 2>/dev/null")
                                .c_str());
    return {leaf, deviation > 0.05};
}

void makeTree(const std::string &root) {
    std::string commands =
        "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "' && mkdir -p '" + root +
        "/sub' '" + root + "/Fake.app' '" + root + "/secret' && printf hello > '" + root +
        "/file.txt' && printf x > '" + root + "/sub/inner' && printf '#!/bin/sh\\n' > '" + root +
        "/script.sh' && chmod 755 '" + root + "/script.sh' && chmod 644 '" + root +
        "/file.txt' && ln -s file.txt '" + root + "/link-to-file' && ln -s . '" + root +
        "/loop' && ln -s .. '" + root + "/sub/up' && ln -s sub '" + root +
        "/link-to-sub' && ln -s no-such-target '" + root + "/dangling' && chmod 000 '" + root +
        "/secret'";
    check(system(commands.c_str()) == 0, "fixture tree made");
}
} // namespace

@interface KelDataScenario : KelStepScenario {
  @public
    ZNKelBrowser *browser;
}
- (BOOL)neighborsStep:(int)s;
- (BOOL)bundlesStep:(int)s;
- (BOOL)filesStep:(int)s;
- (BOOL)referencesStep:(int)s;
- (BOOL)symbolsStep:(int)s;
- (BOOL)cdataStep:(int)s;
- (BOOL)viewsStep:(int)s;
@end

@implementation KelDataScenario
- (BOOL)neighborsStep:(int)s {
    (void)s;
    [ZNKelBrowser class]; // the browser starts as its principal class is first used
    check(str([NSObject cvarGet:@"neighbors"]) == "ybNeighbors", "the neighbors class variable");
    check(str([NSObject cvarGet:@"__yb__PropertyMethods__"]) ==
              str([NSArray arrayWithObject:@"neighbors"]),
          "the property keys name neighbors");

    NSWindow *window = [[NSWindow alloc] initWithContentRect:NSMakeRect(50, 50, 200, 100)
                                                   styleMask:NSTitledWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:YES];
    NSView *inside = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 20, 20)] autorelease];
    [[window contentView] addSubview:inside];
    NSButton *loose = [[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 20, 20)] autorelease];
    NSDictionary *n = [inside ybNeighbors];
    check([n objectForKey:@"window"] == window, "a view's window from the browser's list");
    check([n objectForKey:@"superview"] == [window contentView], "its superview");
    n = [loose ybNeighbors];
    check([n objectForKey:@"window"] == ZNNilObject, "a view without a window: the nil object");
    check([n objectForKey:@"target"] == ZNNilObject && [n objectForKey:@"cell"] == [loose cell],
          "a control adds its own list to the view's");
    check([[window ybNeighbors] objectForKey:@"content view"] == [window contentView],
          "a window's content view");
    check([[NSApplication ybNeighbors] objectForKey:@"shared application"] == NSApp,
          "the class object's own list");
    check(![[NSApp ybNeighbors] objectForKey:@"shared application"] &&
              [[NSApp ybNeighbors] objectForKey:@"main menu"],
          "instances do not get the class object's neighbours");
    check([[[[NSObject alloc] init] autorelease] ybNeighbors].count == 0,
          "no list anywhere: empty");

    // A fixture bundle's lists: valid entries sent, others skipped unsent.
    Class fixture = NSClassFromString(@"KelNeighborFixture");
    id object = [[[fixture alloc] init] autorelease];
    object_setInstanceVariable(object, "buddy", (void *)@"pal");
    n = [object ybNeighbors];
    check(str([[n allKeys] sortedArrayUsingSelector:@selector(compare:)]) ==
              str([NSArray arrayWithObjects:@"buddy", @"raises", nil]),
          "only object methods without arguments the object answers: " + str([n allKeys]));
    check(str([n objectForKey:@"buddy"]) == "pal", "the fixture bundle's neighbour");
    check([[n objectForKey:@"raises"] isKindOfClass:[NSException class]],
          "a raising neighbour shows the exception");
    id child = [[[NSClassFromString(@"KelNeighborFixtureChild") alloc] init] autorelease];
    check(str([[child ybNeighbors] objectForKey:@"buddy"]) == "other",
          "a subclass list replaces the entry for the subclass");
    check(str([[fixture ybNeighbors] objectForKey:@"kit name"]) == "kit",
          "a metaclass list from the fixture bundle");
    check(ZNYB_NeighborMethods(fixture) == ZNYB_NeighborMethods(fixture), "read once per class");
    id broken = [[[NSClassFromString(@"KelBrokenNeighborFixture") alloc] init] autorelease];
    check([broken ybNeighbors].count == 0, "a list that does not parse contributes nothing");
    check(ZNYB_Neighbors(nil).count == 0, "nil has no neighbours");
    [window release];
    return NO;
}

- (BOOL)bundlesStep:(int)s {
    if (s == 0) {
        browser = [ZNKelBrowser browseFromObject:nil path:@"bundles"];
        return browser != nil;
    }
    if (s == 1) {
        std::string rows = rowsOf(browser, 0);
        check(contains(rows, "BrowserFixtureKit.framework"),
              "the fixture framework listed: " + rows);
        check(!contains(rows, "KelBrowser.framework"), "own frameworks hidden at level 0");
        int count = atoi(rows.c_str());
        check(count > 0 && count == (int)std::count(rows.begin(), rows.end(), '|'),
              "the count label: " + rows.substr(0, rows.find('|')));
        ZNOpt_Expert = 1;
        [browser setPath:@"bundles" fromColumn:0];
        [browser reloadFromColumn:0];
        return YES;
    }
    if (s == 2) {
        std::string rows = rowsOf(browser, 0);
        check(contains(rows, "KelBrowser.framework") && contains(rows, "KelCore.framework"),
              "own frameworks listed at level 1");
        ZNOpt_Expert = 0;
        [browser setPath:@"bundles:BrowserFixtureKit.framework/classes" fromColumn:0];
        return YES;
    }
    std::string rows = rowsOf(browser, 1);
    check(contains(rows, "KelNeighborFixture|KelNeighborFixtureChild"),
          "the bundle's classes: " + rows);
    check(!contains(rows, "NSObject"), "no class of another bundle");
    NSBundle *kit = fixtureKit();
    ZNOpt_Expert = 3;
    std::string three = titlesOf(categoriesOf(kit));
    ZNOpt_Expert = 4;
    std::string four = titlesOf(categoriesOf(kit));
    ZNOpt_Expert = 0;
    check(three.rfind("classes|instantiated classes|file content|", 0) == 0 &&
              !contains(three, "symbols") && contains(three, "references"),
          "a bundle's categories at level 3: " + three);
    check(four.rfind("classes|instantiated classes|file content|symbols|", 0) == 0,
          "symbols at level 4: " + four);
    Class fixture = NSClassFromString(@"KelNeighborFixture");
    check([kit bundleHasClass:fixture] && ![[NSBundle mainBundle] bundleHasClass:fixture] &&
              ![kit bundleHasClass:[NSObject class]] && ![kit bundleHasClass:Nil],
          "bundleHasClass:");
    check([kit bundleHasClass:fixture], "bundleHasClass: answers again from its cache");
    check([[[[fixture alloc] init] autorelease] ybBundle] == kit && [fixture ybBundle] == kit,
          "ybBundle of an instance and of its class");
    return NO;
}

- (BOOL)filesStep:(int)s {
    std::string root = testHome() + "/tree";
    NSString *rootPath = [NSString stringWithUTF8String:root.c_str()];
    if (s == 0) {
        makeTree(root);
        browser = [ZNKelBrowser browseFromObject:rootPath path:@"directory contents:sub"];
        return browser != nil;
    }
    if (s == 1) {
        // As the column shows them, before anything else asks the rows.
        struct {
            const char *title;
            bool leaf;
        } looks[] = {{"dangling", true},
                     {"file.txt", true},
                     {"loop", true},
                     {"link-to-sub", false},
                     {"sub", false}};
        for (auto &row : looks) {
            RowLook look = rowLook(browser, 0, row.title, "files-rows.png");
            check(look.leaf == row.leaf && look.arrow == !row.leaf,
                  std::string(row.title) + (row.leaf ? ": a leaf, no arrow" : ": an arrow"));
        }
        check(rowsOf(browser, 0) == "9 items|Fake.app|dangling|file.txt|link-to-file|link-to-sub|"
                                    "loop|script.sh|secret|sub",
              "the directory: " + rowsOf(browser, 0));
        check(rowsOf(browser, 1) == "2 items|inner|up", "the subdirectory: " + rowsOf(browser, 1));
        ZNYBCFile *file = cellTitled(browser, 0, "file.txt");
        ZNYBCFile *fileLink = cellTitled(browser, 0, "link-to-file");
        ZNYBCFile *dirLink = cellTitled(browser, 0, "link-to-sub");
        ZNYBCFile *loop = cellTitled(browser, 0, "loop");
        ZNYBCFile *up = cellTitled(browser, 1, "up");
        ZNYBCFile *sub = cellTitled(browser, 0, "sub");
        struct {
            ZNYBCFile *cell;
            const char *name;
            bool link, enterable;
        } table[] = {{file, "file", false, false},
                     {fileLink, "link to a file", true, false},
                     {dirLink, "link to a folder", true, true},
                     {loop, "link to itself", true, false},
                     {up, "link to its parent", true, false},
                     {sub, "folder", false, true}};
        for (auto &row : table)
            check(row.cell && [row.cell isLink] == row.link &&
                      [row.cell isEnterable] == row.enterable &&
                      [row.cell isLeaf] == !row.enterable &&
                      [row.cell canBeRootCell] == row.enterable,
                  std::string(row.name) + ": link, entered, leaf, root");
        check(str([file dragData]) == root + "/file.txt", "a file drags its path");

        ZNYBFileInspector *inspector = [[[ZNYBFileInspector alloc] init] autorelease];
        [inspector setInfo:file];
        [inspector revert:nil];
        check(str([[inspector fieldNamed:@"path"] stringValue]) == root + "/file.txt",
              "path field");
        check(str([[inspector fieldNamed:@"type"] stringValue]) == "Regular", "type field");
        check(str([[inspector fieldNamed:@"size"] stringValue]) == "5 bytes", "size field");
        check(str([[inspector fieldNamed:@"permissions"] stringValue]) == "0644",
              "permissions field");
        check(contains(str([[inspector fieldNamed:@"owner"] stringValue]), "/"), "owner field");
        check([[[inspector fieldNamed:@"modified"] stringValue] length] > 0, "date field");
        [inspector setInfo:loop];
        [inspector revert:nil];
        check(str([[inspector fieldNamed:@"type"] stringValue]) == "SymbolicLink",
              "a link's own attributes");
        struct {
            const char *name;
            bool refused;
        } opens[] = {{"script.sh", true},
                     {"Fake.app", true},
                     {"missing", true},
                     {"file.txt", false},
                     {"sub", false}};
        for (auto &row : opens)
            check((ZNYB_RefusalToOpen([rootPath
                       stringByAppendingPathComponent:[NSString stringWithUTF8String:row.name]]) !=
                   nil) == row.refused,
                  std::string("Open ") + (row.refused ? "refuses " : "allows ") + row.name);
        for (const char *name : {"script.sh", "Fake.app"}) {
            ZNYBCFile *cell = cellTitled(browser, 0, name);
            [inspector setInfo:cell];
            [inspector openFile:nil]; // the refusal is the logged alert
        }
        unlink((root + "/file.txt").c_str());
        check(![file isCellValid], "a deleted file is invalid");
        [file loadCellAtRow:1 inColumn:0];
        check(![file isEnabled], "and shown disabled");
        [browser setPath:@"directory contents:secret/directory contents" fromColumn:0];
        return YES;
    }
    if (s == 2) {
        std::string secret = rowsOf(browser, 1);
        if (geteuid() != 0)
            check(secret.rfind("Cannot read", 0) == 0, "an unreadable folder says so: " + secret);
        check(true, "an unreadable folder lists without a crash");
        system(("chmod 755 '" + root + "/secret'").c_str());
        // The column made again: its rows are new cells.
        [browser setPath:@"directory contents" fromColumn:0];
        return YES;
    }
    for (const char *title : {"dangling", "loop", "script.sh"}) {
        RowLook look = rowLook(browser, 0, title, "files-rows-again.png");
        check(look.leaf && !look.arrow, std::string(title) + " again: a leaf, no arrow");
    }
    RowLook look = rowLook(browser, 0, "sub", "files-rows-again.png");
    check(!look.leaf && look.arrow, "sub again: an arrow");
    return NO;
}

- (BOOL)referencesStep:(int)s {
    static id target;
    static KelRefHolder *first, *second;
    if (s == 0) {
        target = [[NSMutableString alloc] initWithString:@"held twice"];
        first = [[KelRefHolder alloc] init];
        second = [[KelRefHolder alloc] init];
        first->held = target;
        second->held = target;
        ZNId_RegisterRaw(first, nullptr);
        ZNId_RegisterRaw(second, nullptr);
        browser = [ZNKelBrowser browseFromObject:target path:@"references"];
        return browser != nil;
    }
    std::string rows = rowsOf(browser, 0);
    std::string one = str(ZNId_ToString(first)), two = str(ZNId_ToString(second));
    // The browser holds its root object too.
    check(rows.rfind("3 direct references|", 0) == 0, "the count label: " + rows);
    check(contains(rows, one) && contains(rows, two) && contains(rows, str(ZNId_ToString(browser))),
          "both holders and the browser: " + rows);
    NSMutableArray *none = [NSMutableArray array];
    ZNYBCCReferences *references = [[[ZNYBCCReferences alloc] init] autorelease];
    id alone = [[[NSObject alloc] init] autorelease];
    [references populateArray:none withSubcellsForCell:ZNYB_GetCellForKelBrowser(alone, nil)];
    check(str([[none objectAtIndex:0] stringValue]) == "0 direct references" && [none count] == 1,
          "an object nobody holds: only the label");
    check(str([references stringValue]) == "references" &&
              str([references title]) == "direct references",
          "titles");
    // References come before the property keys, for instances and classes alike.
    for (id object : {(id)first, (id)[KelRefHolder class]}) {
        std::string titles = titlesOf(categoriesOf(object));
        const std::string tail = "|protocols|references|neighbors";
        check(titles.size() > tail.size() &&
                  titles.compare(titles.size() - tail.size(), tail.size(), tail) == 0,
              "the last categories of " + str(object) + ": " + titles);
    }
    return NO;
}

- (BOOL)symbolsStep:(int)s {
    if (s == 0) {
        ZNOpt_Expert = 4;
        browser = [ZNKelBrowser browseFromObject:nil
                                            path:@"bundles:BrowserFixtureKit.framework/symbols"];
        return browser != nil;
    }
    ZNOpt_Expert = 0;
    std::string rows = rowsOf(browser, 1);
    check(contains(rows.substr(0, rows.find('|')), " BrowserFixtureKit.framework 0x"),
          "the image label: " + rows.substr(0, rows.find('|')));
    [[browser window] makeKeyAndOrderFront:nil];
    RowLook look = rowLook(browser, 1, "kel_fixture_kit_function", "symbols-rows.png");
    check(look.leaf && !look.arrow, "a symbol is a leaf, drawn without an arrow");
    ZNYBCSymbol *symbol = cellTitled(browser, 1, "kel_fixture_kit_function");
    Dl_info info;
    bool found = dladdr((void *)&kel_fixture_kit_function, &info) != 0;
    check(symbol && found && [symbol address] == (uintptr_t)&kel_fixture_kit_function,
          "the function's address agrees with the dynamic linker");
    check(symbol && [symbol length] > 0 &&
              contains(str([symbol descriptionForInspector]), "kel_fixture_kit_function\n0x"),
          "its range and description");
    unsigned long low = 0, high = 0;
    sscanf(rows.c_str(), "%*d %*s 0x%lx-0x%lx", &low, &high);
    check(found && low == (unsigned long)info.dli_fbase &&
              low < (unsigned long)&kel_fixture_kit_function &&
              (unsigned long)&kel_fixture_kit_function < high,
          "the image's range holds it");
    check(!cellTitled(browser, 1, "NSApplicationMain"), "only the bundle's own image");
    [[browser window] makeKeyAndOrderFront:nil];
    double deviation = shotDeviation([[browser _browserView] matrixInColumn:1], "symbols.png");
    check(deviation > 0.01,
          "the symbols column is drawn (deviation " + std::to_string(deviation) + ")");
    return NO;
}

- (BOOL)cdataStep:(int)s {
    if (s == 0) {
        check([ZNInterp getDefaultInterpForLanguageName:@"Tcl"] != nil, "Tcl loaded for values");
        // Values in Tcl's syntax, as a user's favourite language gives them
        // (with none the browser asks for an interpreter in a modal panel).
        [ZNInterp setFavoriteLanguageName:@"Tcl"];
        ZNDStrHolder err;
        check(ZNCFun_LoadFile(KEL_BROWSER_CFUN, &err) == 0,
              std::string("fixture loaded ") + err.c_str());
        browser = [ZNKelBrowser browseFromObject:nil path:@"globals"];
        return browser != nil;
    }
    std::string globals = rowsOf(browser, 0);
    check(contains(globals, "|kel_browser_global|") && contains(globals, "|kel_browser_missing|"),
          "globals: " + globals);
    check(!contains(globals, "_cf_"), "no option variables among the globals");
    ZNYBCCDatum *category = [[[ZNYBCCDatum alloc] init] autorelease];
    ZNYBCell *root = [browser rootCell];
    NSMutableArray *rows = [NSMutableArray array];
    struct {
        int type;
        const char *title, *row;
    } kinds[] = {{0, "functions", "kel_browser_add"},
                 {2, "constants", "KelBrowserSeven"},
                 {3, "types", "kel browser count"}};
    for (auto &kind : kinds) {
        [rows removeAllObjects];
        [category setDatumType:kind.type];
        [category populateArray:rows withSubcellsForCell:root];
        std::string text;
        for (NSUInteger i = 0; i < [rows count]; i++)
            text += "|" + str([[rows objectAtIndex:i] stringValue]);
        check(str([category stringValue]) == kind.title &&
                  contains(text, std::string("|") + kind.row),
              std::string(kind.title) + " lists " + kind.row);
        if (kind.type == 3)
            check(contains(text, " Tcl types|"),
                  "a section of Tcl's C types: " + text.substr(0, 80));
    }
    ZNYBDatumInspector *inspector = [[[ZNYBDatumInspector alloc] init] autorelease];
    auto show = [&](int type, const char *name) {
        ZNYBCDatum *datum = [[[ZNYBCDatum alloc] init] autorelease];
        [datum setDatumType:type];
        [datum setStringValue:[NSString stringWithUTF8String:name]];
        [inspector setInfo:datum];
        [inspector revert:nil];
        return datum;
    };
    auto value = [&] { return str([[inspector valueText] string]); };
    auto edit = [&](const char *text) {
        [[inspector valueText] setString:[NSString stringWithUTF8String:text]];
        [inspector ok:nil];
    };
    show(1, "kel_browser_global");
    check(value() == "5" && [[inspector valueText] isEditable],
          "a global shows its value, editable");
    check(contains(str([[inspector descriptionText] string]), "kel_browser_global"),
          "its declaration: " + str([[inspector descriptionText] string]));
    edit("42");
    check(kel_browser_global == 42 && value() == "42", "writing 42 changes the global");
    edit("not a number");
    check(kel_browser_global == 42, "a value that does not convert leaves memory unchanged");
    show(1, "kel_browser_readonly");
    edit("9");
    check(kel_browser_readonly == 7 && value() == "7", "read-only data is never written");
    show(2, "KelBrowserSeven");
    check(value() == "7" && ![[inspector valueText] isEditable], "a constant is read-only");
    edit("8");
    check(value() == "7", "and ok writes nothing");
    show(0, "kel_browser_add");
    char address[32];
    snprintf(address, sizeof address, "address=%p", (void *)&kel_browser_add_impl);
    check(value() == address && ![[inspector valueText] isEditable],
          "a function shows its address: " + value());
    ZNYBCDatum *missing = show(1, "kel_browser_missing");
    check(value() == "?", "an unresolved global shows ?");
    check(str([missing descriptionForInspector]).rfind("ERROR: ", 0) == 0,
          "and an error as its declaration: " + str([missing descriptionForInspector]));
    edit("1");
    ZNOpt_Expert = 1;
    show(1, "kel_browser_global");
    check(contains(str([[inspector descriptionText] string]), "$kel_browser_global i"),
          "the declaration-file line at level 1");
    show(3, "kel browser count");
    check(contains(str([[inspector descriptionText] string]), "%kel~browser~count i"),
          "a typedef's line: " + str([[inspector descriptionText] string]));
    ZNOpt_Expert = 0;
    // A type shows its encoding: a typedef's, and a language type's own, whose
    // declaration unparses a union without a tag inside its structure.
    for (const char *name : {"NSRect", "BOOL"}) {
        show(3, name);
        const char *encoding = ZNTypedef_Lookup(name);
        check(encoding && value() == encoding && ![[inspector valueText] isEditable],
              std::string(name) + " shows its encoding: " + value());
    }
    ZNYBCDatum *tclObj = [[[ZNYBCDatum alloc] init] autorelease];
    [tclObj setDatumType:3];
    [tclObj setStringValue:@"TclObj"];
    [tclObj setDatumValue:"{?=i*i^{?}(ld^v{?=^v^v})^v}"];
    [inspector setInfo:tclObj];
    [inspector revert:nil];
    std::string declaration = str([[inspector descriptionText] string]);
    bool unparsed = value() == "{?=i*i^{?}(ld^v{?=^v^v})^v}" && !contains(declaration, "ERROR") &&
                    contains(declaration, "union {");
    // The declaration is printed only on failure: this test's output is matched
    // by an expression whose cost grows with it.
    check(unparsed, "Tcl's object type unparses" +
                        (unparsed ? std::string() : ": " + value() + " / " + declaration));
    return NO;
}

- (BOOL)viewsStep:(int)s {
    static NSWindow *window;
    if (s == 0) {
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(300, 300, 240, 160)
                                             styleMask:NSTitledWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        [window setTitle:@"views fixture"];
        for (int i = 0; i < 2; i++) {
            NSButton *button =
                [[[NSButton alloc] initWithFrame:NSMakeRect(20, 20 + 50 * i, 100, 30)] autorelease];
            [button setTitle:[NSString stringWithFormat:@"button %d", i]];
            [[window contentView] addSubview:button];
        }
        [window orderFront:nil];
        browser = [ZNKelBrowser browseFromObject:[window contentView] path:@"views"];
        return browser != nil;
    }
    NSView *content = [window contentView];
    NSArray *subs = [content subviews];
    std::string expected = "super (" + str(ZNId_ToString([content superview])) + ")|sub 0 (" +
                           str(ZNId_ToString([subs objectAtIndex:0])) + ")|sub 1 (" +
                           str(ZNId_ToString([subs objectAtIndex:1])) + ")";
    check(rowsOf(browser, 0) == expected, "the content view's views: " + rowsOf(browser, 0));
    check(str([[categoriesOf(content) objectAtIndex:0] stringValue]) == "views",
          "a view offers views first");
    NSView *loose = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 10, 10)] autorelease];
    NSMutableArray *rows = [NSMutableArray array];
    [[[[ZNYBCCViewSubviews alloc] init] autorelease]
              populateArray:rows
        withSubcellsForCell:ZNYB_GetCellForKelBrowser(loose, nil)];
    check([rows count] == 1 && str([[rows objectAtIndex:0] stringValue]) == "super (nil)",
          "a view without superview or subviews: super (nil) alone");
    NSRect frame = [window frame];
    [[subs objectAtIndex:0] showMe];
    [loose showMe]; // not in a window: nothing to show
    check(NSEqualRects(frame, [window frame]) && [window isVisible],
          "showMe leaves the window as it was");
    return NO;
}
@end

int main(int argc, const char **argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    start("neighbors");
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    check(kel_fixture_kit_function(1) == 2, "the fixture framework is linked");
    KelDataScenario *scenario = [[KelDataScenario alloc] init];
    [scenario next:0.2];
    [NSApp run];
    [pool release];
    return 0;
}
