// Objects in nibs: the nib path, proxies, script implementations, code
// objects and key-value connectors.  The nibs are made here: ".gorm"
// packages through the typed archiver, as the interface editor writes them,
// loaded under the test run's display.  Alerts are logged (KEL_TEST_ALERTS=log).
#include <gtest/gtest.h>

#include "AppKitTestDisplay.h"
#include "LogCapture.h"
#include "NibFixtureWriter.h"
#include "XibFixtureWriter.h"
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>

#include <objc/runtime.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---- Objects the fixture nibs hold ----

@interface KelNibOwner : NSObject {
  @public
    id button;
    id dict;
    id interp;
    id other;
}
@end
@implementation KelNibOwner
@end

// Writes a code object of the oldest layouts (versions 0 to 2).
@interface KelOldCodeWriter : NSObject {
  @public
    char execOnAwake, showError, showResult, delayed;
    const char *code;
    int version;
}
@end
@implementation KelOldCodeWriter
- (Class)classForArchiver {
    return [ZNInterpCode class];
}
- (void)encodeWithCoder:(NSCoder *)coder {
    [coder encodeValuesOfObjCTypes:"ccc*", &execOnAwake, &showError, &showResult, &code];
    [coder encodeObject:nil];
    if (version >= 1)
        [coder encodeObject:@"aux"];
    if (version >= 2)
        [coder encodeValuesOfObjCTypes:"c", &delayed];
}
@end

// Records the nib path while it is unarchived, and loads a nested nib.
static NSString *KelNestedNib = nil;
static std::vector<std::string> KelSeenPaths;
static std::string pathText(NSString *path) { return path ? [path UTF8String] : "(nil)"; }

@interface KelPathRecorder : NSObject <NSCoding>
@end
@implementation KelPathRecorder
- (void)encodeWithCoder:(NSCoder *)coder {
    (void)coder;
}
- (id)initWithCoder:(NSCoder *)coder {
    (void)coder;
    KelSeenPaths.push_back(pathText([NSBundle currentNibPath]));
    if (NSString *inner = KelNestedNib) {
        KelNestedNib = nil;
        [NSBundle loadNibFile:inner
            externalNameTable:[NSDictionary dictionaryWithObject:[NSNull null] forKey:@"NSOwner"]
                     withZone:NSDefaultMallocZone()];
        KelSeenPaths.push_back(pathText([NSBundle currentNibPath]));
    }
    return [self init];
}
@end

// A source whose setter raises.
@interface KelRaisingSetter : NSObject
@end
@implementation KelRaisingSetter
- (void)setBad:(id)value {
    (void)value;
    [NSException raise:NSInvalidArgumentException format:@"cannot take it"];
}
@end

namespace {
std::string home() {
    const char *dir = getenv("KEL_TEST_HOME");
    std::string path = std::string(dir ? dir : ".") + "/nibs";
    [[NSFileManager defaultManager]
              createDirectoryAtPath:[NSString stringWithUTF8String:path.c_str()]
        withIntermediateDirectories:YES
                         attributes:nil
                              error:NULL];
    return path;
}

BOOL load(const std::string &path, id owner) {
    NSDictionary *table = [NSDictionary dictionaryWithObject:owner forKey:@"NSOwner"];
    return [NSBundle loadNibFile:ns(path) externalNameTable:table withZone:NSDefaultMallocZone()];
}

id newConnector(Class cls) { return [[[cls alloc] init] autorelease]; }

NSButton *newButton(NSString *title) {
    NSButton *b = [[[NSButton alloc] initWithFrame:NSMakeRect(10, 10, 120, 24)] autorelease];
    [b setTitle:title];
    return b;
}

std::string tcl(id interp, NSString *code) {
    id value = nil;
    id raised = ZNGuard([&] { value = [interp evalString:code]; });
    if (raised)
        return std::string("RAISED: ") + [[raised description] UTF8String];
    return value ? [[value representation] UTF8String] : "";
}

NSEvent *mouseEvent(NSEventType type, NSWindow *window, NSPoint where) {
    return [NSEvent mouseEventWithType:type
                              location:where
                         modifierFlags:0
                             timestamp:0
                          windowNumber:[window windowNumber]
                               context:nil
                           eventNumber:0
                            clickCount:1
                              pressure:1];
}

// Clicks the button with posted events in a window of its own; answers ::clicked.
std::string clickInWindow(NSButton *button, id interp) {
    NSWindow *window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 200, 80)
                                                   styleMask:NSTitledWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    [button setFrame:NSMakeRect(10, 10, 120, 24)];
    [[window contentView] addSubview:button];
    [window orderFront:nil];
    NSPoint where = NSMakePoint(70, 22);
    [NSApp postEvent:mouseEvent(NSLeftMouseDown, window, where) atStart:NO];
    [NSApp postEvent:mouseEvent(NSLeftMouseUp, window, where) atStart:NO];
    // Bounded by tries, not by time.
    for (int i = 0; i < 200 && tcl(interp, @"set ::clicked") == "0"; i++) {
        NSEvent *event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                            untilDate:[NSDate dateWithTimeIntervalSinceNow:0.05]
                                               inMode:NSDefaultRunLoopMode
                                              dequeue:YES];
        if (event)
            [NSApp sendEvent:event];
    }
    [window orderOut:nil];
    [window release];
    return tcl(interp, @"set ::clicked");
}

