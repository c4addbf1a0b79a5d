// Scenarios of the text inspectors (Description, Documentation, Unparse,
// Header) and their find field, in the inspector window of a real browser.
// One scenario per process, chosen by KEL_GUI_MODE; it prints "ok:" or
// "FAILED:" lines and ends by exit.  Tcl is the favourite language.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelBrowser/ZNYBSymbols.h>
#include <KelBrowser/ZNYBTextInspectors.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNOptions.h>
#include <KelTcl/ZNKelTclInterp.h>

#import "fixturetext/Headers/KelDocFixture.h"

#include "BrowserScenario.h"

#include <objc/runtime.h>
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Objects that misbehave inside -description.
@interface KelRaisingDescription : NSObject
@end
@implementation KelRaisingDescription
- (NSString *)description {
    [NSException raise:NSInvalidArgumentException format:@"kel description refused"];
    return nil;
}
@end

@interface KelHugeDescription : NSObject
@end
@implementation KelHugeDescription
- (NSString *)description {
    return [@"" stringByPaddingToLength:3 * ZNYBInfoText_MaxLength
                             withString:@"0123456789"
                        startingAtIndex:0];
}
@end

@interface KelNilDescription : NSObject
@end
@implementation KelNilDescription
- (NSString *)description {
    return nil;
}
@end

@interface KelNoHeaderFixture : NSObject
@end
@implementation KelNoHeaderFixture
@end

using namespace KelGui;

namespace {
ZNKelBrowser *lastBrowser = nil;

// The grey level's deviation and mean over the view's area of a new shot,
// which is kept for people to look at.
std::string shootArea(NSView *view, const std::string &name) {
    const char *home = getenv("KEL_TEST_HOME");
    if (!home || !view)
        return "";
    [[view window] display];
    [[view window] flushWindow];
    std::string shot = std::string(home) + "/" + name + ".png";
    run("import -window root " + shot + " 2>&1");
    printf("SHOT: %s\n", shot.c_str());
    return run("convert " + shot + " -crop " + screenGeometry(view, [view bounds]) +
               " +repage -colorspace gray -format '%[fx:standard_deviation] %[fx:mean]' info:-");
}

std::string evalTcl(const char *script) {
    Tcl_Interp *interp = [[ZNKelTclInterp getDefaultInterp] tclInterp];
    int code = Tcl_Eval(interp, script);
    std::string result = Tcl_GetStringResult(interp);
    return code == TCL_OK ? result : "ERROR: " + result;
}

// Opens the browser's inspector window on its selection and picks the
// inspector by its popup title; nil when the cell does not offer it.
ZNYBInfoTextInspector *inspect(ZNKelBrowser *browser, NSString *name) {
    [browser showInspector:nil];
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    NSPopUpButton *popup = [driver popupButton];
    if ([popup indexOfItemWithTitle:name] < 0)
        return nil;
    [popup selectItemWithTitle:name];
    [driver doChangeInspector:popup];
    id inspector = [driver inspector];
    return [inspector isKindOfClass:[ZNYBInfoTextInspector class]] ? inspector : nil;
}

ZNYBInfoTextInspector *inspectObject(id object, NSString *name) {
    lastBrowser = [ZNKelBrowser browseFromObject:object path:nil];
    return inspect(lastBrowser, name);
}

std::string textOf(ZNYBInfoTextInspector *inspector) { return str([[inspector textView] string]); }

std::string popupTitles(NSPopUpButton *popup) {
    std::string titles;
    for (NSInteger i = 0; i < [popup numberOfItems]; i++)
        titles += (i ? "|" : "") + str([popup itemTitleAtIndex:i]);
    return titles;
}

// Chooses a popup title as the user does: the item, then its action.
void choose(ZNYBDocumentationInspector *inspector, NSString *title) {
    NSPopUpButton *popup = [inspector classPopup];
    [popup selectItemWithTitle:title];
    [inspector switchClass:popup];
}

void closeAll() {
    NSArray *windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; i++)
        [[windows objectAtIndex:i] orderOut:nil];
}

