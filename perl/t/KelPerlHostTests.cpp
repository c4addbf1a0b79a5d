// The C level of the bridge, in a host that embeds Perl and links the
// framework: wrapping and unwrapping, classes, and the conversion hooks.
#include <gtest/gtest.h>

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

#include <KelCore/ZNDStr.h>
#include <KelPerl/KelPerl.h>
#include <objc/runtime.h>

#include <cstdlib>
#include <cstring>

#include "KelPerlTestFixtures.h"
#include "KelPerlTestPerl.h"

// Calls the bridge's C functions directly from a process that owns its Perl interpreters, and
// checks the results against retain and dealloc counts read from the fixtures. One interpreter is
// started on first use and shared; some tests start further ones beside it and end them. Under
// PERL_NO_GET_CONTEXT the Perl macros use a local my_perl, which is why tests open with dTHXa.
// Tests with several interpreters also move the thread's context with PERL_SET_CONTEXT, since the
// bridge calls name no interpreter. The shared interpreter must be started first, because it does
// the setup for the whole process.
extern "C" void boot_KelPerl(pTHX_ CV *cv);
extern "C" void boot_DynaLoader(pTHX_ CV *cv);

namespace {

// perl_parse calls this before it compiles the program, so both boot functions exist as Perl subs
// by the time -MKelPerl loads the module.
void xsInit(pTHX) {
    newXS("DynaLoader::boot_DynaLoader", boot_DynaLoader, __FILE__);
    newXS("KelPerl::bootstrap", boot_KelPerl, __FILE__);
}

// One interpreter for the process, started with the bridge loaded.
PerlInterpreter *runningPerl() {
    // Created on the first call and kept for the life of the process, so Perl state left by one
    // test is seen by the next.
    static PerlInterpreter *perl;
    if (perl)
        return perl;
    // Process-wide setup that has to come before the first perl_alloc. startPerl leaves it out and
    // relies on this function having run.
    PERL_SYS_INIT3(nullptr, nullptr, nullptr);
    perl = perl_alloc();
    perl_construct(perl);
    dTHXa(perl);
    // Moves END blocks from the end of perl_run to perl_destruct, so code evaluated after start-up
    // still runs ahead of them.
    PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
    std::string lib = "-I" KELPERL_TEST_LIB;
    // The program is -e0, which does nothing; without it perl would read a script from standard
    // input. The count passed to perl_parse is 4, leaving out the closing null.
    const char *argv[] = {"perl", lib.c_str(), "-MKelPerl", "-e0", nullptr};
    if (perl_parse(perl, xsInit, 4, const_cast<char **>(argv), nullptr) != 0 || perl_run(perl) != 0)
        ADD_FAILURE() << "perl did not start";
    return perl;
}

// Holds an error string for one scope: the destructor clears it even when a failed ASSERT returns
// early from the test.
struct Message {
    ZNDStr text;
    Message() { ZNDStr_Init(&text); }
    ~Message() { ZNDStr_Clear(&text); }
    std::string str() {
        // A null string reads as empty, so an untouched message compares equal to "".
        const char *s = ZNDStr_String(&text);
        return s ? s : "";
    }
};

int sHookCalls;
// Counts the call and passes it on to the default conversion. Nested elements raise the count only
// because that conversion comes back through the hook for them.
id countingHook(SV *value, ZNDStr *err, int *failed) {
    sHookCalls++;
    return KelPerl_SVToIdDefault(value, err, failed);
}

} // namespace

// Outside the unnamed namespace, so tests in other source files can share the same interpreter.
PerlInterpreter *KelPerlTest_Perl() { return runningPerl(); }