class AppKitNib : public testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveApplication())
            GTEST_SKIP() << "no display";
        setenv("KEL_TEST_ALERTS", "log", 1);
        KelAppKit_Init();
        pool = [[NSAutoreleasePool alloc] init];
        owner = [[[KelNibOwner alloc] init] autorelease];
        interp = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
        ASSERT_NE(interp, nil);
    }
    void TearDown() override { [pool release]; }

    NSAutoreleasePool *pool = nil;
    KelNibOwner *owner = nil;
    id interp = nil;
};

TEST_F(AppKitNib, OutletToTheOwnerIsSet) {
    NibWriter nib(home(), "Owner");
    NSButton *button = nib.add(@"Button1", newButton(@"One"));
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Button1", @"button");
    ASSERT_TRUE(load(nib.write(), owner));
    ASSERT_NE(owner->button, nil);
    EXPECT_NE(owner->button, button); // the loaded copy, not the archived one
    EXPECT_STREQ([[owner->button title] UTF8String], "One");
}

TEST_F(AppKitNib, NestedLoadsKeepAndRestoreThePath) {
    NibWriter inner(home(), "Inner");
    inner.add(@"Recorder", [[[KelPathRecorder alloc] init] autorelease]);
    inner.write();
    NibWriter outer(home(), "Outer");
    outer.add(@"Recorder", [[[KelPathRecorder alloc] init] autorelease]);
    outer.write();
    KelSeenPaths.clear();
    KelNestedNib = ns(inner.path());
    EXPECT_TRUE(load(outer.path(), owner));
    std::vector<std::string> expected = {outer.path(), inner.path(), outer.path()};
    EXPECT_EQ(KelSeenPaths, expected);
    EXPECT_EQ([NSBundle currentNibPath], nil);
}

TEST_F(AppKitNib, InterpreterProxies) {
    NibWriter nib(home(), "Proxies");
    nib.add(@"Default", proxy(@"Tcl", ZNNibProxyDefault));
    nib.add(@"First", proxy(@"Tcl", 0));
    nib.add(@"Second", proxy(@"Tcl", 0));
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Default", @"interp");
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"First", @"dict");
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Second", @"other");
    ASSERT_TRUE(load(nib.write(), owner));
    EXPECT_EQ(owner->interp, interp);
    ASSERT_TRUE([owner->dict isKindOfClass:[ZNInterp class]]);
    ASSERT_TRUE([owner->other isKindOfClass:[ZNInterp class]]);
    EXPECT_NE(owner->dict, owner->other);
    EXPECT_NE(owner->dict, interp);
    tcl(owner->dict, @"set ::which first");
    EXPECT_EQ(tcl(owner->other, @"info exists ::which"), "0");
}

TEST_F(AppKitNib, SingleInterpreterLanguageWarnsAndUsesTheDefault) {
    NibWriter nib(home(), "Single");
    nib.add(@"Single", proxy(@"WebScript", 0));
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Single", @"interp");
    LogCapture log;
    ASSERT_TRUE(load(nib.write(), owner));
    EXPECT_EQ(owner->interp, [ZNInterp getDefaultInterpForLanguageName:@"WebScript"]);
    EXPECT_TRUE(log.contains("cannot create multiple interpreters for WebScript, using default."))
        << log.text();
}

