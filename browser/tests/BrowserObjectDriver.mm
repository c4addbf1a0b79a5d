// Scenarios of the categories and inspectors that look inside objects:
// variables, the Attributes and IVar inspectors, methods, selectors,
// protocols and implementors, the method inspector with a Tcl method, and
// container contents.  One scenario per process, chosen by KEL_GUI_MODE;
// it prints "ok:" or "FAILED:" lines and ends by exit.  Values are edited
// in the syntax of Tcl, the favourite language of these runs.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelBrowser/ZNYBObjectCells.h>
#include <KelBrowser/ZNYBVarInspectors.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNVars.h>
#include <KelTcl/ZNKelTclInterp.h>

#include <objc/runtime.h>
#include <tcl.h>

#include "BrowserScenario.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct KelVarPoint {
    int x;
    double y;
};

@interface KelVarBase : NSObject {
  @public
    int baseInt;
}
@end
@implementation KelVarBase
@end

@interface KelVarFixture : KelVarBase {
  @public
    char c;
    unsigned char uc;
    short s;
    int i;
    unsigned bits : 3;
    unsigned more : 5;
    long l;
    long long q;
    float f;
    double d;
    struct KelVarPoint pt;
    id obj;
    Class cls;
}
@end
@implementation KelVarFixture
- (void)dealloc {
    [obj release];
    [super dealloc];
}
@end

@protocol KelFixtureProto
- (int)kelFixtureOnlyHere;
@end

@interface KelMethFixture : NSObject <KelFixtureProto, NSCopying>
+ (int)kelFixtureClassOnly;
@end
@implementation KelMethFixture
- (int)kelFixtureOnlyHere {
    return 1;
}
- (id)copyWithZone:(NSZone *)zone {
    (void)zone;
    return [self retain];
}
+ (int)kelFixtureClassOnly {
    return 2;
}
@end
@interface KelMethFixture (Extra)
- (int)kelFixtureFromCategory;
@end
@implementation KelMethFixture (Extra)
- (int)kelFixtureFromCategory {
    return 3;
}
@end
@interface KelMethFixtureSub : KelMethFixture
- (int)kelFixtureSubOwn;
@end
@implementation KelMethFixtureSub
- (int)kelFixtureSubOwn {
    return 4;
}
@end

// A class with a property key: "kids" answers a dictionary.
@interface KelKeyFixture : NSObject
- (id)kelKids;
- (id)kelNothing;
@end
@implementation KelKeyFixture
- (id)kelKids {
    return [NSDictionary dictionaryWithObjectsAndKeys:@"1", @"zeta", @"2", @"alpha", nil];
}
- (id)kelNothing {
    return nil;
}
@end

using namespace KelGui;