TEST(KelPerlHost, WrappingSharesOneRetainAndUnwrapsToTheObject) {
    dTHXa(runningPerl());
    id probe = reinterpret_cast<id>(KelPerlFixture_NewProbe(0));
    SV *first = sv_2mortal(newSV(0));
    SV *second = sv_2mortal(newSV(0));
    Message err;
    ASSERT_TRUE(KelPerl_WrapId(first, probe, &err.text)) << err.str();
    ASSERT_TRUE(KelPerl_WrapId(second, probe, &err.text)) << err.str();
    // Both references point at one referent; the second wrap finds the first one's instead of
    // making another.
    EXPECT_EQ(SvRV(first), SvRV(second));
    // One reference is the fixture's and one is the bridge's for the shared referent. A retain per
    // wrap would give 3.
    EXPECT_EQ(KelPerlFixture_RetainCount(reinterpret_cast<uintptr_t>(probe)), 2);
    // Starts at 1 so that the check below proves a successful call resets it.
    int failed = 1;
    EXPECT_EQ(KelPerl_UnwrapId(first, &err.text, &failed), probe);
    EXPECT_EQ(failed, 0);
    long before = KelPerlFixture_Deallocs();
    // The test's reference goes first, leaving the object to the bridge alone. The two SVs are
    // mortal and still alive here, so undef is assigned to each: the second assignment drops the
    // last Perl reference and with it the object.
    KelPerlFixture_Release(reinterpret_cast<uintptr_t>(probe));
    sv_setsv(first, &PL_sv_undef);
    sv_setsv(second, &PL_sv_undef);
    EXPECT_EQ(KelPerlFixture_Deallocs(), before + 1);
}

TEST(KelPerlHost, ClassesFromPerlValues) {
    dTHXa(runningPerl());
    struct Case {
        id object;
        int allowMeta;
        // Expected error text; empty means the conversion succeeds and gives back the same object.
        const char *message;
    } cases[] = {
        {reinterpret_cast<id>(objc_getClass("NSObject")), 0, ""},
        {reinterpret_cast<id>(object_getClass(reinterpret_cast<id>(objc_getClass("NSObject")))), 0,
         "class is metaclass"},
        {reinterpret_cast<id>(object_getClass(reinterpret_cast<id>(objc_getClass("NSObject")))), 1,
         ""},
        {reinterpret_cast<id>(KelPerlFixture_NewProbe(0)), 0, "not a class"},
        {nil, 0, ""},
    };
    for (const Case &c : cases) {
        SV *sv = sv_2mortal(newSV(0));
        Message err;
        ASSERT_TRUE(KelPerl_WrapId(sv, c.object, &err.text));
        int failed = 0;
        // The metaclass of NSObject is refused with allowMeta 0 and accepted with 1. A wrapped nil
        // gives a null class without failing, so callers must look at failed and not at the
        // result.
        Class cls = KelPerl_SVToClass(sv, &err.text, &failed, c.allowMeta);
        EXPECT_EQ(err.str(), c.message);
        EXPECT_EQ(failed, *c.message ? 1 : 0);
        if (!*c.message) {
            EXPECT_EQ(reinterpret_cast<id>(cls), c.object);
        }
    }
}

TEST(KelPerlHost, TheHookConvertsNestedElementsToo) {
    dTHXa(runningPerl());
    // Three inner values reach the hook: 1, 2 and the 3 stored under a. The hash key itself is not
    // counted.
    SV *value = eval_pv("[[1, 2], { a => 3 }, 'x']", TRUE);
    sHookCalls = 0;
    // Set for this one conversion only. Nothing between here and the reset can leave the test
    // early, so later tests do not run with the counter installed.
    KelPerl_SVToIdHook = countingHook;
    Message err;
    int failed = 0;
    id result = KelPerl_SVToId(value, &err.text, &failed);
    KelPerl_SVToIdHook = nullptr;
    EXPECT_EQ(failed, 0) << err.str();
    EXPECT_NE(result, nil);
    // The outer array, its three elements, and the three values inside them.
    EXPECT_EQ(sHookCalls, 7);
}

// The result is the directory that -I named, without the file name; a module that was not loaded
// gives null.
TEST(KelPerlHost, ModuleDirectoryOfTheLoadedModule) {
    dTHXa(runningPerl());
    char *directory = KelPerl_ModuleDirectory("KelPerl.pm");
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(std::string(directory), KELPERL_TEST_LIB);
    EXPECT_EQ(KelPerl_ModuleDirectory("NotLoaded.pm"), nullptr);
}