NSPasteboard *findBoard() { return [NSPasteboard pasteboardWithName:NSFindPboard]; }
} // namespace

@interface KelTextScenario : KelStepScenario {
  @public
    ZNYBInfoTextInspector *inspector;
}
@end

@implementation KelTextScenario

// "Description" of well-behaved and misbehaving objects.
- (BOOL)descriptionStep:(int)s {
    (void)s;
    evalTcl("namespace import ::keltcl::*; "
            "class KelTclRecursing NSObject {} { - (id)description { $self description } }");
    NSMutableArray *holdsItself = [NSMutableArray arrayWithObject:@"a"];
    [holdsItself addObject:[NSArray arrayWithObject:holdsItself]];
    NSMutableArray *deep = [NSMutableArray array];
    for (int i = 0; i <= ZNOpt_MaxRecursion + 1; i++)
        deep = [NSMutableArray arrayWithObject:deep];
    NSArray *shared = [NSArray arrayWithObject:@"s"];
    std::vector<id> many(2000001, @"m");
    NSArray *large = [NSArray arrayWithObjects:many.data() count:many.size()];
    struct Case {
        id object;
        const char *what;
        std::string expected; // the whole text, or its start when it ends in '*'
    } cases[] = {
        {@"hello text", "a string", "hello text"},
        {[[[KelRaisingDescription alloc] init] autorelease],
         "a raising description",
         "NSInvalidArgumentException: kel description refused"},
        {[[[KelNilDescription alloc] init] autorelease], "a nil description", "nil"},
        {holdsItself, "an array holding itself", "Not described: the container holds itself."},
        {deep, "arrays nested too deep",
         "Not described: containers nested more than " + std::to_string(ZNOpt_MaxRecursion) +
             " deep."},
        {[NSArray arrayWithObjects:shared, shared, nil], "an array holding one array twice", "*"},
    };
    for (Case &c : cases) {
        ZNYBInfoTextInspector *shown = inspectObject(c.object, @"Description");
        check([shown isKindOfClass:[ZNYBObjectDescriptionInspector class]],
              std::string(c.what) + ": Description is offered");
        std::string text = textOf(shown);
        if (c.expected == "*")
            check(!contains(text, "Not described") && !text.empty(),
                  std::string(c.what) + ": described: " + text.substr(0, 80));
        else
            check(text == c.expected, std::string(c.what) + ": " + text.substr(0, 200));
        closeAll();
    }
    std::string recursing =
        textOf(inspectObject([[objc_lookUpClass("KelTclRecursing") alloc] init], @"Description"));
    check(contains(recursing, "stack") || contains(recursing, "nested"),
          "the recursing Tcl description shows the script error: " + recursing.substr(0, 200));
    // Asked directly: a browser on it would first fill a column of its rows.
    check(str(ZNYB_DescribeSafely(large, nil)) == "Not described: more than 2000000 elements.",
          "an array too large to look through: " + str(ZNYB_DescribeSafely(large, nil)));
    // A symbol row describes itself for the inspector.
    ZNYBCSymbol *symbol = [[[ZNYBCSymbol alloc] init] autorelease];
    [symbol setStringValue:@"kel_symbol"];
    [symbol setAddressRange:0x1000 length:0x20];
    ZNYBInspectDriver *driver = [lastBrowser _inspectDriver];
    [driver loadInspectorForCell:symbol forCategory:nil force:YES];
    check([[driver inspector] isKindOfClass:[ZNYBObjectDescriptionInspector class]] &&
              textOf((ZNYBInfoTextInspector *)[driver inspector]) == "kel_symbol\n0x1000-0x1020",
          "a symbol row: " + textOf((ZNYBInfoTextInspector *)[driver inspector]));
    closeAll();
    // The inspector window's own description field asks the same way.
    [[ZNPreferences sharedPreferences] setObject:@"1" forKey:@"BrowserInspectorShowsDescription"];
    ZNKelBrowser *shown = [ZNKelBrowser browseFromObject:holdsItself path:nil];
    [shown showInspector:nil];
    NSTextView *field = nil;
    object_getInstanceVariable([shown _inspectDriver], "_descriptionText", (void **)&field);
    check(str([field string]) == "Not described: the container holds itself.",
          "the inspector window's description of it: " + str([field string]));
    [[ZNPreferences sharedPreferences] setObject:@"0" forKey:@"BrowserInspectorShowsDescription"];
    closeAll();
    std::string huge = textOf(inspectObject([[KelHugeDescription alloc] init], @"Description"));
    check(huge.size() < ZNYBInfoText_MaxLength + 100 && huge.rfind("0123456789", 0) == 0 &&
              contains(huge, "\n[" + std::to_string(2 * ZNYBInfoText_MaxLength) +
                                 " more characters not shown]"),
          "a huge description is cut: " + huge.substr(huge.size() > 60 ? huge.size() - 60 : 0));
    closeAll();
    return NO;
}