namespace {
NSString *ns(const char *text) { return [NSString stringWithUTF8String:text]; }

// Saves the screen and checks that the view's area holds drawing (not one
// plain colour); the image is kept for people to look at.
void shoot(NSView *view, const std::string &name) {
    const char *home = getenv("KEL_TEST_HOME");
    if (!home || !view)
        return;
    [[view window] display];
    [[view window] flushWindow];
    std::string shot = std::string(home) + "/" + name + ".png";
    run("import -window root " + shot + " 2>&1");
    std::string stats = run("convert " + shot + " -crop " + screenGeometry(view, [view bounds]) +
                            " +repage -colorspace gray -format '%[fx:standard_deviation]' info:-");
    check(atof(stats.c_str()) > 0.01, name + ": the view is drawn (deviation " + stats + ")");
    printf("SHOT: %s\n", shot.c_str());
}

Tcl_Interp *tcl() { return [[ZNKelTclInterp getDefaultInterp] tclInterp]; }

std::string evalTcl(const char *script) {
    Tcl_Interp *interp = tcl();
    int code = Tcl_Eval(interp, script);
    std::string result = Tcl_GetStringResult(interp);
    return code == TCL_OK ? result : "ERROR: " + result;
}

// Tcl's text of an object, as the inspectors show it.
std::string tclName(id object) {
    id value = [[ZNKelTclInterp interpValueClass] valueForDatumType:"@" atAddress:&object flags:0];
    return str([value representation]);
}

KelVarFixture *makeVarFixture() {
    KelVarFixture *o = [[KelVarFixture alloc] init];
    o->baseInt = 7;
    o->c = 'A';
    o->uc = 200;
    o->s = -12;
    o->i = 42;
    o->bits = 5;
    o->more = 17;
    o->l = 5000000000L;
    o->q = -4000000000LL;
    o->f = 1.5f;
    o->d = 2.25;
    o->pt = {3, 4.5};
    o->obj = [[NSObject alloc] init];
    o->cls = [NSString class];
    ZNXVar_Set(o, nullptr, @"first", @"one");
    ZNXVar_Set(o, nullptr, [NSNumber numberWithInt:2], @"two");
    ZNXVar_Set(o, nullptr, @"hidden", @"__yb__mark");
    return o;
}

NSString *formText(NSForm *form) {
    NSMutableString *text = [NSMutableString string];
    for (NSInteger row = 0; row < [form numberOfRows]; row++) {
        NSFormCell *cell = [form cellAtIndex:row];
        if ([[cell title] length] < 2)
            continue;
        [text appendFormat:@"%@%@%@", row ? @"|" : @"", [cell title], [cell stringValue]];
    }
    return text;
}

NSFormCell *entryNamed(NSForm *form, NSString *name) {
    NSString *title = [name stringByAppendingString:@": "];
    for (NSInteger row = 0; row < [form numberOfRows]; row++)
        if ([[[form cellAtIndex:row] title] isEqual:title])
            return [form cellAtIndex:row];
    return nil;
}

void *refuseToCompile(Class, SEL, const char *, const char *, const char *, ZNDStr *err) {
    ZNDStr_Append(err, "syntax error near here", -1);
    return nullptr;
}

IMP sDefaultInterp = nullptr;
id noInterp(id, SEL) { return nil; }
// Takes the browser's default interpreter away, or gives it back.
void withoutInterpreter(bool without) {
    Method m = class_getClassMethod([ZNKelBrowser class], @selector(getDefaultInterp));
    if (!sDefaultInterp)
        sDefaultInterp = method_getImplementation(m);
    method_setImplementation(m, without ? (IMP)noInterp : sDefaultInterp);
}
} // namespace

@interface KelObjectScenario : KelStepScenario {
  @public
    ZNKelBrowser *browser;
    KelVarFixture *fixture;
}
@end

@implementation KelObjectScenario