TEST(KelPerlHost, PredicatesAndModes) {
    dTHXa(runningPerl());
    struct Case {
        const char *code;
        // The last two columns are the same call with its final argument 0 and then 1.
        BOOL isNil, objectOrFalse, looksLike, looksLikeClass;
    } cases[] = {
        {"KelPerl::nil()", YES, YES, YES, YES},
        {"KelPerl::lookup('NSObject')", NO, YES, YES, YES},
        {"0", YES, YES, NO, NO},
        {"'NSObject'", NO, NO, NO, YES},
        {"'no class'", NO, NO, NO, NO},
        {"[]", NO, NO, NO, NO},
    };
    for (const Case &c : cases) {
        SV *value = eval_pv(c.code, TRUE);
        EXPECT_EQ(KelPerl_IsNil(value), c.isNil) << c.code;
        EXPECT_EQ(KelPerl_IsObjectOrFalse(value), c.objectOrFalse) << c.code;
        EXPECT_EQ(KelPerl_LooksLikeObject(value, 1, 0, 0), c.looksLike) << c.code;
        // The final argument lets a string naming a class pass: 'NSObject' changes from NO to YES,
        // while 'no class' stays NO. The number 0 counts as nil, yet does not look like an object
        // either way.
        EXPECT_EQ(KelPerl_LooksLikeObject(value, 1, 0, 1), c.looksLikeClass) << c.code;
    }
    Message err;
    // The pointer with all bits set is no object. It is also what the IdFromSV calls below return
    // on failure, so it has to be refused here.
    EXPECT_EQ(KelPerl_NewObjectSV(reinterpret_cast<id>(-1), &err.text), nullptr);
    EXPECT_EQ(err.str(), "invalid object");
    SV *list = eval_pv("[1, 2]", TRUE);
    id wrapped = KelPerl_IdFromSVWrapped(list, &err.text);
    // Failure is the -1 pointer, so a test against nil would miss it.
    ASSERT_NE(wrapped, reinterpret_cast<id>(-1));
    SV *same = KelPerl_NewPlainSV(wrapped, &err.text);
    EXPECT_EQ(same, list) << "a value object gives back its own Perl value";
    // The call returned a counted reference to the list's own SV, not a copy, so that count is
    // given back.
    SvREFCNT_dec(same);
    // A scalar blessed into the right package but holding the plain number 4096 was not made by
    // the bridge. The package name is not enough: the call fails instead of using 4096 as an
    // address.
    SV *forged = eval_pv("bless \\(my $x = 4096), 'KelPerl::Object'", TRUE);
    EXPECT_EQ(KelPerl_IdFromSVAuto(forged, &err.text), reinterpret_cast<id>(-1));
}

namespace {

// Starts one more interpreter on each call and leaves it as the thread's current one. The caller
// ends it with perl_destruct and perl_free, then switches the context back.
PerlInterpreter *startPerl() {
    PerlInterpreter *perl = perl_alloc();
    PERL_SET_CONTEXT(perl);
    perl_construct(perl);
    dTHXa(perl);
    PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
    std::string lib = "-I" KELPERL_TEST_LIB;
    const char *argv[] = {"perl", lib.c_str(), "-MKelPerl", "-e0", nullptr};
    if (perl_parse(perl, xsInit, 4, const_cast<char **>(argv), nullptr) != 0 || perl_run(perl) != 0)
        ADD_FAILURE() << "perl did not start";
    return perl;
}

// Returns an SV that belongs to the given interpreter and is not mortal, so it lasts until it is
// released or the interpreter ends. The thread's context stays on that interpreter afterwards.
SV *wrapIn(PerlInterpreter *perl, id object) {
    PERL_SET_CONTEXT(perl);
    dTHXa(perl);
    SV *sv = newSV(0);
    Message err;
    EXPECT_TRUE(KelPerl_WrapId(sv, object, &err.text)) << err.str();
    return sv;
}

} // namespace