TEST_F(AppKitNib, StartupQueue) {
    // A missing file is reported, the code after it still runs.
    tcl(interp, @"set ::queued 0; set ::ran 0");
    [interp _queueForExecutionOnAwakeFromNib:@"/no/such/kel/startup.tcl"];
    [interp _queueForExecutionOnAwakeFromNib:@"incr ::queued"];
    testing::internal::CaptureStderr();
    [interp awakeFromNib];
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("ALERT:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("startup.tcl"), std::string::npos) << shown;
    EXPECT_EQ(tcl(interp, @"set ::queued"), "1");
    EXPECT_EQ([[interp _executeQueue] count], 0u);

    // Two older proxies of the default interpreter with the same code: run once.
    NibWriter nib(home(), "Queue");
    for (int i = 0; i < 2; i++) {
        KelProxyWriter *w = proxy(@"Tcl", ZNNibProxyDefault | ZNNibProxyInFile);
        w->older = YES;
        w->interpName = @"Startup";
        nib.add(i ? @"B" : @"A", w);
    }
    nib.file("Startup.tcl", "incr ::ran\n");
    [ZNInterpNibProxy setVersion:509];
    nib.write();
    [ZNInterpNibProxy setVersion:510];
    LogCapture log;
    ASSERT_TRUE(load(nib.path(), owner));
    EXPECT_EQ(tcl(interp, @"set ::ran"), "1");
    EXPECT_TRUE(log.contains("Old style interp object Startup in NIB file")) << log.text();
}

TEST_F(AppKitNib, DictionaryProxyGivesEachCopyItsOwn) {
    NibWriter nib(home(), "Dict");
    nib.add(@"Dict", [[[ZNDictionaryNibProxy alloc] init] autorelease]);
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Dict", @"dict");
    nib.write();
    ASSERT_TRUE(load(nib.path(), owner));
    id first = [[owner->dict retain] autorelease];
    ASSERT_TRUE(load(nib.path(), owner));
    ASSERT_TRUE([first isKindOfClass:[NSMutableDictionary class]]);
    ASSERT_TRUE([owner->dict isKindOfClass:[NSMutableDictionary class]]);
    EXPECT_NE(first, owner->dict);
    EXPECT_EQ([owner->dict count], 0u);
}

TEST_F(AppKitNib, ImplementationSetsTitleAndAwakesOnce) {
    NibWriter nib(home(), "Implementation");
    NSButton *button = nib.add(@"Button1", newButton(@"Before"));
    nib.add(@"Impl", implementation(@"Button1", button));
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Button1", @"button");
    nib.file("Button1.tcl", "$self setTitle: {From Tcl}\n"
                            "category $self { - (void)awakeFromNib { incr ::awoken } }\n");
    tcl(interp, @"set ::awoken 0");
    ASSERT_TRUE(load(nib.write(), owner));
    ASSERT_NE(owner->button, nil);
    EXPECT_STREQ([[owner->button title] UTF8String], "From Tcl");
    EXPECT_EQ(tcl(interp, @"set ::awoken"), "1");
    // The implementation gave the button its default target and action.
    EXPECT_EQ([owner->button target], owner -> button);
}

TEST_F(AppKitNib, ImplementationFailures) {
    NibWriter nib(home(), "Failures");
    NSButton *missing = nib.add(@"Missing", newButton(@"Missing"));
    nib.add(@"Impl1", implementation(@"Missing", missing));
    NSButton *slash = nib.add(@"a/b", newButton(@"Slash"));
    nib.add(@"Impl2", implementation(@"../Evil", slash));
    NSButton *dot = nib.add(@".Hidden", newButton(@"Dot"));
    nib.add(@"Impl3", implementation(@".Hidden", dot));
    NSButton *bytes = nib.add(@"Bytes", newButton(@"Bytes"));
    nib.add(@"Impl4", implementation(@"Bytes", bytes));
    nib.file("Bytes.tcl", "\xff\xfe\x80 set ::bytes 1\n");
    nib.file("..Evil.tcl", "set ::evil 1\n");
    nib.file(".Hidden.tcl", "set ::evil 1\n");
    tcl(interp, @"unset -nocomplain ::evil");
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load(nib.write(), owner));
    std::string shown = testing::internal::GetCapturedStderr();
    // The missing file: its path is taken as code, and Tcl's error shown.
    std::string missingPath = nib.path() + "/Missing.tcl";
    EXPECT_TRUE(log.contains("while executing: " + missingPath + " Tcl(Missing)")) << log.text();
    EXPECT_NE(shown.find("ALERT: Exec Tcl Error:"), std::string::npos) << shown;
    EXPECT_TRUE(log.contains("not a file name beside the nib")) << log.text();
    EXPECT_EQ(tcl(interp, @"info exists ::evil"), "0");
}