// "instance vars" level by level, "attributes" with values and xvars.
- (BOOL)varsStep:(int)s {
    if (s == 0) {
        // A subclass made at run time that declares a superclass's name again.
        Class redeclare = objc_allocateClassPair([KelVarBase class], "KelVarRedeclare", 0);
        class_addIvar(redeclare, "baseInt", sizeof(int), 2, "i");
        class_addIvar(redeclare, "own", sizeof(int), 2, "i");
        objc_registerClassPair(redeclare);
        browser = [ZNKelBrowser browseFromObject:redeclare path:@"instance vars"];
        return YES;
    }
    if (s == 1) {
        std::string rows = rowsOf(browser, 0);
        check(rows == "NSObject|isa|KelVarBase|baseInt|KelVarRedeclare|own",
              "a redeclared name is listed once, at the superclass: " + rows);
        [browser setPath:@"instance vars:baseInt" fromColumn:0];
        [browser showInspector:nil];
        return YES;
    }
    if (s == 2) {
        ZNYBInspectDriver *driver = [browser _inspectDriver];
        check(str([[driver popupButton] titleOfSelectedItem]) == "No Inspector",
              "a declaration row offers no inspector");
        [[driver window] orderOut:nil];
        [browser setPath:@"attributes" fromColumn:0];
        std::string rows = rowsOf(browser, 0);
        check(!contains(rows, "KelVarBase|") && contains(rows, "isa"),
              "a class's attributes have no level labels: " + rows);
        fixture = makeVarFixture();
        browser = [ZNKelBrowser browseFromObject:fixture path:@"attributes"];
        return YES;
    }
    std::string rows = rowsOf(browser, 0);
    check(rows == "NSObject|isa|KelVarBase|baseInt|KelVarFixture|c|uc|s|i|bits|more|l|q|f|d|pt|"
                  "obj|cls|2 xvars|one|two",
          "attributes: levels, every ivar, then the xvars without the browser's own: " + rows);
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:0];
    struct Row {
        const char *name;
        const char *cellClass;
    } table[] = {{"i", "ZNYBCNonIdVar"}, {"pt", "ZNYBCNonIdVar"}, {"obj", "ZNYBCIdVar"},
                 {"cls", "ZNYBCIdVar"},  {"one", "ZNYBCXVar"},    {"KelVarBase", "ZNYBCLabel"}};
    for (const Row &row : table) {
        id cell = nil;
        for (NSInteger r = 0; r < [matrix numberOfRows]; r++)
            if ([[[matrix cellAtRow:r column:0] stringValue] isEqual:ns(row.name)])
                cell = [matrix cellAtRow:r column:0];
        check(cell && strcmp(class_getName(object_getClass(cell)), row.cellClass) == 0,
              std::string(row.name) + " is a " + row.cellClass);
    }
    // The object row walks on into the value; its type is "id".
    [browser setPath:@"attributes:obj" fromColumn:0];
    id objCell = [browser selectedCellInColumn:0];
    check([[objCell getCellName] isEqual:ZNId_ToString(fixture->obj)] &&
              [[objCell varType] isEqual:@"id"],
          "an object row shows its value's cell, typed id: " + str([objCell getCellName]));
    check(contains(rowsOf(browser, 1), "isa"), "and opens into the value's attributes");
    ZNYBCVar *pt = nil;
    matrix = [[browser _browserView] matrixInColumn:0];
    for (NSInteger r = 0; r < [matrix numberOfRows]; r++)
        if ([[[matrix cellAtRow:r column:0] stringValue] isEqual:@"pt"])
            pt = [matrix cellAtRow:r column:0];
    check(pt && contains(str([pt varType]), "struct"),
          "a struct's type text: " + str([pt varType]));
    // Without the expert option the browser's own xvars stay hidden; an
    // object with only those shows no label.
    NSObject *plain = [[[NSObject alloc] init] autorelease];
    ZNXVar_Set(plain, nullptr, @"x", @"__yb__only");
    browser = [ZNKelBrowser browseFromObject:plain path:@"attributes"];
    check(rowsOf(browser, 0) == "NSObject|isa",
          "only hidden xvars: no label: " + rowsOf(browser, 0));
    return NO;
}

