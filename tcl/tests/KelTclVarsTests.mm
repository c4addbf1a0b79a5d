// Tcl variables over C state: linked C variables, and instance variables
// as variables of stored code and of code that extends an object.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include "LogCapture.h"
#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNException.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <KelTcl/ZNTclObject.h>

#include "vars/KelTclVars.h"

#include <string>

@interface KTVarsHolder : NSObject {
  @public
    int count;
    double ratio;
    NSString *title;
    _Complex double z;
    unsigned mode : 3;
    unsigned level : 4;
}
@end
@implementation KTVarsHolder
@end

namespace {

ZNKelTclInterp *Interp() { return [ZNKelTclInterp getDefaultInterp]; }
Tcl_Interp *Tcl() { return [Interp() tclInterp]; }

std::string Str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

// The result's text, or "error: " and the message.
std::string Tcl(const char *script) {
    int rc = Tcl_Eval(Tcl(), script);
    std::string text = Tcl_GetStringResult(Tcl());
    return rc == TCL_OK ? text : "error: " + text;
}

// -invoke: of stored code with self bound to `object`.
std::string Invoke(id object, NSString *code) {
    ZNKelTclInterp *interp = Interp();
    std::string text;
    id e = ZNGuard([&] {
        id compiled = [interp compileAndLoad:code scope:nil otherFlags:0];
        id receiver = [ZNTclObject valueWithTclObjectValue:KelTcl_NewObjFromId(object, NULL)];
        NSArray *args = [NSArray arrayWithObjects:receiver, @"cmd", @"sender", nil];
        text = Str([[interp invoke:compiled
                         arguments:args
                        interactor:nil
                          debugger:nil
                             scope:nil
                        otherFlags:0] representation]);
    });
    return e ? "error: " + Str([e reason]) : text;
}

struct HookIvarsOff {
    unsigned char saved = KelTcl_Config_HookIvars;
    HookIvarsOff() { KelTcl_Config_HookIvars = 0; }
    ~HookIvarsOff() { KelTcl_Config_HookIvars = saved; }
};

} // namespace

TEST(KelTclLinkedVar, ReadsAndWritesBothWaysAndSurvivesUnset) {
    static int cell = 3;
    ASSERT_EQ(KelTcl_LinkVar(Tcl(), "vtCell", &cell, "i"), TCL_OK) << Tcl_GetStringResult(Tcl());
    EXPECT_TRUE(KelTcl_IsLinkedVar(Tcl(), "vtCell"));
    EXPECT_EQ(Tcl("set vtCell 7"), "7");
    EXPECT_EQ(cell, 7);
    cell = 11;
    EXPECT_EQ(Tcl("set vtCell"), "11");
    EXPECT_EQ(Tcl("proc vtRead {} { global vtCell; incr vtCell }; vtRead"), "12");
    EXPECT_EQ(cell, 12);
    // A wrong value is refused with the converter's message; C keeps its value.
    EXPECT_EQ(Tcl("set vtCell abc"),
              "error: can't set \"vtCell\": expected integer but got \"abc\"");
    EXPECT_EQ(cell, 12);
    EXPECT_EQ(Tcl("set vtCell"), "12");
    // An unset puts the link back.
    EXPECT_EQ(Tcl("unset vtCell; set vtCell"), "12");
    EXPECT_TRUE(KelTcl_IsLinkedVar(Tcl(), "vtCell"));
    cell = 13;
    EXPECT_EQ(Tcl("set vtCell"), "13");

    KelTcl_UnlinkVar(Tcl(), "vtCell");
    EXPECT_FALSE(KelTcl_IsLinkedVar(Tcl(), "vtCell"));
    cell = 20;
    EXPECT_EQ(Tcl("set vtCell"), "13");
    EXPECT_EQ(Tcl("set vtCell 5"), "5");
    EXPECT_EQ(cell, 20);
    KelTcl_UnlinkVar(Tcl(), "vtCell"); // not linked: nothing
}

TEST(KelTclLinkedVar, RefusesBadLinks) {
    static double cell;
    struct Case {
        const char *name, *type;
        void *address;
        const char *message;
    } cases[] = {
        {"v", NULL, &cell, "invalid type encoding \"NULL\""},
        {"v", "<v@:>", &cell, "invalid type encoding \"<v@:>\""},
        {"v", "{broken", &cell, "invalid type encoding \"{broken\""},
        {NULL, "d", &cell, "invalid variable name \"NULL\""},
        {"a b", "d", &cell, "invalid variable name \"a b\""},
        {"9v", "d", &cell, "invalid variable name \"9v\""},
        {"a::b", "d", &cell, "invalid variable name \"a::b\""},
        {"v", "d", NULL, "cannot link variable \"v\" to a NULL address"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KelTcl_LinkVar(Tcl(), c.name, c.address, c.type), TCL_ERROR);
        EXPECT_STREQ(Tcl_GetStringResult(Tcl()), c.message);
    }
}