// Each interpreter keeps its own references; one that ends gives back what it retained.
TEST(KelPerlHost, EachInterpreterHasItsOwnReferences) {
    PerlInterpreter *first = runningPerl();
    id probe = reinterpret_cast<id>(KelPerlFixture_NewProbe(0));
    uintptr_t address = reinterpret_cast<uintptr_t>(probe);
    PerlInterpreter *second = startPerl();
    // Counts live interpreters only, so this also needs earlier tests to have ended the ones they
    // started.
    EXPECT_EQ(KelPerlFixture_InterpCount(), 2);
    SV *inFirst = wrapIn(first, probe);
    SV *inSecond = wrapIn(second, probe);
    EXPECT_EQ(KelPerlFixture_RetainCount(address), 3) << "one retain per interpreter";
    {
        // A block of its own, so that this my_perl does not clash with the one declared for the
        // first interpreter further down. The context is already on second, set by wrapIn.
        dTHXa(second);
        Message err;
        int failed = 0;
        EXPECT_EQ(KelPerl_UnwrapId(inSecond, &err.text, &failed), probe);
        EXPECT_EQ(failed, 0);
        SV *again = sv_2mortal(newSV(0));
        ASSERT_TRUE(KelPerl_WrapId(again, probe, &err.text));
        EXPECT_EQ(SvRV(again), SvRV(inSecond)) << "shared within the interpreter";
        EXPECT_EQ(KelPerlFixture_RetainCount(address), 3);
    }
    // inSecond is deliberately not released by hand: the count falling from 3 to 2 shows that
    // ending the interpreter gives its retain back.
    PERL_SET_CONTEXT(second);
    perl_destruct(second);
    perl_free(second);
    EXPECT_EQ(KelPerlFixture_RetainCount(address), 2) << "the ended interpreter let go";
    EXPECT_EQ(KelPerlFixture_InterpCount(), 1);
    PERL_SET_CONTEXT(first);
    dTHXa(first);
    Message err;
    int failed = 0;
    EXPECT_EQ(KelPerl_UnwrapId(inFirst, &err.text, &failed), probe);
    EXPECT_EQ(failed, 0) << err.str();
    // A later interpreter takes the ended one's record, cleared.
    PerlInterpreter *third = startPerl();
    SV *inThird = wrapIn(third, probe);
    EXPECT_EQ(KelPerlFixture_RetainCount(address), 3);
    {
        dTHXa(third);
        int thirdFailed = 0;
        // No error text is wanted here, so null is passed for it.
        EXPECT_EQ(KelPerl_UnwrapId(inThird, nullptr, &thirdFailed), probe);
        EXPECT_EQ(thirdFailed, 0);
    }
    perl_destruct(third);
    perl_free(third);
    EXPECT_EQ(KelPerlFixture_RetainCount(address), 2);
    // inFirst belongs to the first interpreter, so the context returns there before it is
    // released.
    PERL_SET_CONTEXT(first);
    long before = KelPerlFixture_Deallocs();
    // Of the two references left, this drops the test's; the object goes only when inFirst does on
    // the next line.
    KelPerlFixture_Release(address);
    SvREFCNT_dec(inFirst);
    EXPECT_EQ(KelPerlFixture_Deallocs(), before + 1);
}

// An interpreter where another module took its place in the per-module
// list before the bridge booted: the list's other places hold whatever its
// memory held (here a freed block's bytes), which the bridge never follows.
TEST(KelPerlHost, ABridgeBootedAfterAnotherModulesPlace) {
    // Boots the bridge once beforehand, so it already holds its process-wide index when
    // otherModule asks for one.
    PerlInterpreter *first = runningPerl();
    PerlInterpreter *perl = perl_alloc();
    PERL_SET_CONTEXT(perl);
    perl_construct(perl);
    {
        dTHXa(perl);
        PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
        // Through pointers the compiler cannot see through: the block is real.
        void *(*volatile allocate)(size_t) = malloc;
        void (*volatile release)(void *) = free;
        // Filled and freed so that the allocator may hand the same bytes to the list made below.
        // Its unset places then read as 0xabab... instead of null.
        void *stale = allocate(16 * sizeof(void *));
        memset(stale, 0xab, 16 * sizeof(void *));
        release(stale);
        static int otherModule = -1; // taken after the bridge's place
        (void)Perl_my_cxt_init(aTHX_ & otherModule, sizeof(void *));
        std::string lib = "-I" KELPERL_TEST_LIB;
        const char *argv[] = {"perl", lib.c_str(), "-MKelPerl", "-e0", nullptr};
        ASSERT_EQ(perl_parse(perl, xsInit, 4, const_cast<char **>(argv), nullptr), 0);
        ASSERT_EQ(perl_run(perl), 0);
        // A message send and its result show that the late boot left a working bridge: 'four' has
        // 4 characters.
        SV *length = eval_pv("NSString->stringWithUTF8String_('four')->length", TRUE);
        EXPECT_EQ(SvIV(length), 4);
    }
    perl_destruct(perl);
    perl_free(perl);
    PERL_SET_CONTEXT(first);
}