// "Attributes": the rows, every scalar type, a struct, an object, a bit
// field and two xvars edited and read back from memory; bad values.
- (BOOL)attributesStep:(int)s {
    if (s == 0) {
        fixture = makeVarFixture();
        browser = [ZNKelBrowser browseFromObject:fixture path:@""];
        [browser showInspector:nil];
        return YES;
    }
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    ZNYBObjectInspector *inspector = (ZNYBObjectInspector *)[driver inspector];
    if (s == 1) {
        check([inspector isKindOfClass:[ZNYBObjectInspector class]],
              "the object's inspector is Attributes: " +
                  str([[driver popupButton] titleOfSelectedItem]));
        if (![inspector isKindOfClass:[ZNYBObjectInspector class]])
            return NO;
        NSForm *form = [inspector formMatrix];
        std::string rows = str(formText(form));
        std::string expected = "isa: KelVarFixture|baseInt: 7|c: 65|uc: 200|s: -12|i: 42|"
                               "bits: 5|more: 17|l: 5000000000|q: -4000000000|f: 1.5|d: 2.25|"
                               "pt: 3 4.5|obj: " +
                               tclName(fixture->obj) + "|cls: NSString|one: first|two: 2";
        check(rows == expected, "the rows as Tcl prints them: " + rows);
        NSInteger separator = -1;
        for (NSInteger r = 0; r < [form numberOfRows]; r++)
            if ([[[form cellAtIndex:r] stringValue] hasPrefix:@"____"])
                separator = r;
        check(separator == 15,
              "the separator follows the 15 ivar rows: " + std::to_string(separator));
        shoot([form enclosingScrollView], "attributes-inspector");
        return YES;
    }
    if (s == 2) {
        NSForm *form = [inspector formMatrix];
        KelVarFixture *o = fixture;
        NSObject *other = [[NSObject alloc] init];
        const char *names[] = {"c", "uc", "s", "i", "bits", "l", "q", "f", "d", "pt", "obj", "one"};
        std::string texts[] = {"66",     "255",         "-300",          "123456",
                               "6",      "-9000000000", "1234567890123", "0.25",
                               "-1.125", "8 9.5",       tclName(other),  "changed"};
        for (size_t k = 0; k < sizeof names / sizeof names[0]; k++)
            [entryNamed(form, ns(names[k])) setStringValue:ns(texts[k].c_str())];
        [driver ok:nil];
        struct Check {
            const char *what;
            bool ok;
        } checks[] = {{"char", o->c == 66},
                      {"unsigned char", o->uc == 255},
                      {"short", o->s == -300},
                      {"int", o->i == 123456},
                      {"bit field, its neighbour kept", o->bits == 6 && o->more == 17},
                      {"long (8 bytes)", o->l == -9000000000L},
                      {"long long", o->q == 1234567890123LL},
                      {"float", o->f == 0.25f},
                      {"double", o->d == -1.125},
                      {"struct", o->pt.x == 8 && o->pt.y == 9.5},
                      {"object, retained", o->obj == other && [other retainCount] > 1},
                      {"untouched rows stay", o->baseInt == 7 && o->cls == [NSString class]}};
        for (const Check &c : checks)
            check(c.ok, std::string("OK writes the ") + c.what);
        id xvar = ZNXVar_Get(o, nullptr, @"one");
        check([[xvar description] isEqual:@"changed"] &&
                  [[ZNXVar_Get(o, nullptr, @"two") description] isEqual:@"2"],
              "an xvar is set, the other kept: " + str(xvar));
        check(str([entryNamed(form, @"i") stringValue]) == "123456",
              "the form is rebuilt from memory");
        [other release];
        newAlerts();
        return YES;
    }
    if (s == 3) {
        // Values that do not convert leave memory unchanged.
        NSForm *form = [inspector formMatrix];
        KelVarFixture *o = fixture;
        struct KelVarPoint before = o->pt;
        [entryNamed(form, @"i") setStringValue:@"notanumber"];
        [entryNamed(form, @"pt") setStringValue:@"77 notanumber"];
        [entryNamed(form, @"s") setStringValue:@"99"];
        [driver ok:nil];
        std::string alerts = newAlerts();
        check(o->i == 123456, "an unparsable int leaves memory unchanged");
        check(o->pt.x == before.x && o->pt.y == before.y,
              "a struct that converts only in part is not written at all");
        check(o->s == 99, "the good row of the same OK is written");
        check(contains(alerts, "Error setting ivar \"i\": ") &&
                  contains(alerts, "Error setting ivar \"pt\": "),
              "each bad row alerts: " + alerts);
        // Return in one row writes it at once.
        [entryNamed(form, @"baseInt") setStringValue:@"-5"];
        for (NSInteger r = 0; r < [form numberOfRows]; r++)
            if ([[form cellAtIndex:r] isEqual:entryNamed(form, @"baseInt")])
                [form selectTextAtIndex:r];
        [inspector _doSetVar:form];
        check(o->baseInt == -5, "Return writes its row alone: " + std::to_string(o->baseInt));
        // No interpreter: no rows and an alert.
        withoutInterpreter(true);
        [driver revert:nil];
        alerts = newAlerts();
        check([form numberOfRows] == 0 &&
                  contains(alerts, "Cannot inspect instance variable values without specifying "
                                   "a language interpreter"),
              "without an interpreter: no rows, an alert");
        withoutInterpreter(false);
        [driver revert:nil];
        return YES;
    }
    // An object freed behind the inspector (a misbehaving script): the
    // write is refused.
    NSForm *form = [inspector formMatrix];
    KelVarFixture *victim = makeVarFixture();
    ZNId_RegisterRaw(victim, nullptr);
    [inspector setObject:victim];
    [inspector revert:nil];
    Ivar flagsIvar = class_getInstanceVariable([ZNYBInspector class], "_flags");
    *(unsigned *)((char *)inspector + ivar_getOffset(flagsIvar)) &= ~1u;
    while ([victim retainCount] > 1)
        [victim release];
    [victim release];
    [entryNamed(form, @"i") setStringValue:@"1"];
    [inspector ok:nil];
    std::string alerts = newAlerts();
    check(contains(alerts, "Error setting ivar \"i\": ") && contains(alerts, "no longer valid"),
          "an ivar of a freed object is refused: " + alerts);
    object_setIvar(inspector, class_getInstanceVariable([ZNYBInspector class], "object"), nil);
    // A class object's variables are the runtime's own: shown, not written.
    [inspector setObject:[KelVarFixture class]];
    [inspector revert:nil];
    NSInteger last = -1;
    for (NSInteger r = 0; r < [form numberOfRows]; r++)
        if ([[[form cellAtIndex:r] title] length] > 2 && [[form cellAtIndex:r] isEnabled])
            last = r;
    check(last > 0 && ![[form cellAtIndex:last] isEditable], "a class's rows are read-only");
    if (last > 0) {
        std::string before = str([[form cellAtIndex:last] stringValue]);
        [[form cellAtIndex:last] setStringValue:@"1"];
        [inspector ok:nil];
        alerts = newAlerts();
        check(contains(alerts, "of a class are read-only") &&
                  str([[form cellAtIndex:last] stringValue]) == before,
              "and a forced edit is refused: " + alerts);
    }
    return NO;
}

