// The Tcl interpreter object seen from Objective-C: evaluation, errors,
// invocation of stored code, scopes, slaves and the library path.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include "LogCapture.h"
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#import <KelCore/ZNNamespace.h>
#include <KelTcl/KelTcl.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <KelTcl/ZNTclObject.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Interactors: one that keeps what it is given to print, one that raises.
@interface KTPrinter : NSObject {
  @public
    NSMutableString *printed;
}
- (void)printOut:(NSString *)text;
@end
@implementation KTPrinter
- (id)init {
    if ((self = [super init]))
        printed = [NSMutableString new];
    return self;
}
- (void)dealloc {
    [printed release];
    [super dealloc];
}
- (void)printOut:(NSString *)text {
    [printed appendString:text];
}
@end

@interface KTFailingPrinter : NSObject
- (void)printOut:(NSString *)text;
@end
@implementation KTFailingPrinter
- (void)printOut:(NSString *)text {
    (void)text;
    [NSException raise:@"KTPrinterGone" format:@"cannot print"];
}
@end

namespace {

ZNKelTclInterp *Interp() { return [ZNKelTclInterp getDefaultInterp]; }

std::string Str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

// The result's text, or "error: " and the reason.
std::string Eval(ZNKelTclInterp *interp, NSString *code, id scope = nil) {
    std::string text;
    id e = ZNGuard([&] {
        text = Str([[interp evaluate:code interactor:nil debugger:nil scope:scope
                          otherFlags:0] representation]);
    });
    return e ? "error: " + Str([e reason]) : text;
}

NSException *EvalError(ZNKelTclInterp *interp, NSString *code, id scope = nil) {
    return ZNGuard(
        [&] { [interp evaluate:code interactor:nil debugger:nil scope:scope otherFlags:0]; });
}

std::string Info(NSException *e, NSString *key) {
    return Str([[[e userInfo] objectForKey:key] representation]);
}

// A Tcl command that raises an NSException, converted as every command must.
NSException *gRaised;
int RaiserCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    id e = ZNGuard([] { [gRaised raise]; });
    return KelTcl_ErrorFromException(interp, e);
}

// A Tcl command that invokes stored code again from inside an invocation.
int ReinvokeCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    ZNKelTclInterp *object = [ZNKelTclInterp interpForTclInterp:interp];
    id e = ZNGuard([&] {
        id inner = [object compileAndLoad:@"set self" scope:nil otherFlags:0];
        NSArray *args = [NSArray arrayWithObjects:@"inner", @"cmd", @"s", nil];
        [object invoke:inner arguments:args interactor:nil debugger:nil scope:nil otherFlags:0];
    });
    return e ? KelTcl_ErrorFromException(interp, e) : TCL_OK;
}

} // namespace

TEST(KelTclInterp, EvaluatesTextAndFiles) {
    ZNKelTclInterp *interp = Interp();
    ASSERT_NE(interp, nil);
    EXPECT_EQ(interp, [ZNKelTclInterp defaultInterp]);
    EXPECT_EQ(Eval(interp, @"return 5"), "5");
    EXPECT_EQ(Eval(interp, @"info commands ::keltcl::config"), "::keltcl::config");
    EXPECT_EQ(Str([interp shortDescription]).rfind("Default Tcl interp: ", 0), 0u);

    NSString *file = [NSString stringWithFormat:@"%s/eval.tcl", getenv("KEL_TEST_HOME")];
    ASSERT_TRUE([@"set x 7\nexpr {$x * 2}\n" writeToFile:file atomically:NO]);
    EXPECT_EQ(Str([[interp evaluateFile:file interactor:nil debugger:nil scope:nil
                             otherFlags:0] representation]),
              "14");
    ASSERT_TRUE([@"error {in file}\n" writeToFile:file atomically:NO]);
    NSException *e = ZNGuard([&] { [interp evalFile:file]; });
    EXPECT_EQ(Str([e name]), "ZNTclException");
    EXPECT_EQ(Info(e, @"result"), "in file");
    e = ZNGuard(
        [&] { [interp evaluateFile:nil interactor:nil debugger:nil scope:nil otherFlags:0]; });
    EXPECT_EQ(Str([e reason]), "evaluate *nil* file");
}

