// The package Info: listings of the running program (classes, objects,
// protocols, type names, C functions, globals, constants, referrers,
// methods and instance variables), one method's details, and the system's
// names and versions, each from one listing or unparsing function of the core.
#include "define/KelPerlDeclare.h"
#include "info/KelPerlInfo.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNRef.h>
#include <KelCore/ZNUnparse.h>

#include <cstring>

namespace {

// Answers Perl's questions about the running program, mostly by having a core function write text
// into a ZNDStr and returning that text as a Perl list or one string. A listing checks its
// argument count, converts the arguments, runs the core call under ZNGuard and cuts the text up
// with splitText. An Objective-C exception becomes a Perl croak once the guard has returned, with
// a fixed message replacing any partial output. Functions sharing a body are told apart by the
// integer KelPerl_InitInfo stores in any_i32, so those numbers and the code reading them must
// change together.
const char *functionName(pTHX_ CV *cv) { return GvNAME(CvGV(cv)); }

// The pieces of `text` (cut at `separator`, or at white space when 0),
// every piece an element, also an empty one between two separators.
AV *splitText(pTHX_ const char *text, size_t length, char separator) {
    // The list is mortal, so Perl frees it even if something croaks later; callers must take their
    // own reference to each element they keep.
    AV *list = reinterpret_cast<AV *>(sv_2mortal(reinterpret_cast<SV *>(newAV())));
    const char *end = text + length;
    const char *p = text;
    // White-space mode drops empty pieces: "  a  b " gives "a" and "b", and blank text gives an
    // empty list.
    if (!separator) {
        while (p < end) {
            while (p < end && isSPACE(*p))
                p++;
            const char *start = p;
            while (p < end && !isSPACE(*p))
                p++;
            if (p > start)
                av_push(list, newSVpvn(start, static_cast<STRLEN>(p - start)));
        }
        return list;
    }
    // Separator mode keeps empty pieces: "a\t\tb" cut at tabs gives "a", "" and "b". Empty text
    // gives one empty element, so a caller wanting an empty list must test the length first.
    while (true) {
        const void *found = memchr(p, separator, static_cast<size_t>(end - p));
        const char *cut = static_cast<const char *>(found);
        const char *stop = cut ? cut : end;
        av_push(list, newSVpvn(p, static_cast<STRLEN>(stop - p)));
        // The piece after the last separator is pushed before the loop ends, so a trailing
        // separator yields one more, empty element.
        if (!cut)
            break;
        p = cut + 1;
    }
    return list;
}

// Returns the text split into a Perl list, freeing it.
#define RETURN_SPLIT(text, separator)                                                              \
    do {                                                                                           \
        AV *list = splitText(aTHX_(text)->string ? (text)->string : "",                            \
                             static_cast<size_t>((text)->length), separator);                      \
        ZNDStr_Clear(text);                                                                        \
        SP = MARK;                                                                                 \
        SSize_t n = av_count(list);                                                                \
        EXTEND(SP, n);                                                                             \
        for (SSize_t k = 0; k < n; k++)                                                            \
            PUSHs(sv_2mortal(SvREFCNT_inc(*av_fetch(list, k, 0))));                                \
        PUTBACK;                                                                                   \
        return;                                                                                    \
    } while (0)

// A missing or undefined argument becomes a null pattern, while an empty string stays a pattern of
// its own. The pointer belongs to the Perl value and is good only while that value is unchanged.
const char *patternArg(pTHX_ SV *value) {
    return value && SvOK(value) ? SvPV_nolen(value) : nullptr;
}

// Runs `list` with the optional pattern and leaves its output in `text`, which the caller has
// initialised and must clear. It returns only when the listing succeeded; otherwise it croaks.
template <class F> void listByPattern(pTHX_ CV *cv, I32 items, SV *first, ZNDStr *text, F &&list) {
    if (items > 1)
        Perl_croak(aTHX_ "Usage: Info::%s([pat])", functionName(aTHX_ cv));
    const char *pattern = items ? patternArg(aTHX_ first) : nullptr;
    // The croak comes after ZNGuard returns, because Perl leaves by longjmp and must not jump out
    // of the guarded block.
    if (id raised = ZNGuard([&] { list(pattern, text); })) {
        (void)raised;
        ZNDStr_SetLength(text, 0);
        ZNDStr_Append(text, "the listing raised an exception", -1);
        KelPerl_CroakDStr(aTHX_ nullptr, text);
    }
}

// Defines one XSUB around a listing call. The expression passed as `call` is pasted into a lambda
// without captures, so it can use just the parameter names `pattern` and `out` and global names.
#define PATTERN_LISTING(name, call)                                                                \
    XS_INTERNAL(name) {                                                                            \
        dXSARGS;                                                                                   \
        ZNDStr text;                                                                               \
        ZNDStr_Init(&text);                                                                        \
        listByPattern(aTHX_ cv, items, items ? ST(0) : nullptr, &text,                             \
                      [](const char *pattern, ZNDStr *out) { call; });                             \
        RETURN_SPLIT(&text, 0);                                                                    \
    }

PATTERN_LISTING(xsClasses, ZNList_Classes(pattern, out))
PATTERN_LISTING(xsIds, ZNList_Objects(pattern, out))
PATTERN_LISTING(xsProtocols, ZNList_Protocols2(pattern, out))
PATTERN_LISTING(xsTypes, ZNList_Typedefs(pattern, out))
PATTERN_LISTING(xsFunctions, ZNList_CFuns(ZNCFUN_FUNCTION, pattern, out))
PATTERN_LISTING(xsGlobals, ZNList_CFuns(ZNCFUN_GLOBAL, pattern, out))
PATTERN_LISTING(xsConstants, ZNList_CFuns(ZNCFUN_CONSTANT, pattern, out))

XS_INTERNAL(xsReferences) {
    dXSARGS;
    if (items < 1 || items > 2)
        Perl_croak(aTHX_ "Usage: Info::%s(obj[,pat])", functionName(aTHX_ cv));
    ZNDStr text;
    ZNDStr_Init(&text);
    int failed = 0;
    // Failure is read from `failed`, not from a nil result, so a nil object that converts without
    // error goes on to the search.
    id object = KelPerl_UnwrapId(ST(0), &text, &failed);
    if (failed)
        KelPerl_CroakDStr(aTHX_ nullptr, &text);
    const char *pattern = items == 2 ? patternArg(aTHX_ ST(1)) : nullptr;
    if (ZNGuard([&] { ZNRef_List(object, pattern, 4, &text); })) {
        ZNDStr_SetLength(&text, 0);
        ZNDStr_Append(&text, "the reference search raised an exception", -1);
        KelPerl_CroakDStr(aTHX_ nullptr, &text);
    }
    RETURN_SPLIT(&text, 0);
}

// Converts a class argument and croaks instead of returning null, so callers can use the result
// unchecked. `err` must be initialised, since it receives the conversion's message.
Class classArg(pTHX_ SV *value, ZNDStr *err) {
    int failed = 0;
    Class cls = KelPerl_SVToClass(value, err, &failed, 1);
    if (failed)
        KelPerl_CroakDStr(aTHX_ nullptr, err);
    // A conversion can succeed and still give no class; that case gets its own message because
    // `err` need not hold one.
    if (!cls)
        Perl_croak(aTHX_ "Nil class");
    return cls;
}

// Turns the optional flag hash into ZNLIST_ bits. Missing or undefined means no flags, a value
// that is not a hash reference croaks, and unknown keys are ignored.
int listFlags(pTHX_ SV *value) {
    if (!value || !SvOK(value))
        return 0;
    HV *hash = SvROK(value) && SvTYPE(SvRV(value)) == SVt_PVHV ? (HV *)SvRV(value) : nullptr;
    if (!hash)
        Perl_croak(aTHX_ "flag argument is not a hash");
    static const struct {
        const char *key;
        int bit;
    } kKeys[] = {{"all", ZNLIST_SUPERCLASSES},
                 {"name", ZNLIST_NAMES},
                 {"decomp", ZNLIST_DECOMPILE},
                 {"who", ZNLIST_PAIRS}};
    int flags = 0;
    for (const auto &key : kKeys) {
        // The last argument 0 makes this a pure lookup, so asking for a key does not add it to the
        // caller's hash.
        SV **entry = hv_fetch(hash, key.key, static_cast<I32>(strlen(key.key)), 0);
        // Truth counts, not presence: {all => 1, name => 0} sets ZNLIST_SUPERCLASSES alone.
        if (entry && SvTRUE(*entry))
            flags |= key.bit;
    }
    return flags;
}

// Shared front half of Info::methods and Info::ivars: it checks the arguments and fills `text`.
// The flags go back to the caller, who needs them to decide how the text is cut.
void memberListing(pTHX_ CV *cv, I32 items, SV **args, bool methods, ZNDStr *text, int *flags) {
    if (items < 1 || items > 3)
        Perl_croak(aTHX_ "Usage: Info::%s(class[,pattern[,flags]])", functionName(aTHX_ cv));
    Class cls = classArg(aTHX_ args[0], text);
    const char *pattern = items >= 2 ? patternArg(aTHX_ args[1]) : nullptr;
    *flags = listFlags(aTHX_ items == 3 ? args[2] : nullptr);
    int f = *flags;
    if (ZNGuard([&] {
            if (methods)
                ZNList_Methods(ZNLang_KelPerl, cls, pattern, f, text);
            else
                ZNList_Ivars(ZNLang_KelPerl, cls, pattern, f, text);
        })) {
        ZNDStr_SetLength(text, 0);
        ZNDStr_Append(text, "the listing raised an exception", -1);
        KelPerl_CroakDStr(aTHX_ nullptr, text);
    }
    // The last line's newline ends the list; it adds no empty name.
    if (!(f & ZNLIST_DECOMPILE) && text->length && text->string[text->length - 1] == '\n')
        ZNDStr_SetLength(text, text->length - 1);
}

// Info::methods (methods true) and Info::ivars.
XS_INTERNAL(xsMembers) {
    dXSARGS;
    ZNDStr text;
    ZNDStr_Init(&text);
    int flags = 0;
    // any_i32 was set at registration: 1 lists methods, 0 lists instance variables.
    memberListing(aTHX_ cv, items, &ST(0), XSANY.any_i32 != 0, &text, &flags);
    if (flags & ZNLIST_DECOMPILE) {
        SV *out =
            sv_2mortal(newSVpvn(text.string ? text.string : "", static_cast<STRLEN>(text.length)));
        ZNDStr_Clear(&text);
        ST(0) = out;
        XSRETURN(1);
    }
    // Without this test, cutting empty text at a tab or newline would return one empty string
    // instead of an empty list.
    if (!text.length)
        XSRETURN_EMPTY;
    // Pairs are cut at tabs, names at blanks, declarations at newlines.
    RETURN_SPLIT(&text, (flags & ZNLIST_PAIRS) ? '\t' : (flags & ZNLIST_NAMES) ? 0 : '\n');
}

// Info::argnames, argtypes, body, language: the method unparser's items 0 to 3.
XS_INTERNAL(xsMethodItem) {
    dXSARGS;
    int item = XSANY.any_i32;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: Info::%s(class,selector)", functionName(aTHX_ cv));
    const char *name = SvPV_nolen(ST(1));
    // Just a selector the lookup already knows is accepted; the name is checked before the class,
    // so with both wrong the selector is reported.
    SEL selector = ZNSel_Known(name);
    if (!selector)
        Perl_croak(aTHX_ "illegal selector \"%s\"", name);
    ZNDStr text;
    ZNDStr_Init(&text);
    Class cls = classArg(aTHX_ ST(0), &text);
    // Starts as failed, because an exception would leave the assignment inside the guard undone.
    int failed = 1;
    if (ZNGuard([&] {
            failed = ZNUnparse_ClassMethod(ZNLang_KelPerl, cls, selector, 0, item, &text);
        })) {
        ZNDStr_SetLength(&text, 0);
        ZNDStr_Append(&text, "the unparser raised an exception", -1);
        failed = 1;
    }
    if (failed)
        KelPerl_CroakDStr(aTHX_ nullptr, &text);
    // Items 0 and 1 return lists, cut at white space and at tabs. A type's text may hold blanks,
    // as "unsigned int" does, so types cannot be cut at white space. Items 2 and 3 return one
    // string.
    if (item == 0)
        RETURN_SPLIT(&text, 0);
    if (item == 1)
        RETURN_SPLIT(&text, '\t');
    SV *out =
        sv_2mortal(newSVpvn(text.string ? text.string : "", static_cast<STRLEN>(text.length)));
    ZNDStr_Clear(&text);
    ST(0) = out;
    XSRETURN(1);
}

// The system's names: Info::arch, os, os_version, version, varnel, copyright.
XS_INTERNAL(xsSystem) {
    dXSARGS;
    if (items != 0)
        Perl_croak(aTHX_ "Usage: Info::%s()", functionName(aTHX_ cv));
    const char *text = "";
    switch (XSANY.any_i32) {
    case 0: text = ZNKelSys_ArchName(); break;
    case 1: text = ZNKelSys_OSName(); break;
    case 2: text = ZNKelSys_OSVersion(nullptr, nullptr); break;
    case 3: text = KelPerl_VersionName(); break;
    case 4: text = ZNKelSys_Varnel(); break;
    default: text = ZNKelSys_Copyright(); break;
    }
    // A null name is returned as an empty string; the length 0 makes newSVpv measure the text
    // itself.
    ST(0) = sv_2mortal(newSVpv(text ? text : "", 0));
    XSRETURN(1);
}

} // namespace