// "IVar" through a row of "attributes".
- (BOOL)ivarStep:(int)s {
    if (s == 0) {
        fixture = makeVarFixture();
        browser = [ZNKelBrowser browseFromObject:fixture path:@"attributes:i"];
        [browser showInspector:nil];
        return YES;
    }
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    ZNYBIvarInspector *inspector = (ZNYBIvarInspector *)[driver inspector];
    check([inspector isKindOfClass:[ZNYBIvarInspector class]],
          "an int row opens IVar: " + str([[driver popupButton] titleOfSelectedItem]));
    if (![inspector isKindOfClass:[ZNYBIvarInspector class]])
        return NO;
    NSTextField *name =
        object_getIvar(inspector, class_getInstanceVariable([inspector class], "nameField"));
    NSTextField *type =
        object_getIvar(inspector, class_getInstanceVariable([inspector class], "typeField"));
    NSTextView *text =
        object_getIvar(inspector, class_getInstanceVariable([inspector class], "valueText"));
    check(str([name stringValue]) == "i" && str([type stringValue]) == "int" &&
              str([text string]) == "42" && [text isEditable],
          "name, type and value: " + str([type stringValue]) + " " + str([text string]));
    [text setString:@"-77"];
    [driver ok:nil];
    check(fixture->i == -77, "OK stores the text: " + std::to_string(fixture->i));
    newAlerts();
    [text setString:@"twelve"];
    [driver ok:nil];
    std::string alerts = newAlerts();
    check(fixture->i == -77 && contains(alerts, "Error setting ivar \"i\": "),
          "a bad value alerts and changes nothing: " + alerts);
    withoutInterpreter(true);
    [driver revert:nil];
    check(str([text string]).empty() && ![text isEditable], "without an interpreter: empty text");
    withoutInterpreter(false);
    return NO;
}

// Methods, class methods, protocols, implementors and selectors.
- (BOOL)methodsStep:(int)s {
    if (s == 0) {
        KelMethFixture *o = [[KelMethFixture alloc] init];
        browser = [ZNKelBrowser browseFromObject:o path:@"methods"];
        return YES;
    }
    std::string rows = rowsOf(browser, 0);
    size_t own = rows.find("kelFixtureOnlyHere"), cat = rows.find("kelFixtureFromCategory");
    check(rows.rfind("KelMethFixture|", 0) == 0 && own != std::string::npos &&
              cat != std::string::npos && cat < own && contains(rows, "|NSObject|"),
          "methods: the class label, the category's list before the class's own, then NSObject");
    check(!contains(rows.substr(0, rows.find("|NSObject|")), "kelFixtureClassOnly"),
          "class methods are not among the instance's methods");
    [browser setPath:@"class methods" fromColumn:0];
    rows = rowsOf(browser, 0);
    check(rows.rfind("#KelMethFixture|", 0) == 0 && contains(rows, "kelFixtureClassOnly"),
          "class methods under the metaclass's label: " + rows.substr(0, 60));
    [browser setPath:@"protocols" fromColumn:0];
    rows = rowsOf(browser, 0);
    check(rows.rfind("KelMethFixture|KelFixtureProto|NSCopying", 0) == 0 ||
              rows.rfind("KelMethFixture|NSCopying|KelFixtureProto", 0) == 0,
          "the class's own protocols: " + rows);
    struct Case {
        NSString *path;
        const char *expected;
    } cases[] = {
        {@"selectors:kelFixtureOnlyHere/implementors", "1 implementor|KelMethFixture"},
        {@"selectors:kelFixtureClassOnly/implementors", "1 implementor|KelMethFixture"},
        {@"protocols:KelFixtureProto/implementors", "1 implementor|KelMethFixture"},
    };
    for (const Case &c : cases) {
        ZNKelBrowser *root = [ZNKelBrowser browseFromObject:nil path:c.path];
        rows = rowsOf(root, 1);
        check(rows == c.expected, str(c.path) + ": " + rows);
        if ([root lastColumn] >= 0) {
            std::string first = rowsOf(root, 0);
            check(contains(first.substr(0, first.find('|')),
                           [c.path hasPrefix:@"selectors"] ? " selectors" : " protocols"),
                  "the root column counts its rows: " + first.substr(0, first.find('|')));
        }
        [[root window] close];
    }
    ZNYBCSelector *none = [[[ZNYBCSelector alloc] init] autorelease];
    [none setSelector:nullptr];
    check(![none isCellValid] && str([none stringValue]) == "???",
          "a null selector cell is invalid");
    return NO;
}