TEST(KelTclInterp, ErrorsBecomeTclExceptionsWithVerboseOrPlainReason) {
    ZNKelTclInterp *interp = Interp();
    NSException *e = EvalError(interp, @"proc fails {} { error boom {} {MY CODE} }; fails");
    ASSERT_NE(e, nil);
    EXPECT_EQ([e name], ZNTclException);
    NSDictionary *info = [e userInfo];
    EXPECT_EQ(Info(e, @"result"), "boom");
    EXPECT_EQ(Info(e, @"errorCode"), "MY CODE");
    EXPECT_EQ([[info objectForKey:@"rc"] intValue], TCL_ERROR);
    EXPECT_EQ([info objectForKey:@"interp"], interp);
    // The reason is the error trace by default ...
    EXPECT_EQ(Str([e reason]), Info(e, @"errorInfo"));
    EXPECT_NE(Str([e reason]).find("boom\n    while executing"), std::string::npos);
    // ... and the message alone with VerboseErrors off.
    KelTcl_Config_VerboseErrors = 0;
    e = EvalError(interp, @"fails");
    KelTcl_Config_VerboseErrors = 1;
    EXPECT_EQ(Str([e reason]), "boom");
}

TEST(KelTclInterp, ExceptionsKeepTheirIdentityThroughTcl) {
    ZNKelTclInterp *interp = Interp();
    gRaised = [[NSException alloc] initWithName:@"Odd" reason:@"because" userInfo:nil];
    Tcl_CreateObjCommand([interp tclInterp], "raiser", RaiserCmd, NULL, NULL);
    // Through a Tcl procedure and back to Objective-C: the very same object.
    NSException *e = EvalError(interp, @"proc viaTcl {} { raiser }; viaTcl");
    EXPECT_EQ(e, gRaised);
    // Inside Tcl the error carries the exception and shows its name and reason.
    EXPECT_EQ(Eval(interp, @"list [catch raiser m] $m [lindex $errorCode 0]"),
              "1 {Odd because} NSEXCEPTION");
    [gRaised release];
    gRaised = nil;
}

TEST(KelTclInterp, TclExceptionRestoresItsStateInTcl) {
    ZNKelTclInterp *interp = Interp();
    Tcl_Interp *tcl = [interp tclInterp];
    NSException *e = EvalError(interp, @"error restored {} {CODE 7}");
    ASSERT_NE(e, nil);
    Tcl_ResetResult(tcl);
    EXPECT_EQ(KelTcl_ErrorFromException(tcl, e), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "restored");
    Tcl_Obj *options = Tcl_GetReturnOptions(tcl, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1), *code = NULL;
    Tcl_IncrRefCount(key);
    Tcl_DictObjGet(NULL, options, key, &code);
    EXPECT_STREQ(code ? Tcl_GetString(code) : "", "CODE 7");
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);

    // The return code travels too.
    Tcl_SetObjResult(tcl, Tcl_NewStringObj("three", -1));
    NSException *other = KelTcl_ExceptionFromError(tcl, TCL_BREAK);
    Tcl_ResetResult(tcl);
    EXPECT_EQ(KelTcl_ErrorFromException(tcl, other), TCL_BREAK);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "three");

    // The core's own exception gives its reason; a malformed one still an error.
    NSException *core = [NSException exceptionWithName:ZNKelSysException
                                                reason:@"core says"
                                              userInfo:nil];
    EXPECT_EQ(KelTcl_ErrorFromException(tcl, core), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "core says");
    LogCapture log;
    NSException *bare = [NSException exceptionWithName:ZNTclException
                                                reason:@"no info"
                                              userInfo:nil];
    EXPECT_EQ(KelTcl_ErrorFromException(tcl, bare), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "no info");
    EXPECT_TRUE(log.contains("Assertion failed"));
}

TEST(KelTclInterp, WrappingTwiceGivesTheSameObjectAndWarns) {
    ZNKelTclInterp *interp = Interp();
    EXPECT_EQ([ZNKelTclInterp interpForTclInterp:[interp tclInterp]], interp);
    LogCapture log;
    ZNKelTclInterp *again = [[ZNKelTclInterp alloc] initWithTclInterp:[interp tclInterp]];
    EXPECT_EQ(again, interp);
    EXPECT_TRUE(log.contains("initWithTclInterp: Tcl_Interp already wrapped!")) << log.text();
    [again release];
    EXPECT_EQ([ZNKelTclInterp interpForTclInterp:NULL], nil);
    EXPECT_EQ([[ZNKelTclInterp alloc] initWithTclInterp:NULL], nil);
}