TEST(KelPerlHost, TyingAContainerInPlace) {
    dTHXa(runningPerl());
    PERL_SET_CONTEXT(runningPerl());
    // Keys and deleted values are autoreleased, so a pool of the test's own decides when they go.
    uintptr_t pool = KelPerlFixture_NewPool();
    SV *blessed = eval_pv("bless { a => 1, selfObject => 2 }, 'Some::Package'", TRUE);
    HV *old = reinterpret_cast<HV *>(SvREFCNT_inc(SvRV(blessed)));
    // The kinds used here are 0 for a scalar, 1 for an array and 2 for a hash; MagicKind answers
    // -1 for anything that is no tie.
    SV *tied = KelPerl_MagicTie(reinterpret_cast<SV *>(old), 2);
    ASSERT_NE(tied, nullptr);
    EXPECT_TRUE(KelPerl_IsMagicTied(tied, 2));
    EXPECT_FALSE(KelPerl_IsMagicTied(tied, 0));
    EXPECT_EQ(KelPerl_MagicTie(tied, 2), tied) << "tied already";
    EXPECT_STREQ(HvNAME(SvSTASH(tied)), "Some::Package") << "the package moves";
    SV *tie = KelPerl_TieObject(tied, 2);
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(SvRV(tie), reinterpret_cast<SV *>(old)) << "the old hash is the storage";
    EXPECT_EQ(KelPerl_MagicKind(tie), 2);
    EXPECT_EQ(KelPerl_MagicKind(eval_pv("bless [], 'Other'", TRUE)), -1);
    EXPECT_EQ(SvIV(KelPerl_MagicHashFetch(tie, "a", 1, 0)), 1);
    // A missing key gives a null pointer, not an undef value.
    EXPECT_EQ(KelPerl_MagicHashFetch(tie, "b", 1, 0), nullptr);
    // The old hash does hold selfObject, but the tie keeps that name apart: it is neither reported
    // as existing nor listed among the keys below.
    EXPECT_FALSE(KelPerl_MagicExists(tie, sv_2mortal(newSVpvs("selfObject"))));
    EXPECT_TRUE(KelPerl_MagicExists(tie, sv_2mortal(newSVpvs("a"))));

    // Stored objects are retained; deleted ones go at the end of the pool.
    uintptr_t probe = KelPerlFixture_NewProbe(0);
    SV *ref = sv_2mortal(newSV(0));
    Message err;
    ASSERT_TRUE(KelPerl_WrapId(ref, reinterpret_cast<id>(probe), &err.text));
    ASSERT_TRUE(KelPerl_MagicHashStore(tie, "p", 1, ref, 1));
    // Three references: the fixture's, the one behind ref and the one taken by the store.
    EXPECT_EQ(KelPerlFixture_RetainCount(probe), 3);
    id keys = KelPerl_MagicKeys(tie);
    std::string listed = KelPerlFixture_Describe(reinterpret_cast<uintptr_t>(keys));
    // Perl's hash order is not fixed, so both orders are accepted.
    EXPECT_TRUE(listed == "array a,p" || listed == "array p,a") << listed;
    ASSERT_TRUE(KelPerl_MagicDelete(tie, sv_2mortal(newSVpvs("p"))));
    EXPECT_FALSE(KelPerl_MagicDelete(KelPerl_TieObject(tied, 0), ref)) << "not a hash tie";
    KelPerlFixture_DrainPool(pool);
    EXPECT_EQ(KelPerlFixture_RetainCount(probe), 2);
    SvREFCNT_dec(tied);

    // An array's keys are its indexes; a scalar's storage is the value.
    SV *array = KelPerl_MagicTie(reinterpret_cast<SV *>(newAV()), 1);
    SV *arrayTie = KelPerl_TieObject(array, 1);
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(
            KelPerl_MagicStore(arrayTie, sv_2mortal(newSViv(i)), sv_2mortal(newSViv(i)), 0));
    // A negative index does not count from the end: with indexes 0 to 2 stored, -1 is as absent as
    // 3.
    EXPECT_FALSE(KelPerl_MagicExists(arrayTie, sv_2mortal(newSViv(-1))));
    EXPECT_FALSE(KelPerl_MagicExists(arrayTie, sv_2mortal(newSViv(3))));
    pool = KelPerlFixture_NewPool();
    EXPECT_EQ(std::string(KelPerlFixture_Describe(
                  reinterpret_cast<uintptr_t>(KelPerl_MagicKeys(arrayTie)))),
              "array 0,1,2");
    KelPerlFixture_DrainPool(pool);
    SvREFCNT_dec(array);
    SV *scalar = KelPerl_MagicTie(newSV(0), 0);
    SV *scalarTie = KelPerl_TieObject(scalar, 0);
    EXPECT_EQ(KelPerl_MagicKind(scalarTie), 0);
    // A scalar has a single value, so the key is passed as null.
    ASSERT_TRUE(KelPerl_MagicStore(scalarTie, nullptr, sv_2mortal(newSViv(7)), 0));
    EXPECT_EQ(SvIV(KelPerl_MagicFetch(scalarTie, nullptr, 0)), 7);
    SvREFCNT_dec(scalar);
    EXPECT_EQ(KelPerl_MagicTie(nullptr, 2), nullptr);
    KelPerlFixture_Release(probe);
}