// The method inspector: a Tcl method shown, recompiled and run; a compile
// error keeps the old body; an Objective-C method is read-only.
- (BOOL)methodStep:(int)s {
    if (s == 0) {
        std::string made =
            evalTcl("namespace import ::keltcl::*; "
                    "class KelTclFix NSObject {} { - (int)answer:(int)n { expr {$n + 1} } }; "
                    "[KelTclFix new] answer: 40");
        check(made == "41", "a Tcl method runs: " + made);
        browser = [ZNKelBrowser browseFromObject:objc_lookUpClass("KelTclFix")
                                            path:@"instance methods:answer:"];
        [browser showInspector:nil];
        return YES;
    }
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    ZNYBMethodInspector *inspector = (ZNYBMethodInspector *)[driver inspector];
    Class cls = [inspector class];
    NSTextField *origin = object_getIvar(inspector, class_getInstanceVariable(cls, "classField"));
    NSTextView *proto = object_getIvar(inspector, class_getInstanceVariable(cls, "protoText"));
    NSTextView *body = object_getIvar(inspector, class_getInstanceVariable(cls, "impText"));
    if (s == 1) {
        check([inspector isKindOfClass:[ZNYBMethodInspector class]],
              "a method row opens Method: " + str([[driver popupButton] titleOfSelectedItem]));
        if (![inspector isKindOfClass:[ZNYBMethodInspector class]])
            return NO;
        check(str([origin stringValue]) == "KelTcl: KelTclFix(1)",
              "origin " + str([origin stringValue]));
        check(contains(str([proto string]), "answer:(int)"), "declaration " + str([proto string]));
        check(contains(str([body string]), "expr {$n + 1}") && [body isEditable],
              "the Tcl body, editable: " + str([body string]));
        shoot([body enclosingScrollView], "method-inspector");
        [body setString:@" expr {$n * 100} "];
        [inspector touch:nil];
        [driver ok:nil];
        check(evalTcl("[KelTclFix new] answer: 4") == "400", "the next send runs the new body");
        check(contains(str([body string]), "$n * 100") && ![[driver window] isDocumentEdited],
              "the source is shown again, the edit cleared");
        // Tcl compiles bodies when they first run: the language refusing
        // a text is stood in for by a compile slot that fails.
        newAlerts();
        ZNLang *lang = ZNLang_Find("KelTcl");
        ZNMethodCompileFunc compile = lang->compileMethod;
        lang->compileMethod = refuseToCompile;
        [body setString:@" expr {$n - 1} "];
        [inspector touch:nil];
        [driver ok:nil];
        lang->compileMethod = compile;
        std::string alerts = newAlerts();
        check(contains(alerts, "ALERT: Compile Method Error: syntax error near here"),
              "a compile error alerts: " + alerts);
        check(evalTcl("[KelTclFix new] answer: 4") == "400" && [[driver window] isDocumentEdited] &&
                  contains(str([body string]), "$n - 1"),
              "the old body stays bound, the edit stays in the view");
        [[driver window] orderOut:nil];
        browser = [ZNKelBrowser browseFromObject:[KelMethFixtureSub class]
                                            path:@"instance methods:kelFixtureSubOwn"];
        [browser showInspector:nil];
        return YES;
    }
    check(str([origin stringValue]) == "ObjC: KelMethFixtureSub(1)" &&
              str([body string]) == "/*ObjC*/" && ![body isEditable],
          "an Objective-C method is read-only: " + str([origin stringValue]) + " " +
              str([body string]));
    check(contains(str([proto string]), "kelFixtureSubOwn"),
          "its declaration " + str([proto string]));
    return NO;
}