TEST(KelTclInterp, InvokeBindsItsArguments) {
    ZNKelTclInterp *interp = Interp();
    auto invoke = [&](NSString *source, NSArray *args) {
        id code = [interp compileAndLoad:source scope:nil otherFlags:0];
        return Str([[interp invoke:code
                         arguments:args
                        interactor:nil
                          debugger:nil
                             scope:nil
                        otherFlags:0] representation]);
    };
    EXPECT_EQ(invoke(@"list $self $_cmd $sender",
                     [NSArray arrayWithObjects:@"me", @"doIt:", @"you", nil]),
              "me doIt: you");
    EXPECT_EQ(invoke(@"list $self $_cmd $arg0 $arg1 [info exists sender]",
                     [NSArray arrayWithObjects:@"me", @"a:b:", @"x", @"y", nil]),
              "me a:b: x y 0");
    EXPECT_EQ(invoke(@"set self", [NSArray arrayWithObjects:@"only", @"two", nil]), "only");

    // A nested invocation leaves the outer one's variables alone.
    Tcl_CreateObjCommand([interp tclInterp], "reinvoke", ReinvokeCmd, NULL, NULL);
    EXPECT_EQ(invoke(@"reinvoke; list $self $sender",
                     [NSArray arrayWithObjects:@"outer", @"cmd", @"s", nil]),
              "outer s");

    NSException *e =
        ZNGuard([&] { invoke(@"error inside", [NSArray arrayWithObjects:@"a", @"b", nil]); });
    EXPECT_EQ([e name], ZNTclException);
    EXPECT_EQ(Eval(interp, @"namespace exists ::keltcl::__tmp_eval__0"), "0");

    e = ZNGuard([&] { invoke(@"set self", [NSArray arrayWithObjects:@"a", nil]); });
    EXPECT_EQ(Str([e name]), "NSInvalidArgumentException");
    EXPECT_EQ(Str([e reason]),
              "-[ZNKelTclInterp invoke:arguments:interactor:debugger:scope:otherFlags:] "
              "needs at least two arguments");
}

TEST(KelTclInterp, NamespaceScopes) {
    ZNKelTclInterp *interp = Interp();
    EXPECT_EQ([interp getNamespaceNamed:@"zt" inNamespace:nil create:NO], nil);
    ZNNamespace *ns = [interp getNamespaceNamed:@"zt" inNamespace:nil create:YES];
    ASSERT_NE(ns, nil);
    ZNNamespace *inner = [interp getNamespaceNamed:@"in" inNamespace:ns create:YES];
    EXPECT_EQ(Eval(interp, @"namespace current", ns), "::zt");
    EXPECT_EQ(Eval(interp, @"namespace current", inner), "::zt::in");
    EXPECT_EQ(Eval(interp, @"namespace current", ZNScopeGlobal), "::");

    [interp setVariableNamed:@"v"
                     inScope:inner
                     toValue:[ZNTclObject valueWithStringValue:@"9"]
                  otherFlags:0];
    EXPECT_EQ(Eval(interp, @"set ::zt::in::v"), "9");
    EXPECT_EQ(Str([[interp getValueForVariableNamed:@"v" inScope:inner
                                         otherFlags:0] representation]),
              "9");
    [interp setVariableNamed:@"g(k)"
                     inScope:nil
                     toValue:[ZNTclObject valueWithStringValue:@"e"]
                  otherFlags:0];
    EXPECT_EQ(Eval(interp, @"set g(k)"), "e");

    NSException *e =
        ZNGuard([&] { [interp getValueForVariableNamed:@"missing" inScope:ns otherFlags:0]; });
    EXPECT_EQ([e name], ZNTclException);
    e = EvalError(interp, @"set x 1", [NSNumber numberWithInt:3]);
    EXPECT_EQ(Info(e, @"result"), "illegal scope");
    EXPECT_EQ([interp currentScope], ZNScopeGlobal);
}