// "Documentation": the popup from the root class down, each class's page,
// the protocol's page, and "No documentation".
- (BOOL)documentationStep:(int)s {
    (void)s;
    KelDocFixture *fixture = [[KelDocFixture alloc] init];
    struct Case {
        id object;
        const char *what;
        std::string titles;
    } cases[] = {
        {fixture, "an instance", "NSObject|KelDocFixtureBase|KelDocFixture"},
        {[KelDocFixture class], "a class", "NSObject|KelDocFixtureBase|KelDocFixture"},
        {object_getClass([KelDocFixture class]), "a metaclass",
         "NSObject|KelDocFixtureBase|KelDocFixture"},
        {(id)KelDocFixture_Protocol(), "a protocol", "Object|Protocol|KelDocProto (Protocol)"},
    };
    for (Case &c : cases) {
        ZNYBDocumentationInspector *doc =
            (ZNYBDocumentationInspector *)inspectObject(c.object, @"Documentation");
        check([doc isKindOfClass:[ZNYBDocumentationInspector class]],
              std::string(c.what) + ": Documentation is offered");
        NSPopUpButton *popup = [doc classPopup];
        check(popupTitles(popup) == c.titles &&
                  [popup indexOfSelectedItem] == [popup numberOfItems] - 1,
              std::string(c.what) + ": popup " + popupTitles(popup) + ", the last chosen");
        std::string text = textOf(doc);
        if (ZNYB_IsProtocolObject(c.object)) {
            check(contains(text, "KelDocProto protocol page."), "the protocol's page: " + text);
            choose(doc, @"Protocol");
            check(textOf(doc) == "No documentation", "the class Protocol has none");
        } else {
            check(contains(text, "KelDocFixture reference: answers kelDocAnswer"),
                  std::string(c.what) + ": the class's RTFD page: " + text);
            choose(doc, @"KelDocFixtureBase");
            check(contains(textOf(doc), "KelDocFixtureBase cluster page."),
                  "a superclass's class-cluster page: " + textOf(doc));
            choose(doc, @"NSObject");
            check(textOf(doc) == "No documentation", "the root class: " + textOf(doc));
        }
        closeAll();
    }
    ZNYBInfoTextInspector *none = inspectObject(@"text", @"Documentation");
    check(textOf(none) == "No documentation", "NSString has no page: " + textOf(none));
    closeAll();
    return NO;
}