// Arrays, dictionaries, the older list class and a property key.
- (BOOL)containersStep:(int)s {
    (void)s;
    NSObject *thing = [[NSObject alloc] init];
    NSString *longText = [@"" stringByPaddingToLength:150 withString:@"x" startingAtIndex:0];
    struct Case {
        id root;
        NSString *path;
        std::string expected;
    } cases[] = {
        {[NSArray arrayWithObjects:@"alpha", thing, longText, nil], @"array contents",
         "count: 3|0 (alpha)|1 (" + str(ZNId_ToString(thing)) + ")|2 (" + std::string(100, 'x') +
             ")"},
        {[NSArray array], @"array contents", "count: 0"},
        {[NSDictionary dictionaryWithObjectsAndKeys:@"v", @"k", ZNNilObject, @"gone", nil],
         @"dictionary contents", ""},
        {[NSDictionary dictionary], @"dictionary contents", "0 items"},
    };
    for (Case &c : cases) {
        ZNKelBrowser *b = [ZNKelBrowser browseFromObject:c.root path:c.path];
        std::string rows = rowsOf(b, 0);
        if (c.expected.empty())
            check(rows == "2 items|k => v|gone => nil" || rows == "2 items|gone => nil|k => v",
                  "a dictionary by key and value, the shared nil as nil: " + rows);
        else
            check(rows == c.expected, str(c.path) + ": " + rows);
        [[b window] close];
    }
    id list = [[objc_lookUpClass("List") alloc] init];
    [list addObject:@"first"];
    [list addObject:thing];
    ZNKelBrowser *b = [ZNKelBrowser browseFromObject:list path:@"list contents"];
    check(rowsOf(b, 0) == "count: 2|0 (first)|1 (" + str(ZNId_ToString(thing)) + ")",
          "list contents: " + rowsOf(b, 0));
    [[b window] close];

    [KelKeyFixture cvarSet:@"__yb__PropertyMethods__"
                   toValue:[NSArray arrayWithObjects:@"kids", @"nothing", @"broken", nil]];
    [KelKeyFixture cvarSet:@"kids" toValue:@"kelKids"];
    [KelKeyFixture cvarSet:@"nothing" toValue:@"kelNothing"];
    [KelKeyFixture cvarSet:@"broken" toValue:@"noSuchMethodHere"];
    KelKeyFixture *keyed = [[KelKeyFixture alloc] init];
    b = [ZNKelBrowser browseFromObject:keyed path:@"kids"];
    check(rowsOf(b, 0) == "2 items|alpha|zeta",
          "a property key answering a dictionary: " + rowsOf(b, 0));
    check([b setPath:@"nothing" fromColumn:0] && rowsOf(b, 0) == "nil",
          "one answering nil: " + rowsOf(b, 0));
    check(![b setPath:@"broken" fromColumn:0], "a key naming a missing method is no category");
    [[b window] close];

    // A count of one is singular.
    b = [ZNKelBrowser browseFromObject:[KelKeyFixture class] path:@"instances"];
    check(rowsOf(b, 0).rfind("1 instance|", 0) == 0, "one instance: " + rowsOf(b, 0));
    [[b window] close];
    NSDictionary *one = [NSDictionary dictionaryWithObject:@"v" forKey:@"k"];
    b = [ZNKelBrowser browseFromObject:one path:@"dictionary contents"];
    check(rowsOf(b, 0).rfind("1 item|", 0) == 0, "one item: " + rowsOf(b, 0));
    [[b window] close];
    return NO;
}

@end

int main(int argc, const char **argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    start("vars");
    captureAlerts("object-alerts");
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    [ZNInterp setFavoriteLanguageName:@"Tcl"];
    if (![ZNKelTclInterp getDefaultInterp])
        check(false, "a Tcl interpreter");
    KelObjectScenario *scenario = [[KelObjectScenario alloc] init];
    [scenario next:0.2];
    [NSApp run];
    [pool release];
    return 0;
}