TEST(KelTclLinkedVar, InitialReadAndObjects) {
    static double ratio = 2.5;
    static _Complex double z;
    static id object = nil;
    KelTcl_LinkNoInitialRead = 0;
    EXPECT_EQ(KelTcl_LinkVar(Tcl(), "vtRatio", &ratio, "d"), TCL_OK);
    // A value that cannot be read fails the link at once.
    EXPECT_EQ(KelTcl_LinkVar(Tcl(), "vtComplex", &z, "jd"), TCL_ERROR);
    KelTcl_LinkNoInitialRead = 1;
    EXPECT_FALSE(KelTcl_IsLinkedVar(Tcl(), "vtComplex"));
    EXPECT_EQ(Tcl("set vtRatio"), "2.5");
    // An object variable owns what it holds.
    ASSERT_EQ(KelTcl_LinkVar(Tcl(), "vtObject", &object, "@"), TCL_OK);
    EXPECT_EQ(Tcl("set vtObject [NSMutableArray array]; $vtObject count"), "0");
    EXPECT_TRUE([object isKindOfClass:[NSMutableArray class]]);
    KelTcl_UnlinkVar(Tcl(), "vtRatio");
    KelTcl_UnlinkVar(Tcl(), "vtObject");
    Tcl("unset vtObject");
    KelTcl_RunPendingReleases();
    EXPECT_EQ([object retainCount], 1u) << "the C variable's own reference";
}

TEST(KelTclLinkedVar, RegisteredGlobalResolvesOnFirstUse) {
    static long counter = 41;
    ZNDStr err;
    ZNDStr_Init(&err);
    ZNCFunEntry *entry = ZNCFun_DefineGlobal("vtCounter", "q", &counter, &err);
    ASSERT_TRUE(entry) << err.string;
    ASSERT_EQ(KelTcl_LinkGlobal(Tcl(), "vtCounter", entry), TCL_OK);
    EXPECT_EQ(Tcl("incr vtCounter"), "42");
    EXPECT_EQ(counter, 42);
    KelTcl_UnlinkVar(Tcl(), "vtCounter");

    // Only globals can be linked.
    ZNCFunEntry *function = ZNCFun_DefineFunction("vtFunction", "v", &err);
    ASSERT_TRUE(function) << err.string;
    LogCapture log;
    EXPECT_EQ(KelTcl_LinkGlobal(Tcl(), "vtFunction", function), TCL_ERROR);
    EXPECT_NE(log.text().find("Assertion failed"), std::string::npos);
    ZNDStr_Clear(&err);
}

TEST(KelTclLinkedVar, InterpreterMethodsLinkAndRaise) {
    static unsigned short cell = 9;
    ZNKelTclInterp *interp = Interp();
    [interp linkVariableName:@"vtShort" typeEncoding:"S" address:&cell];
    // Linking again replaces the link.
    [interp linkVariableName:@"vtShort" typeEncoding:"S" address:&cell];
    EXPECT_EQ(Tcl("set vtShort 65535"), "65535");
    EXPECT_EQ(cell, 65535);
    NSException *e =
        ZNGuard([&] { [interp linkVariableName:@"bad name" typeEncoding:"S" address:&cell]; });
    ASSERT_TRUE(e);
    EXPECT_EQ(Str([e name]), Str(ZNTclException));
    EXPECT_EQ(Str([e reason]), "invalid variable name \"bad name\"");
    [interp unlinkVariableName:@"vtShort"];
    EXPECT_FALSE(KelTcl_IsLinkedVar(Tcl(), "vtShort"));
}

TEST(KelTclIvarScope, StoredCodeSeesIvarsOfSelf) {
    KTVarsHolder *holder = [[KTVarsHolder alloc] init];
    holder->count = 4;
    EXPECT_EQ(Invoke(holder, @"incr count 2; set ratio 0.5; set title hi; list $count $sender"),
              "6 sender");
    EXPECT_EQ(holder->count, 6);
    EXPECT_EQ(holder->ratio, 0.5);
    EXPECT_EQ(Str(holder->title), "hi");
    // Nothing is left behind in the global namespace.
    EXPECT_EQ(Tcl("info exists ::count"), "0");
    [holder release];
}

TEST(KelTclIvarScope, BitFieldsKeepTheirNeighbours) {
    KTVarsHolder *holder = [[KTVarsHolder alloc] init];
    holder->mode = 5;
    EXPECT_EQ(Invoke(holder, @"set level 9; list $mode $level [ivarset $self level 12]"), "5 9 12");
    EXPECT_EQ(holder->mode, 5u);
    EXPECT_EQ(holder->level, 12u);
    [holder release];
}

TEST(KelTclIvarScope, ConversionErrorsAreTclErrorsAndTheIvarKeepsItsValue) {
    KTVarsHolder *holder = [[KTVarsHolder alloc] init];
    holder->count = 8;
    EXPECT_EQ(Invoke(holder, @"list [catch {set count abc} m] $m $count [set count 9]"),
              "1 {can't set \"count\": expected integer but got \"abc\"} 8 9");
    EXPECT_EQ(holder->count, 9);
    // A type the converters cannot read fails the read, and the next access works.
    EXPECT_EQ(Invoke(holder, @"list [catch {set z} m] $m [incr count]"),
              "1 {can't read \"z\": cannot convert from type \"jd\"} 10");
    [holder release];
}

