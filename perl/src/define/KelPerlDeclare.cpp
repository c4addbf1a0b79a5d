// Declarations from Perl: KelPerl::cimp, cinclude, cdef (cdefine), unparse
// and dyload, thin adapters over the core's declaration parser, unparser
// and library loader.
#include "define/KelPerlDeclare.h"
#include "interp/KelPerlPerl.h"

#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNUnparse.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Serves the Perl functions that declare, print or load native code by turning Perl arguments into
// calls of the core library. The flags hash becomes a DeclFlags, the parser writes its output or
// its message into one ZNDStr, and the text returns to Perl as a mortal. Failures and caught
// Objective-C exceptions end as a Perl croak. Since a croak jumps past C++ destructors, strings
// are plain ZNDStr values cleared by hand, and memory that must outlive a possible croak sits in
// mortals.
struct DeclFlags {
    // The bits used when no flags are given; the no_def key clears exactly these.
    unsigned flags = 0x77;
    const char *prefix = nullptr; // alive in a mortal
    const char *cpp = nullptr;
};

// The hash of a flags argument, or null when it is none.
HV *flagsHash(pTHX_ SV *value) {
    if (value && SvROK(value) && SvTYPE(SvRV(value)) == SVt_PVHV)
        return reinterpret_cast<HV *>(SvRV(value));
    return nullptr;
}

// A missing key counts as false, the same as a false value.
bool flagSet(pTHX_ HV *hash, const char *key) {
    SV **value = hv_fetch(hash, key, static_cast<I32>(strlen(key)), 0);
    return value && SvTRUE(*value);
}

const char *flagText(pTHX_ HV *hash, const char *key) {
    SV **value = hv_fetch(hash, key, static_cast<I32>(strlen(key)), 0);
    if (!value || !SvOK(*value))
        return nullptr;
    // The text comes from a mortal copy, so the pointer stays good if the hash changes, and the
    // caller's value is not turned into a string in place.
    return SvPV_nolen(sv_2mortal(newSVsv(*value)));
}

// Without an argument the defaults stand, but an argument that is given must be a hash reference,
// so an explicit undef croaks.
DeclFlags parseFlags(pTHX_ SV *value, bool withCpp) {
    DeclFlags out;
    if (!value)
        return out;
    HV *hash = flagsHash(aTHX_ value);
    if (!hash)
        Perl_croak(aTHX_ "flags argument is not a hash");
    out.prefix = flagText(aTHX_ hash, "prefix");
    if (out.prefix && *out.prefix) {
        const char *end = ZNText_SkipIdentifier(out.prefix, 0);
        // The identifier must reach the end of the text: "ab" passes, while "a-b" stops at the
        // dash and croaks. An empty prefix counts as none.
        if (!end || end == out.prefix || *end)
            Perl_croak(aTHX_ "bad prefix \"%.50s\"", out.prefix);
    } else {
        out.prefix = nullptr;
    }
    if (withCpp)
        out.cpp = flagText(aTHX_ hash, "cpp");
    static const struct {
        const char *key;
        unsigned set, clear;
    } kKeys[] = {
        {"out", ZNPARSE_LIST | ZNPARSE_LIST2, 0},      {"no_protocol", 0, ZNPARSE_DEFINE_PROTOCOLS},
        {"no_category", 0, ZNPARSE_DEFINE_CATEGORIES}, {"no_class", 0, ZNPARSE_DEFINE_CLASSES},
        {"no_struct", 0, ZNPARSE_DEFINE_STRUCTS},      {"no_type", 0, ZNPARSE_DEFINE_TYPEDEFS},
        {"no_global", 0, ZNPARSE_DEFINE_CFUNS},        {"no_def", 0, 0x77}};
    // Keys act in table order, not hash order. As no_def comes last, it clears its bits even if an
    // earlier key set them.
    for (const auto &key : kKeys)
        if (flagSet(aTHX_ hash, key.key))
            out.flags = (out.flags | key.set) & ~key.clear;
    return out;
}

// The parser's output as a mortal, or a croak with its message.
SV *parse(pTHX_ const char *file, const char *text, const DeclFlags &flags) {
    // Holds the parsed text on success and the message on failure, so one string serves both ways
    // out.
    ZNDStr out;
    ZNDStr_Init(&out);
    int failed = 1;
    id raised = ZNGuard([&] {
        failed = ZNParse_Declarations(ZNLang_KelPerl, file, text, flags.prefix, &out,
                                      static_cast<int>(flags.flags));
    });
    if (raised) {
        ZNDStr_Append(&out, "the declaration parser raised an exception", -1);
        failed = 1;
    }
    if (failed)
        KelPerl_CroakDStr(aTHX_ nullptr, &out);
    // The text is copied into the SV before the ZNDStr is cleared; a null string becomes "".
    SV *result = newSVpvn(out.string ? out.string : "", static_cast<STRLEN>(out.length));
    ZNDStr_Clear(&out);
    return sv_2mortal(result);
}