TEST_F(AppKitNib, ImplementationOfAnInterpreterRunsThereAndFixesAMisconnection) {
    NibWriter nib(home(), "Misconnected");
    KelProxyWriter *first = nib.add(@"First", proxy(@"Tcl", 0));
    KelProxyWriter *second = nib.add(@"Second", proxy(@"Tcl", 0));
    nib.add(@"Impl", implementation(@"First", first, second));
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"First", @"interp");
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Second", @"other");
    nib.file("First.tcl", "set ::here [info exists ::kelFirst]; set ::kelFirst 1\n");
    LogCapture log;
    ASSERT_TRUE(load(nib.write(), owner));
    EXPECT_TRUE(log.contains("First implementation: interp misconnected.  Fixing up."))
        << log.text();
    EXPECT_EQ(tcl(owner->interp, @"set ::kelFirst"), "1");
    EXPECT_EQ(tcl(owner->other, @"info exists ::kelFirst"), "0");
}

TEST_F(AppKitNib, ImplementationWithoutALanguage) {
    ZNNibImplementation *impl = [[[ZNNibImplementation alloc] init] autorelease];
    NSString *favourite = [ZNInterp favoriteLanguageName];
    LogCapture log;
    EXPECT_TRUE([[impl getLanguageName] isEqual:favourite ? favourite : @"Py"]);
    EXPECT_TRUE(log.contains("No language specified; assuming")) << log.text();
    [impl setInterp:@"not an interpreter"];
    EXPECT_TRUE(log.contains("[ZNNibImplementation setInterp:] ")) << log.text();
    EXPECT_TRUE(log.contains("is not a valid interp object!")) << log.text();
}

// ---- Code objects ----

ZNInterpCode *codeObject(NSString *code) {
    ZNInterpCode *c = [[[ZNInterpCode alloc] init] autorelease];
    [c setLanguageName:@"Tcl"];
    [c setSourceCode:code];
    return c;
}

id roundTrip(id object) {
    return [NSUnarchiver unarchiveObjectWithData:[NSArchiver archivedDataWithRootObject:object]];
}

TEST_F(AppKitNib, CodeObjectRuns) {
    ZNInterpCode *c = codeObject(@"set ::seen [list $_cmd $sender]; return $self");
    EXPECT_EQ([c executeCode:@"the sender"], c);
    EXPECT_EQ(tcl(interp, @"set ::seen"), "executeCode: {the sender}");

    // Empty code answers nil without an interpreter.
    ZNInterpCode *empty = [[[ZNInterpCode alloc] init] autorelease];
    [empty setLanguageName:@"NoSuchLanguage"];
    EXPECT_EQ([empty executeCode:nil], nil);

    struct Case {
        BOOL showError;
        const char *alert;
    } cases[] = {{YES, "ALERT: Tcl Error: boom"}, {NO, nullptr}};
    for (const Case &k : cases) {
        ZNInterpCode *failing = codeObject(@"error boom");
        [failing setShowError:k.showError];
        testing::internal::CaptureStderr();
        EXPECT_EQ([failing executeCode:nil], nil);
        std::string shown = testing::internal::GetCapturedStderr();
        if (k.alert) {
            EXPECT_NE(shown.find(k.alert), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown.find("ALERT"), std::string::npos) << shown;
        }
    }
    EXPECT_STREQ([[codeObject(nil) _errorTitleString] UTF8String], "Tcl Error");
    ZNInterpCode *plain = [[[ZNInterpCode alloc] init] autorelease];
    EXPECT_STREQ([[plain _errorTitleString] UTF8String], "Execute Code Error");
    EXPECT_STREQ([[plain _resultTitleString] UTF8String], "Execution Result");
}