void KelPerl_InitInfo(pTHX) {
    KelPerl_NewXS(aTHX_ "Info::classes", xsClasses);
    KelPerl_NewXS(aTHX_ "Info::ids", xsIds);
    KelPerl_NewXS(aTHX_ "Info::protocols", xsProtocols);
    KelPerl_NewXS(aTHX_ "Info::types", xsTypes);
    KelPerl_NewXS(aTHX_ "Info::functions", xsFunctions);
    KelPerl_NewXS(aTHX_ "Info::globals", xsGlobals);
    KelPerl_NewXS(aTHX_ "Info::constants", xsConstants);
    KelPerl_NewXS(aTHX_ "Info::references", xsReferences);
    // The number is attached to the new CV, so one C function serves several Perl names.
    CvXSUBANY(KelPerl_NewXS(aTHX_ "Info::methods", xsMembers)).any_i32 = 1;
    CvXSUBANY(KelPerl_NewXS(aTHX_ "Info::ivars", xsMembers)).any_i32 = 0;
    const char *items[] = {"Info::argnames", "Info::argtypes", "Info::body", "Info::language"};
    // The array's order is the item number handed to the unparser, so reordering the names would
    // change what they return.
    for (int k = 0; k < 4; k++)
        CvXSUBANY(KelPerl_NewXS(aTHX_ items[k], xsMethodItem)).any_i32 = k;
    const char *system[] = {"Info::arch",    "Info::os",     "Info::os_version",
                            "Info::version", "Info::varnel", "Info::copyright"};
    // The index must match the case labels in xsSystem; the sixth name, index 5, is served by its
    // default case.
    for (int k = 0; k < 6; k++)
        CvXSUBANY(KelPerl_NewXS(aTHX_ system[k], xsSystem)).any_i32 = k;
}