XS_INTERNAL(xsCimp) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::cimp(file)");
    ZNDStr err;
    ZNDStr_Init(&err);
    if (KelPerlDeclare_Cimp(SvPV_nolen(ST(0)), &err))
        KelPerl_CroakDStr(aTHX_ "KelPerl::cimp", &err);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsCinclude) {
    dXSARGS;
    if (items < 1 || items > 2)
        Perl_croak(aTHX_ "Usage: KelPerl::cinclude(file[,flags])");
    const char *file = SvPV_nolen(ST(0));
    // Reads the flags before any ZNDStr exists, because parseFlags may croak.
    DeclFlags flags = parseFlags(aTHX_ items == 2 ? ST(1) : nullptr, true);
    // Without a cpp command the parser reads the file itself; with one, the file is preprocessed
    // first and the parser gets the resulting text instead of a name.
    if (!flags.cpp) {
        ST(0) = parse(aTHX_ file, nullptr, flags);
        XSRETURN(1);
    }
    ZNDStr output, err;
    ZNDStr_Init(&output);
    ZNDStr_Init(&err);
    int failed = 1;
    id raised = ZNGuard([&] { failed = ZNParse_PreprocessFile(file, &output, flags.cpp, &err); });
    if (raised || failed) {
        // Only err travels with the croak, so the partial output is released first.
        ZNDStr_Clear(&output);
        if (raised)
            ZNDStr_Append(&err, "the preprocessor step raised an exception", -1);
        KelPerl_CroakDStr(aTHX_ nullptr, &err);
    }
    // A mortal copy of the text: parse may croak.
    SV *text = sv_2mortal(
        newSVpvn(output.string ? output.string : "", static_cast<STRLEN>(output.length)));
    ZNDStr_Clear(&output);
    // The step succeeded, so text left in err is reported as a warning and parsing goes on.
    if (err.length)
        ZNLang_Warning(ZNLang_KelPerl, "%s", err.string);
    ZNDStr_Clear(&err);
    ST(0) = parse(aTHX_ nullptr, SvPVX(text), flags);
    XSRETURN(1);
}

XS_INTERNAL(xsCdef) {
    dXSARGS;
    if (items < 1 || items > 2)
        Perl_croak(aTHX_ "Usage: KelPerl::cdef(stuff[,flags])");
    const char *text = SvPV_nolen(ST(0));
    // Passes false for withCpp, so a cpp key in the hash has no effect here.
    DeclFlags flags = parseFlags(aTHX_ items == 2 ? ST(1) : nullptr, false);
    ST(0) = parse(aTHX_ nullptr, text, flags);
    XSRETURN(1);
}

XS_INTERNAL(xsUnparse) {
    dXSARGS;
    if (items < 1 || items > 2)
        Perl_croak(aTHX_ "Usage: KelPerl::unparse(class|instance|protocol[,flags])");
    int flags = ZNUNPARSE_PRETTY;
    if (items == 2) {
        HV *hash = flagsHash(aTHX_ ST(1));
        if (!hash)
            Perl_croak(aTHX_ "flags argument is not a hash");
        if (flagSet(aTHX_ hash, "verbose"))
            flags |= 1;
        if (flagSet(aTHX_ hash, "decompile"))
            flags |= ZNUNPARSE_DECOMPILE;
    }
    // Takes the unwrap message first and later the unparsed text or the unparser's message.
    ZNDStr text;
    ZNDStr_Init(&text);
    int failed = 0;
    id object = KelPerl_UnwrapId(ST(0), &text, &failed);
    if (failed)
        KelPerl_CroakDStr(aTHX_ "KelPerl::unparse: object arg", &text);
    int result = 1;
    id raised = ZNGuard([&] { result = ZNUnparse_Object(ZNLang_KelPerl, object, &text, flags); });
    if (raised || result) {
        // A negative result stands for a nil object and gets its message here; for a positive one
        // the croak uses what the unparser left in text.
        if (raised)
            ZNDStr_Append(&text, "the unparser raised an exception", -1);
        else if (result < 0)
            ZNDStr_Append(&text, "KelPerl::unparse: object arg: nil", -1);
        KelPerl_CroakDStr(aTHX_ nullptr, &text);
    }
    SV *out = newSVpvn(text.string ? text.string : "", static_cast<STRLEN>(text.length));
    ZNDStr_Clear(&text);
    ST(0) = sv_2mortal(out);
    XSRETURN(1);
}

XS_INTERNAL(xsDyload) {
    dXSARGS;
    if (items < 1)
        Perl_croak(aTHX_ "Usage: KelPerl::dyload(files...)");
    // The pointer array lives in a mortal's buffer, so Perl frees it even if reading an argument
    // croaks. Two files need three slots, the last for the closing null.
    SV *buffer = sv_2mortal(newSV(static_cast<STRLEN>(items + 1) * sizeof(char *)));
    auto **names = reinterpret_cast<const char **>(SvPVX(buffer));
    for (I32 k = 0; k < items; k++)
        names[k] = SvPV_nolen(ST(k));
    names[items] = nullptr;
    ZNDStr err;
    ZNDStr_Init(&err);
    if (ZNDll_Load(names, &err))
        KelPerl_CroakDStr(aTHX_ nullptr, &err);
    ZNDStr_Clear(&err);
    XSRETURN_EMPTY;
}

} // namespace

// cdef and cdefine share one XSUB, so a usage error from either names cdef.
void KelPerl_InitDeclare(pTHX) {
    KelPerl_NewXS(aTHX_ "KelPerl::cimp", xsCimp);
    KelPerl_NewXS(aTHX_ "KelPerl::cinclude", xsCinclude);
    KelPerl_NewXS(aTHX_ "KelPerl::cdef", xsCdef);
    KelPerl_NewXS(aTHX_ "KelPerl::cdefine", xsCdef);
    KelPerl_NewXS(aTHX_ "KelPerl::unparse", xsUnparse);
    KelPerl_NewXS(aTHX_ "KelPerl::dyload", xsDyload);
}