// "Unparse": the declaration of the chosen class, script bodies only with
// the decompile switch on; a protocol's declaration.
- (BOOL)unparseStep:(int)s {
    (void)s;
    std::string made = evalTcl("namespace import ::keltcl::*; "
                               "class KelTclUnparsed NSObject {} "
                               "{ - (int)kelTwice:(int)n { expr {$n * 2} } }; "
                               "[KelTclUnparsed new] kelTwice: 4");
    check(made == "8", "a Tcl class: " + made);
    ZNYBObjectUnparseInspector *unparse = (ZNYBObjectUnparseInspector *)inspectObject(
        [[objc_lookUpClass("KelTclUnparsed") alloc] init], @"Unparse");
    check([unparse isKindOfClass:[ZNYBObjectUnparseInspector class]], "Unparse is offered");
    std::string text = textOf(unparse);
    check(contains(text, "@interface KelTclUnparsed : NSObject") &&
              contains(text, "kelTwice:(int)") && !contains(text, "$n * 2"),
          "the class's declaration without bodies: " + text);
    [[unparse decompileSwitch] setState:NSOnState];
    [unparse switchDecompile:[unparse decompileSwitch]];
    check(contains(textOf(unparse), "$n * 2"), "with decompile on, the body: " + textOf(unparse));
    choose(unparse, @"NSObject");
    check(contains(textOf(unparse), "@interface NSObject"),
          "a superclass chosen: " + textOf(unparse).substr(0, 80));
    closeAll();
    unparse = (ZNYBObjectUnparseInspector *)inspectObject((id)KelDocFixture_Protocol(), @"Unparse");
    check(contains(textOf(unparse), "@protocol KelDocProto") &&
              contains(textOf(unparse), "KelDocFixture") &&
              contains(textOf(unparse), "kelDocAnswer"),
          "a protocol: " + textOf(unparse));
    closeAll();
    return NO;
}

// "Header": bundle Headers and PrivateHeaders, the platform's folders, and
// names that find nothing.
- (BOOL)headerStep:(int)s {
    if (s == 0) {
        Class slashed = objc_allocateClassPair([NSObject class], "KelDoc/../KelDocFixture", 0);
        objc_registerClassPair(slashed);
        Class latin = objc_allocateClassPair([NSObject class], "KelDocLatin", 0);
        objc_registerClassPair(latin);
        Class huge = objc_allocateClassPair([NSObject class], "KelDocHuge", 0);
        objc_registerClassPair(huge);
        struct Case {
            id object;
            NSString *choice; // popup title to choose, nil: the object's own class
            const char *expected;
        } cases[] = {
            {[[KelDocFixture alloc] init], nil, "@interface KelDocFixture : KelDocFixtureBase"},
            {[KelDocFixture class], @"KelDocFixtureBase", "the private base of the documented"},
            {(id)KelDocFixture_Protocol(), nil, "@protocol KelDocProto"},
            {@"a string", @"NSString", "@interface NSString"},
            {[NSView class], nil, "@interface NSView"},
            {[KelNoHeaderFixture class], nil, "=Cannot find header KelNoHeaderFixture.h"},
            {[slashed class], nil, "=Cannot find header KelDoc/../KelDocFixture.h"},
            {[latin class], nil, "Latin-1: caf\u00e9."},
            {[huge class], nil, "// \u00e9\u00e9\u00e9"},
        };
        for (auto &c : cases) {
            ZNYBDocumentationInspector *header =
                (ZNYBDocumentationInspector *)inspectObject(c.object, @"Header");
            check([header isKindOfClass:[ZNYBHeaderInspector class]], "Header is offered");
            if (c.choice)
                choose(header, c.choice);
            std::string title = str([[header classPopup] titleOfSelectedItem]);
            std::string text = textOf(header);
            if (c.expected[0] == '=')
                check(text == c.expected + 1, title + ": " + text);
            else
                check(contains(text, c.expected), title + ": " + text.substr(0, 120));
            if (c.object == (id)huge)
                check(text.size() < 2 * ZNYBInfoText_MaxLength + 100 &&
                          contains(text, " more characters not shown]"),
                      "a huge header is read in part and cut: " +
                          text.substr(text.size() > 60 ? text.size() - 60 : 0));
            closeAll();
        }
        NSString *path = [ZNYBHeaderInspector pathForHeaderNamed:@"NSString" forClass:Nil];
        NSArray *folders = [ZNYBHeaderInspector platformHeaderFolders];
        check([path hasSuffix:@"/Foundation/NSString.h"] && [folders count] &&
                  [[folders objectAtIndex:0] isAbsolutePath],
              "NSString.h in the platform's Foundation folder: " + str(path));
        // The screenshot: NSString's header drawn in the inspector window.
        inspector = inspectObject([NSString class], @"Header");
        [[[lastBrowser _inspectDriver] window] makeKeyAndOrderFront:nil];
        return YES;
    }
    NSView *area = [[inspector textView] enclosingScrollView];
    std::string stats = shootArea(area, "header-inspector");
    double deviation = 0, mean = 0;
    if (sscanf(stats.c_str(), "%lf %lf", &deviation, &mean) == 2)
        check(deviation > 0.02 && mean > 0.5,
              "the header's text is drawn on the light background (" + stats + ")");
    else
        check(getenv("KEL_TEST_HOME") == nullptr, "a screenshot: " + stats);
    return NO;
}