TEST(KelPerlHost, TheEnumeratorSlotLivesWithTheEntry) {
    dTHXa(runningPerl());
    PERL_SET_CONTEXT(runningPerl());
    uintptr_t probe = KelPerlFixture_NewProbe(0);
    uintptr_t enumerator = KelPerlFixture_NewProbe(0);
    EXPECT_EQ(KelPerl_EnumeratorSlot(reinterpret_cast<id>(probe)), nullptr) << "no entry yet";
    // Not mortal, so the SvREFCNT_dec below ends the entry at once.
    SV *ref = newSV(0);
    Message err;
    ASSERT_TRUE(KelPerl_WrapId(ref, reinterpret_cast<id>(probe), &err.text));
    id *slot = KelPerl_EnumeratorSlot(reinterpret_cast<id>(probe));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, nil);
    EXPECT_EQ(KelPerl_EnumeratorSlot(reinterpret_cast<id>(probe)), slot) << "one side record";
    *slot = reinterpret_cast<id>(enumerator); // the slot takes the fixture's reference
    long before = KelPerlFixture_Deallocs();
    SvREFCNT_dec(ref); // the last reference: the entry goes, and its enumerator
    // Only the enumerator is gone; the probe lives on through the fixture's reference, so its
    // address can still be asked about on the next line.
    EXPECT_EQ(KelPerlFixture_Deallocs(), before + 1);
    EXPECT_EQ(KelPerl_EnumeratorSlot(reinterpret_cast<id>(probe)), nullptr);
    KelPerlFixture_Release(probe);
}

TEST(KelPerlHost, ValueTypeAndCounterparts) {
    dTHXa(runningPerl());
    PERL_SET_CONTEXT(runningPerl());
    EXPECT_EQ(KelPerlFixture_ValidValueType("ZNPerlSV", "perlS"), 1);
    EXPECT_EQ(KelPerlFixture_ValidValueType("ZNPerlSV", "tclObject"), 0);
    uintptr_t pool = KelPerlFixture_NewPool();
    uintptr_t text = KelPerlFixture_Value("smile");
    struct Case {
        uintptr_t object;
        const char *expected; // the Perl value's text, or the failure
        bool ok;
    } cases[] = {
        {KelPerlFixture_NewCounterpartProbe(text, 0), "", true},
        {KelPerlFixture_NewCounterpartProbe(0, 0), "KelPerlCounterpartProbe", true},
        {KelPerlFixture_NewCounterpartProbe(0, 1), "_perlObject: no counterpart here", false},
    };
    for (const Case &c : cases) {
        SV *target = sv_2mortal(newSV(0));
        Message err;
        BOOL ok = KelPerl_IdToSV(target, reinterpret_cast<id>(c.object), &err.text);
        EXPECT_EQ(ok, c.ok) << err.str();
        if (!c.ok) {
            // The text of what was raised comes back after the name of the method that raised it.
            EXPECT_EQ(err.str(), c.expected);
        } else if (!*c.expected) {
            EXPECT_FALSE(SvROK(target)) << "the counterpart converts in its place";
            // The comparison is on UTF-8 bytes: six characters in nine bytes, two for the accented
            // letter and three for the symbol.
            EXPECT_STREQ(SvPV_nolen(target), "caf\xc3\xa9 \xe2\x98\xba");
        } else {
            EXPECT_TRUE(KelPerl_IsObjectOrFalse(target)) << "no counterpart: a reference";
        }
        KelPerlFixture_Release(c.object);
    }
    KelPerlFixture_Release(text);
    KelPerlFixture_DrainPool(pool);
}