TEST(KelTclInterp, SlaveWrappedThenDeleted) {
    ZNKelTclInterp *interp = Interp();
    ZNKelTclInterp *slave = [interp createSlave:@"kid" safe:NO];
    ASSERT_NE(slave, nil);
    EXPECT_EQ(Str([interp pathForSlaveInterp:slave]), "kid");
    EXPECT_EQ([slave masterInterp], interp);
    EXPECT_EQ([interp slaveInterpWithPath:@"kid"], slave);
    EXPECT_FALSE([slave isDead]);
    Eval(interp, @"interp delete kid");
    EXPECT_TRUE([slave isDead]);
    EXPECT_EQ([slave tclInterp], nullptr);
    EXPECT_EQ([interp slaveInterpWithPath:@"kid"], nil);
    NSException *e = ZNGuard([&] { [slave evalString:@"set a 1"]; });
    EXPECT_EQ(Str([e name]), "NSGenericException");

    // A freed wrapper of a live slave deletes its slave.
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    [interp createSlave:@"kid2" safe:YES];
    EXPECT_EQ(Eval(interp, @"interp exists kid2"), "1");
    [pool release];
    EXPECT_EQ(Eval(interp, @"interp exists kid2"), "0");
}

TEST(KelTclInterp, LibraryPathKeepsBlanksAndBraces) {
    ZNKelTclInterp *interp = Interp();
    EXPECT_EQ(Eval(interp, @"auto_reset"), "");
    NSUInteger before = [[interp libPath] count];
    [interp addToLibPath:@"/opt/with space/lib"];
    [interp addToLibPath:@"/odd{brace"];
    NSArray *path = [interp libPath];
    ASSERT_EQ([path count], before + 2);
    EXPECT_EQ(Str([path objectAtIndex:before]), "/opt/with space/lib");
    EXPECT_EQ(Str([path lastObject]), "/odd{brace");
    EXPECT_EQ(Eval(interp, @"lindex $auto_path end-1"), "/opt/with space/lib");

    [interp setLibPath:[NSArray arrayWithObjects:@"/a b", @"/c", nil]];
    EXPECT_EQ(Eval(interp, @"llength $auto_path"), "2");
    NSArray *expected = [NSArray arrayWithObjects:@"/a b", @"/c", nil];
    EXPECT_TRUE([[interp libPath] isEqual:expected]);
    [interp setLibPath:[path subarrayWithRange:NSMakeRange(0, before)]];
}

// A Tcl command whose warning goes to the interactor of the running evaluation.
constexpr const char *kWarn = "[ZNKelTclInterp defaultInterp] setVariableNamed: w inScope: [@ "
                              "bogus] toValue: 1 otherFlags: 0";
constexpr const char *kWarning = "WARNING: illegal scope in setVariable; assuming global\n";

TEST(KelTclInterp, EvaluationsPutTheCallersInteractorBack) {
    ZNKelTclInterp *interp = Interp();
    KTPrinter *outer = [[KTPrinter new] autorelease];
    KTPrinter *inner = [[KTPrinter new] autorelease];
    NSString *file = [NSString stringWithFormat:@"%s/warn.tcl", getenv("KEL_TEST_HOME")];
    ASSERT_TRUE([[NSString stringWithUTF8String:kWarn] writeToFile:file atomically:NO]);
    id code = [interp compileAndLoad:[NSString stringWithUTF8String:kWarn] scope:nil otherFlags:0];
    NSArray *args = [NSArray arrayWithObjects:@"me", @"cmd", nil];
    NSString *nested = [NSString
        stringWithFormat:@"[ZNKelTclInterp defaultInterp] evalString: {set x 1}; %s", kWarn];
    std::vector<std::pair<const char *, std::function<void()>>> runs = {
        {"evaluate",
         [&] { [interp evaluate:nested interactor:inner debugger:nil scope:nil otherFlags:0]; }},
        {"file",
         [&] { [interp evaluateFile:file interactor:inner debugger:nil scope:nil otherFlags:0]; }},
        {"invoke",
         [&] {
             [interp invoke:code
                  arguments:args
                 interactor:inner
                   debugger:nil
                      scope:nil
                 otherFlags:0];
         }},
    };
    for (auto &run : runs) {
        [interp _setInteractor:outer];
        [inner->printed setString:@""];
        EXPECT_EQ(ZNGuard(run.second), nil) << run.first;
        EXPECT_EQ(Str(inner->printed), kWarning) << run.first;
        EXPECT_EQ([interp _interactor], outer) << run.first;
    }
    [interp _setInteractor:nil];
    Eval(interp, @"set x 1");
    EXPECT_EQ([interp _interactor], nil);
}