TEST_F(AppKitNib, CodeObjectOnAwake) {
    tcl(interp, @"set ::now 0; set ::later 0");
    ZNInterpCode *now = codeObject(@"incr ::now; return $self");
    [now setExecOnAwake:YES];
    id copy = roundTrip(now);
    EXPECT_EQ(tcl(interp, @"set ::now"), "1"); // while unarchiving
    [copy awakeFromNib];                       // the loader's own awake: nothing more
    EXPECT_EQ(tcl(interp, @"set ::now"), "1");

    ZNInterpCode *later = codeObject(@"incr ::later; return $self");
    [later setExecOnAwake:YES];
    [later setDelayed:YES];
    id first = [roundTrip(later) retain];
    id second = [roundTrip(later) retain];
    [first awakeFromNib];
    EXPECT_EQ(tcl(interp, @"set ::later"), "0");
    [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode
                             beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.5]];
    EXPECT_EQ(tcl(interp, @"set ::later"), "2"); // once per object
    [first release];
    [second release];
}

TEST_F(AppKitNib, CodeObjectOlderArchives) {
    struct Case {
        int version;
        bool aux;
        BOOL delayed;
    } cases[] = {{0, false, NO}, {2, true, YES}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.version);
        KelOldCodeWriter *w = [[[KelOldCodeWriter alloc] init] autorelease];
        w->version = k.version;
        w->showError = 1;
        w->delayed = 1;
        w->code = "set ::old 1";
        [ZNInterpCode setVersion:k.version];
        NSData *data = [NSArchiver archivedDataWithRootObject:w];
        [ZNInterpCode setVersion:500];
        ZNInterpCode *c = [NSUnarchiver unarchiveObjectWithData:data];
        ASSERT_TRUE([c isKindOfClass:[ZNInterpCode class]]);
        EXPECT_STREQ([[c sourceCode] UTF8String], "set ::old 1");
        EXPECT_EQ([c auxObject] != nil, k.aux);
        EXPECT_EQ([c delayed], k.delayed);
        EXPECT_TRUE([c showError]);
    }
}

// ---- Connectors ----

TEST_F(AppKitNib, KeyValueConnectors) {
    NibWriter nib(home(), "Connectors");
    nib.add(@"Interp", proxy(@"Tcl", ZNNibProxyDefault));
    nib.add(@"Other", proxy(@"Tcl", 0));
    NSButton *ok = nib.add(@"Ok", newButton(@"OK"));
    nib.add(@"Impl", implementation(@"Ok", ok));
    nib.add(@"Plain", newButton(@"Plain"));
    nib.add(@"Raising", [[[KelRaisingSetter alloc] init] autorelease]);
    nib.connect(newConnector([ZNKeyValueIBConnector class]), @"Interp", @"Ok", @"ok");
    nib.connect(newConnector([ZNXvarIBConnector class]), @"Interp", @"Plain", @"plain");
    nib.add(@"Third", newButton(@"Third"));
    nib.connect(newConnector([ZNKeyValueIBConnector class]), @"Other", @"Third", @"inOther");
    nib.connect(newConnector([ZNKeyValueIBConnector class]), @"Raising", @"Plain", @"bad");
    nib.connect(newConnector([ZNKeyValueIBConnector class]), @"Interp", @"NoSuchObject", @"gone");
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Ok", @"button");
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Plain", @"dict");
    nib.connect(newConnector([NSNibOutletConnector class]), @"NSOwner", @"Other", @"other");
    nib.file("Ok.tcl", "category $self { - (void)action:(id)sender { incr ::clicked } }\n");
    tcl(interp, @"set ::clicked 0; unset -nocomplain ::ok ::plain ::inOther");
    LogCapture log;
    ASSERT_TRUE(load(nib.write(), owner));
    ASSERT_NE(owner->button, nil);
    EXPECT_EQ(tcl(interp, @"$ok title"), "OK");
    EXPECT_EQ([owner->button target], owner -> button);
    EXPECT_TRUE(sel_isEqual([owner->button action], @selector(action:)));
    EXPECT_EQ(clickInWindow(owner->button, interp), "1");
    // The xvar connection sets the variable and leaves the target alone.
    EXPECT_EQ(tcl(interp, @"$plain title"), "Plain");
    EXPECT_EQ([owner->dict target], nil);
    // A proxy source stores into its real interpreter.
    EXPECT_EQ(tcl(owner->other, @"$inOther title"), "Third");
    EXPECT_EQ(tcl(interp, @"info exists ::inOther"), "0");
    EXPECT_TRUE(log.contains("cannot take it\n   (while connecting")) << log.text();
    EXPECT_TRUE(log.contains("for \"bad\")")) << log.text();
}