// The find field: forward, backward, wrapping, ignoring case; the find
// pasteboard both ways; the text view's commands.
- (BOOL)findStep:(int)s {
    (void)s;
    [findBoard() declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
    [findBoard() setString:@"from elsewhere" forType:NSStringPboardType];
    ZNYBInfoTextInspector *info = inspectObject(@"alpha beta Alpha gamma alpha", @"Description");
    check(str([[info findField] stringValue]) == "from elsewhere",
          "a new inspector takes the find pasteboard's string: " +
              str([[info findField] stringValue]));
    ZNTextView *view = (ZNTextView *)[info textView];
    [[info findField] setStringValue:@"ALPHA"];
    struct Case {
        BOOL forward;
        NSUInteger from;
        NSUInteger found; // NSNotFound: no hit
    } cases[] = {
        {YES, 0, 0}, {YES, 0, 11}, {YES, 0, 23}, {YES, 0, 0}, // wraps to the first
        {NO, 0, 23},                                          // backward from the start: the last
        {NO, 0, 11},
    };
    [view setSelectedRange:NSMakeRange(0, 0)];
    for (Case &c : cases) {
        BOOL hit = [info find:c.forward];
        NSRange got = [view selectedRange];
        check(hit && got.location == c.found && got.length == 5,
              std::string(c.forward ? "forward" : "backward") + " to " +
                  std::to_string(got.location));
    }
    check([[view window] firstResponder] == view, "the text view holds the focus after a hit");
    check(str([findBoard() stringForType:NSStringPboardType]) == "ALPHA",
          "the find string is on the find pasteboard");
    [[info findField] setStringValue:@"omega"];
    NSRange before = [view selectedRange];
    check(![info find:YES] && NSEqualRanges([view selectedRange], before),
          "no hit: NO, the selection stays");
    // Commands of the text view and of the inspector window go to the inspector.
    [[info findField] setStringValue:@"gamma"];
    [view setSelectedRange:NSMakeRange(0, 0)];
    [view findNext:nil];
    check(NSEqualRanges([view selectedRange], NSMakeRange(17, 5)), "the view's findNext:");
    [[info findField] setStringValue:@"alpha"];
    [[lastBrowser _inspectDriver] findPrevious:nil];
    check(NSEqualRanges([view selectedRange], NSMakeRange(11, 5)),
          "the inspector window's findPrevious:");
    [view setSelectedRange:NSMakeRange(6, 4)];
    [view enterSelection:nil];
    check(str([[info findField] stringValue]) == "beta" &&
              str([findBoard() stringForType:NSStringPboardType]) == "beta",
          "enterSelection: makes the selection the find string, also for others");
    [view setSelectedRange:NSMakeRange(3, 0)];
    [view enterSelection:nil];
    check(str([[info findField] stringValue]) == "beta", "nothing selected: unchanged");
    [info setText:@""];
    check(![info find:YES], "an empty text finds nothing");
    closeAll();
    return NO;
}

@end

int main(int argc, const char **argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    start("description");
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    [ZNInterp setFavoriteLanguageName:@"Tcl"];
    if (![ZNKelTclInterp getDefaultInterp])
        check(false, "a Tcl interpreter");
    KelTextScenario *scenario = [[KelTextScenario alloc] init];
    [scenario next:0.2];
    [NSApp run];
    [pool release];
    return 0;
}