TEST(KelTclInterp, AWarningAnInteractorCannotPrintGoesToTheLog) {
    ZNKelTclInterp *interp = Interp();
    id printers[] = {[[NSObject new] autorelease], [[KTFailingPrinter new] autorelease]};
    for (id printer : printers) {
        LogCapture log;
        NSException *e = ZNGuard([&] {
            [interp evaluate:[NSString stringWithUTF8String:kWarn]
                  interactor:printer
                    debugger:nil
                       scope:nil
                  otherFlags:0];
        });
        EXPECT_EQ(e, nil) << Str([e reason]);
        EXPECT_TRUE(log.contains("KelTcl WARNING: illegal scope in setVariable; assuming global"))
            << log.text();
        EXPECT_EQ([interp _interactor], nil);
    }
}

TEST(KelTclInterp, ReplacedLibraryPathsCanBeRestored) {
    ZNKelTclInterp *interp = Interp();
    NSArray *saved = [interp libPath];
    ASSERT_TRUE([saved
        containsObject:[NSString stringWithUTF8String:Eval(interp, @"info library").c_str()]]);
    NSArray *bare = [NSArray arrayWithObjects:@"/nonexistent/one", nil];
    for (int round = 0; round < 2; round++) {
        NSException *e = ZNGuard([&] {
            [interp setLibPath:bare];
            [interp setLibPath:[NSArray arrayWithObjects:@"/nonexistent/two", nil]];
            [interp setLibPath:saved];
        });
        EXPECT_EQ(e, nil) << Str([e reason]);
        EXPECT_TRUE([[interp libPath] isEqual:saved]) << Str([[interp libPath] description]);
        // What Tcl's library autoloads is found again.
        EXPECT_EQ(Eval(interp, @"auto_load parray"), "1");
    }
    EXPECT_EQ(ZNGuard([&] { [interp addToLibPath:@"/nonexistent/three"]; }), nil);
    [interp setLibPath:saved];
}

TEST(KelTclInterp, ObjectNameCommandQuotesTheName) {
    ZNKelTclInterp *interp = Interp();
    NSString *command = [ZNKelTclInterp lookupObjectNameCommand:@"[set ::hit 1]"];
    Eval(interp, [NSString stringWithFormat:@"catch {set r %@}", command]);
    EXPECT_EQ(Eval(interp, @"info exists ::hit"), "0");
    EXPECT_EQ(Str([ZNKelTclInterp lookupObjectNameCommand:@"NSObject"]),
              "[keltcl::lookup NSObject]");
    EXPECT_EQ(
        Eval(interp, [@"return " stringByAppendingString:[ZNKelTclInterp
                                                             lookupObjectNameCommand:@"NSObject"]]),
        "NSObject");
}

TEST(KelTclInterp, DecodedInterpreterIsFreshAndBare) {
    ZNKelTclInterp *interp = Interp();
    NSData *data = [NSArchiver archivedDataWithRootObject:interp];
    ZNKelTclInterp *copy = [NSUnarchiver unarchiveObjectWithData:data];
    ASSERT_NE(copy, nil);
    EXPECT_NE(copy, interp);
    EXPECT_NE([copy tclInterp], [interp tclInterp]);
    EXPECT_FALSE([copy isDead]);
    EXPECT_EQ(Eval(copy, @"list [expr {1 + 1}] [namespace exists ::keltcl]"), "2 0");
}

TEST(KelTclInterp, InstallationReadsDefaultsAndCanRepeat) {
    Interp();
    Tcl_Interp *tcl = Tcl_CreateInterp();
    [[NSUserDefaults standardUserDefaults] setBool:NO forKey:@"ZNTcl_DescribeValueObjects"];
    ASSERT_EQ(KelTcl_Init(tcl), TCL_OK) << Tcl_GetStringResult(tcl);
    EXPECT_EQ(KelTcl_Config_DescribeValueObjects, 0);
    EXPECT_EQ(Str(KelTcl_ObjectDescription(@"text")), Str(ZNId_ToString(@"text")));
    // Installing into the same interpreter again finds what is there.
    ASSERT_EQ(KelTcl_Init(tcl), TCL_OK) << Tcl_GetStringResult(tcl);
    ASSERT_EQ(Tcl_Eval(tcl, "::keltcl::config Tcl_DescribeValueObjects 1"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "0");
    EXPECT_EQ(Str(KelTcl_ObjectDescription(@"text")), Str(ZNId_ToString(@"text")) + " text");
    [[NSUserDefaults standardUserDefaults] removeObjectForKey:@"ZNTcl_DescribeValueObjects"];
    Tcl_DeleteInterp(tcl);
}