TEST_F(AppKitNib, DefaultTargetAndAction) {
    struct Case {
        const char *name;
        bool withTarget;
        SEL action;
        bool madeOwnTarget;
    } cases[] = {{"bare", false, nullptr, true},
                 {"with a target", true, nullptr, false},
                 {"with an action", false, @selector(performClick:), false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        NSButton *b = newButton(@"b");
        id target = [[[NSObject alloc] init] autorelease];
        if (k.withTarget)
            [b setTarget:target];
        if (k.action)
            [b setAction:k.action];
        [ZNKeyValueIBConnector setTargetActionForObject:b];
        EXPECT_EQ([b target] == b, k.madeOwnTarget);
        if (k.withTarget) {
            EXPECT_EQ([b target], target);
        }
    }
    [ZNKeyValueIBConnector setTargetActionForObject:nil];
    [ZNKeyValueIBConnector setTargetActionForObject:@"a string"];
}

// ---- Bad input ----

TEST_F(AppKitNib, BadNibsLoadNothingAndNeverCrash) {
    NibWriter good(home(), "Truncated");
    good.add(@"Button1", newButton(@"One"));
    good.add(@"Code", codeObject(@"set x 1"));
    good.write();
    NSString *objects = ns(good.path() + "/objects.gorm");
    NSData *whole = [NSData dataWithContentsOfFile:objects];
    [[whole subdataWithRange:NSMakeRange(0, [whole length] / 2)] writeToFile:objects atomically:NO];
    EXPECT_FALSE(load(good.path(), owner));

    NibWriter version(home(), "Version");
    version.add(@"Code", codeObject(@"set x 1"));
    [ZNInterpCode setVersion:600];
    version.write();
    [ZNInterpCode setVersion:500];
    LogCapture log;
    EXPECT_FALSE(load(version.path(), owner));
    EXPECT_TRUE(log.contains("ZNInterpCode: unknown archive version 600")) << log.text();

    std::string xib = home() + "/Unknown.xib";
    const char *text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<document type=\"com.apple.InterfaceBuilder3.Cocoa.XIB\" version=\"3.0\">\n"
        "  <objects>\n"
        "    <customObject id=\"-2\" userLabel=\"File's Owner\" customClass=\"KelNibOwner\"/>\n"
        "    <customObject id=\"5\" customClass=\"KelNoSuchClassAnywhere\"/>\n"
        "  </objects>\n"
        "</document>\n";
    [[NSData dataWithBytes:text length:strlen(text)] writeToFile:ns(xib) atomically:NO];
    id raised = ZNGuard([&] { load(xib, owner); });
    EXPECT_EQ(raised, nil);
}

// ---- Keyed nibs (".xib") ----

std::string proxyElement(const std::string &id, const std::string &language, unsigned flags) {
    return xib::object("ZNInterpNibProxy", id,
                       xib::str("languageName", language) + xib::integer("flags", flags));
}

std::string implementationElement(const std::string &id, const std::string &parentName,
                                  const std::string &parent, int version = 500) {
    return xib::object("ZNNibImplementation", id,
                       xib::integer("version", version) + xib::str("languageName", "Tcl") +
                           xib::str("parentName", parentName) +
                           xib::integer("flags", ZNNibImplementationInFile) +
                           xib::ref("parentObject", parent));
}

TEST_F(AppKitNib, XibResolvesProxiesImplementationsAndConnectors) {
    XibWriter nib(home(), "Keyed");
    // The implementation comes before its parent: the loader must not awake
    // the parent again after the code gave it its own awakeFromNib.
    nib.add("impl", implementationElement("impl", "Button1", "b1"));
    nib.add("b1", xib::button("b1", "Before"));
    nib.add("b2", xib::button("b2", "Plain"));
    nib.add("b3", xib::button("b3", "Third"));
    nib.add("interp", proxyElement("interp", "Tcl", ZNNibProxyDefault));
    nib.add("other", proxyElement("other", "Tcl", 0));
    nib.add("dict", xib::object("ZNDictionaryNibProxy", "dict", ""));
    nib.add("code", xib::object("ZNInterpCode", "code",
                                xib::str("languageName", "Tcl") +
                                    xib::str("code", "incr ::xibCode; return $self") +
                                    xib::boolean("execOnAwake", true)));
    nib.outlet("owner", "b1", "button");
    nib.outlet("owner", "interp", "interp");
    nib.outlet("owner", "other", "other");
    nib.outlet("owner", "dict", "dict");
    nib.connector("ZNKeyValueIBConnector", "interp", "b1", "xibOk");
    nib.connector("ZNXvarIBConnector", "interp", "b2", "xibPlain");
    nib.connector("ZNKeyValueIBConnector", "other", "b3", "xibOther");
    nib.file("Button1.tcl", "$self setTitle: {From Tcl}\n"
                            "category $self { - (void)awakeFromNib { incr ::xibAwoken } }\n");
    tcl(interp, @"set ::xibAwoken 0; set ::xibCode 0; unset -nocomplain ::xibOk ::xibOther");
    LogCapture log;
    ASSERT_TRUE(load(nib.write(), owner));
    EXPECT_FALSE(log.contains("Assertion failed")) << log.text();

    // The implementation found its file beside the nib and awoke once.
    ASSERT_TRUE([owner->button isKindOfClass:[NSButton class]]);
    EXPECT_STREQ([[owner->button title] UTF8String], "From Tcl");
    EXPECT_EQ(tcl(interp, @"set ::xibAwoken"), "1");
    EXPECT_EQ(tcl(interp, @"set ::xibCode"), "1");
    // Proxies gave their real objects to outlets and connectors.
    EXPECT_EQ(owner->interp, interp);
    ASSERT_TRUE([owner->other isKindOfClass:[ZNInterp class]]);
    EXPECT_NE(owner->other, interp);
    EXPECT_TRUE([owner->dict isKindOfClass:[NSMutableDictionary class]]);
    EXPECT_EQ(tcl(interp, @"$xibOk title"), "From Tcl");
    EXPECT_EQ([owner->button target], owner -> button);
    EXPECT_TRUE(sel_isEqual([owner->button action], @selector(action:)));
    EXPECT_EQ(tcl(interp, @"$xibPlain title"), "Plain");
    EXPECT_EQ(tcl(owner->other, @"$xibOther title"), "Third");
    EXPECT_EQ(tcl(interp, @"info exists ::xibOther"), "0");

    // A second copy has its own dictionary.
    id first = [[owner->dict retain] autorelease];
    ASSERT_TRUE(load(nib.path(), owner));
    EXPECT_NE(first, owner->dict);
    EXPECT_EQ(tcl(interp, @"set ::xibAwoken"), "2");
}

TEST_F(AppKitNib, BadXibsNeverCrash) {
    struct Case {
        const char *name;
        std::string element;
        bool connectorWithoutEnd;
        const char *logged;
    } cases[] = {
        {"an implementation of an unknown version",
         implementationElement("impl", "Button1", "b1", 600), false,
         "ZNNibImplementation: unknown archive version 600"},
        {"an implementation whose file is missing", implementationElement("impl", "Gone", "b1"),
         false, "Tcl(Gone)"},
        {"a connector missing an end", "", true, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        XibWriter nib(home(), "BadKeyed");
        nib.add("b1", xib::button("b1", "One"));
        nib.add("interp", proxyElement("interp", "Tcl", ZNNibProxyDefault));
        if (!k.element.empty())
            nib.add("impl", k.element);
        if (k.connectorWithoutEnd)
            nib.connector("ZNKeyValueIBConnector", "interp", "", "xibNoEnd");
        nib.outlet("owner", "b1", "button");
        LogCapture log;
        testing::internal::CaptureStderr();
        id raised = ZNGuard([&] { load(nib.write(), owner); });
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(raised, nil);
        EXPECT_TRUE(log.contains(k.logged) || shown.find(k.logged) != std::string::npos)
            << log.text() << shown;
    }
}
} // namespace