TEST(KelTclIvarScope, HookIvarsOffLeavesOrdinaryVariables) {
    KTVarsHolder *holder = [[KTVarsHolder alloc] init];
    holder->count = 1;
    {
        HookIvarsOff off;
        EXPECT_EQ(Invoke(holder, @"set count 50"), "50");
        EXPECT_EQ(Invoke(holder, @"info exists count"), "0");
    }
    EXPECT_EQ(holder->count, 1);
    EXPECT_EQ(Invoke(holder, @"set count"), "1");
    [holder release];
}

TEST(KelTclIvarScope, ExtendingCodeSeesIvarsAsGlobals) {
    KTVarsHolder *holder = [[KTVarsHolder alloc] init];
    ZNKelTclInterp *interp = Interp();
    Tcl("set ::ratio global-ratio");
    id e = ZNGuard([&] { [interp extendObject:holder withSourceCode:@"set count 12; set ratio"]; });
    EXPECT_FALSE(e) << Str([e reason]);
    EXPECT_EQ(holder->count, 12);
    // An existing global keeps its meaning; the stand-ins are gone afterwards.
    EXPECT_EQ(holder->ratio, 0.0);
    EXPECT_EQ(Tcl("list $::ratio [info exists ::count]"), "global-ratio 0");
    e = ZNGuard([&] { [interp extendObject:holder withSourceCode:@"set count x"]; });
    ASSERT_TRUE(e);
    EXPECT_EQ(holder->count, 12);
    EXPECT_EQ(Tcl("info exists ::count"), "0");
    Tcl("unset ::ratio");
    [holder release];
}

TEST(KelTclIvarScope, HooksAnswerForTheCurrentSelf) {
    KTVarsHolder *holder = [[KTVarsHolder alloc] init];
    holder->count = 5;
    Tcl_Interp *tcl = Tcl();
    Tcl_SetVar2Ex(tcl, "self", NULL, KelTcl_NewObjFromId(holder, NULL), TCL_GLOBAL_ONLY);
    EXPECT_EQ(KelTcl_CurrentSelf(tcl), holder);
    Tcl_Obj *read = KelTcl_GetVarHook(tcl, "count", NULL, TCL_LEAVE_ERR_MSG);
    ASSERT_TRUE(read && read != (Tcl_Obj *)-1);
    EXPECT_STREQ(Tcl_GetString(read), "5");
    // Ordinary variables: other names, elements, self itself, the option off.
    EXPECT_EQ(KelTcl_GetVarHook(tcl, "other", NULL, 0), nullptr);
    EXPECT_EQ(KelTcl_GetVarHook(tcl, "count", "x", 0), nullptr);
    EXPECT_EQ(KelTcl_GetVarHook(tcl, "self", NULL, 0), nullptr);
    {
        HookIvarsOff off;
        EXPECT_EQ(KelTcl_GetVarHook(tcl, "count", NULL, 0), nullptr);
    }
    Tcl_Obj *bad = Tcl_NewStringObj("many", -1);
    Tcl_IncrRefCount(bad);
    EXPECT_EQ(KelTcl_SetVarHook(tcl, "count", NULL, bad, TCL_LEAVE_ERR_MSG), (Tcl_Obj *)-1);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "expected integer but got \"many\"");
    Tcl_DecrRefCount(bad);
    EXPECT_EQ(holder->count, 5);
    // A class object shows no instance variables.
    Tcl_SetVar2Ex(tcl, "self", NULL, KelTcl_NewObjFromId([KTVarsHolder class], NULL),
                  TCL_GLOBAL_ONLY);
    EXPECT_EQ(KelTcl_GetVarHook(tcl, "isa", NULL, 0), nullptr);
    Tcl_UnsetVar2(tcl, "self", NULL, TCL_GLOBAL_ONLY);
    EXPECT_EQ(KelTcl_CurrentSelf(tcl), (id)-1);
    [holder release];
}

TEST(KelTclIvarScope, BodyHeadNamesTheWordsAndSkipsFormals) {
    Tcl_Obj *formals = Tcl_NewStringObj("self _cmd n {m 2}", -1);
    Tcl_IncrRefCount(formals);
    ZNDStr head;
    ZNDStr_Init(&head);
    KelTclVars_BodyHead(Tcl(), "incr count $n\nset m $self(x)", -1, formals, &head);
    EXPECT_STREQ(head.string, "::keltcl::__ivars__ {incr count set x}; ");
    EXPECT_STREQ(KelTclVars_SkipHead(head.string), "");
    ZNDStr_SetLength(&head, 0);
    KelTclVars_BodyHead(Tcl(), "$n", -1, formals, &head);
    EXPECT_EQ(head.length, 0) << "no word to trace: no head";
    EXPECT_STREQ(KelTclVars_SkipHead("set x 1"), "set x 1");
    ZNDStr_Clear(&head);
    Tcl_DecrRefCount(formals);
}
