// The package `Type`: C type handles by C name or encoding, their sizes,
// declaration texts and typedef names, and fresh memory of a type.
#include "objects/KelPerlHandle.h"
#include "cdata/KelPerlCDatum.h"
#include "info/KelPerlInfo.h"

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

// Gives Perl handles for C types, each holding an encoding and a C name that is worked out when
// first needed. Handles are made through KelPerl_NewTypeSV, and KelPerl_TypeSet checks the input
// so that a stored encoding is one whole type or "?" for an unknown one. The methods fetch the
// record back with KelPerl_HandleOf and work from the encoding, while the name serves display.
// Core calls that parse or unparse run under ZNGuard, and their failures reach Perl as croaks.
void destroyType(KelPerlHandle *record) {
    auto *type = reinterpret_cast<KelPerlType *>(record);
    free(type->name);
    free(type->encoding);
}

// Describing a handle must not fail, so a type that cannot be written as C shows as "?" and the
// error text is dropped.
SV *describeType(pTHX_ KelPerlHandle *record, bool) {
    ZNDStrHolder err;
    const char *name = KelPerl_TypeName(reinterpret_cast<KelPerlType *>(record), err.get());
    return newSVpv(name ? name : "?", 0);
}

// True if the string holds exactly one type and nothing after it: "i" passes, while "ii" fails
// because a second type is left. A lone "?" is accepted before the general check, as it stands for
// the unknown type.
bool isOneType(const char *encoding) {
    if (encoding[0] == '?' && encoding[1] == 0)
        return true;
    return ZNType_IsValid(encoding) && *ZNType_Skip(encoding) == 0;
}

// Common check for methods taking the handle alone: croaks on a wrong count or an argument that is
// not a type handle, so the result is not null. The record belongs to the handle and must not be
// freed.
KelPerlType *typeArgument(pTHX_ I32 items, SV **args, const char *usage) {
    if (items != 1)
        Perl_croak(aTHX_ "Usage: %s", usage);
    auto *type =
        reinterpret_cast<KelPerlType *>(KelPerl_HandleOf(aTHX_ args[0], &KelPerl_TypeClass));
    if (!type)
        Perl_croak(aTHX_ "not a type object");
    return type;
}

// Steps past a leading name and qualifiers, so that tests on the first character see the type
// itself. The result points into the given encoding and lasts no longer than it.
const char *elementOf(const char *encoding) {
    return ZNType_SkipQualifiers(ZNType_SkipName(encoding));
}

// The unparser's declaration text of the type with `flags`, as a mortal value.
SV *unparse(pTHX_ KelPerlType *type, int flags) {
    ZNDStr text;
    ZNDStr_Init(&text);
    // Preset to failure, since an exception leaves the guarded assignment undone.
    int failed = 1;
    id raised =
        ZNGuard([&] { failed = ZNUnparse_Type(ZNLang_KelPerl, type->encoding, &text, flags); });
    if (raised || failed) {
        if (raised)
            ZNDStr_Append(&text, "the unparser raised an exception", -1);
        KelPerl_CroakDStr(aTHX_ nullptr, &text);
    }
    SV *result = newSVpvn(text.string ? text.string : "", static_cast<STRLEN>(text.length));
    ZNDStr_Clear(&text);
    return sv_2mortal(result);
}

XS_INTERNAL(xsNew) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: Type->new(typestring)");
    // ST(0) is the class name of the method call and is not used; the type's C name is the second
    // argument.
    ST(0) = KelPerl_NewTypeSV(aTHX_ SvPV_nolen(ST(1)), nullptr);
    XSRETURN(1);
}

XS_INTERNAL(xsDecode) {
    dXSARGS;
    // A plain function, not a method: its sole argument is the encoding, so calling it with an
    // arrow would pass two and croak.
    if (items != 1)
        Perl_croak(aTHX_ "Usage: Type::decode(encodedtype)");
    ST(0) = KelPerl_NewTypeSV(aTHX_ nullptr, SvPV_nolen(ST(0)));
    XSRETURN(1);
}

// Type::NAME: the name Perl gives an XSUB AUTOLOAD in its own name slot.
XS_INTERNAL(xsAutoload) {
    dXSARGS;
    // Type::int() arrives here without arguments. Calling an unknown method on a handle passes the
    // handle and croaks, so a mistyped method name is not taken for a type name.
    if (items != 0 || !SvPVX(cv) || !SvCUR(cv))
        Perl_croak(aTHX_ "Usage[AUTOLOAD]: Type::name");
    // Copied because Perl reuses the slot for the next autoloaded name.
    SV *name = sv_2mortal(newSVpvn(SvPVX(cv), SvCUR(cv)));
    const char *text = SvPV_nolen(name);
    // Keeps what follows the last colon, so "Type::int" and "int" both give "int".
    if (const char *colon = strrchr(text, ':'))
        text = colon + 1;
    ST(0) = KelPerl_NewTypeSV(aTHX_ text, nullptr);
    XSRETURN(1);
}

XS_INTERNAL(xsEncoding) {
    dXSARGS;
    KelPerlType *type = typeArgument(aTHX_ items, &ST(0), "type->encoding()");
    ST(0) = sv_2mortal(newSVpv(type->encoding, 0));
    XSRETURN(1);
}

XS_INTERNAL(xsName) {
    dXSARGS;
    KelPerlType *type = typeArgument(aTHX_ items, &ST(0), "type->type()");
    ZNDStr err;
    ZNDStr_Init(&err);
    const char *name = KelPerl_TypeName(type, &err);
    if (!name)
        KelPerl_CroakDStr(aTHX_ nullptr, &err);
    ST(0) = sv_2mortal(newSVpv(name, 0));
    XSRETURN(1);
}

XS_INTERNAL(xsExpand) {
    dXSARGS;
    KelPerlType *type = typeArgument(aTHX_ items, &ST(0), "type->expand()");
    ST(0) = unparse(aTHX_ type, ZNUNPARSE_EXPAND | ZNUNPARSE_PRETTY);
    XSRETURN(1);
}

XS_INTERNAL(xsPretty) {
    dXSARGS;
    KelPerlType *type = typeArgument(aTHX_ items, &ST(0), "type->pretty()");
    ST(0) = unparse(aTHX_ type, ZNUNPARSE_PRETTY);
    XSRETURN(1);
}

XS_INTERNAL(xsSize) {
    dXSARGS;
    KelPerlType *type = typeArgument(aTHX_ items, &ST(0), "type->size()");
    const char *element = elementOf(type->encoding);
    // An unknown type has no size to compute, so Perl gets -1 instead of an error; xsAlign does
    // the same.
    ST(0) = sv_2mortal(newSViv(*element == '?' ? -1 : ZNType_Size(element)));
    XSRETURN(1);
}

XS_INTERNAL(xsAlign) {
    dXSARGS;
    KelPerlType *type = typeArgument(aTHX_ items, &ST(0), "type->align()");
    const char *element = elementOf(type->encoding);
    ST(0) = sv_2mortal(newSViv(*element == '?' ? -1 : ZNType_Alignment(element)));
    XSRETURN(1);
}

XS_INTERNAL(xsMalloc) {
    dXSARGS;
    if (items < 1 || items > 2)
        Perl_croak(aTHX_ "Usage: type->malloc([cnt])");
    auto *type = reinterpret_cast<KelPerlType *>(KelPerl_HandleOf(aTHX_ ST(0), &KelPerl_TypeClass));
    if (!type)
        Perl_croak(aTHX_ "not a type object");
    // No count and a count of 0 both end up as 0, which allocates one element but is passed to the
    // new datum as 0.
    IV count = items == 2 ? SvIV(ST(1)) : 0;
    if (count < 0)
        Perl_croak(aTHX_ "illegal malloc count");
    const char *element = elementOf(type->encoding);
    long size = 0;
    // An explicit count makes void memory measurable in bytes: malloc(16) on a void type allocates
    // 16 units of size 1. Without a count, void is refused below.
    if (*element == 'v' && items == 2)
        size = 1;
    else if (*element == '?' || *element == 'v' || (size = ZNType_Size(element)) <= 0)
        Perl_croak(aTHX_ "cannot malloc; type size \"%s\" is not known", element);
    size_t n = count ? static_cast<size_t>(count) : 1;
    // Dividing avoids overflow in the test itself. With size 8, a count of 2147483648 passes the
    // first half on a 64-bit system but fails the second, since it exceeds INT32_MAX by one.
    if (n > SIZE_MAX / static_cast<size_t>(size) || count > INT32_MAX)
        Perl_croak(aTHX_ "illegal malloc count");
    ZNDStr err;
    ZNDStr_Init(&err);
    void *block = ZNCData_Allocate(static_cast<size_t>(size), n, &err);
    if (!block)
        KelPerl_CroakDStr(aTHX_ nullptr, &err);
    ST(0) = KelPerl_NewCDatumSV(aTHX_ element, block, static_cast<long>(count));
    XSRETURN(1);
}

XS_INTERNAL(xsDefine) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: type->define(name)");
    auto *type = reinterpret_cast<KelPerlType *>(KelPerl_HandleOf(aTHX_ ST(0), &KelPerl_TypeClass));
    if (!type)
        Perl_croak(aTHX_ "not a type object");
    const char *name = SvPV_nolen(ST(1));
    const char *end = ZNText_SkipIdentifier(name, 0);
    // The whole string must be one identifier: in "my type" the scan stops at the blank, so *end
    // is not zero and the name is refused.
    if (!*name || !end || end == name || *end)
        Perl_croak(aTHX_ "bad type name \"%s\"", name);
    ZNDStr err;
    ZNDStr_Init(&err);
    if (ZNTypedef_Define(name, type->encoding, 2, &err))
        KelPerl_CroakDStr(aTHX_ nullptr, &err);
    ZNDStr_Clear(&err);
    // The new name is the one shown for the encoding.
    free(type->name);
    // Null makes KelPerl_TypeName build the name anew on the next request. A failed definition
    // croaks earlier and leaves the old name in place.
    type->name = nullptr;
    XSRETURN_EMPTY;
}

} // namespace

const KelPerlHandleClass KelPerl_TypeClass = {"Type", sizeof(KelPerlType), destroyType,
                                              describeType};

// Returns 0 with the encoding in `out`, or 1 with a message there. `out` should be empty on entry,
// because the check below reads it as a whole.
int KelPerl_ParseTypeName(const char *name, ZNDStr *out) {
    int failed = 1;
    id raised = ZNGuard([&] { failed = ZNCDecl_ParseParams(ZNLang_KelPerl, name, out); });
    if (raised) {
        ZNDStr_SetLength(out, 0);
        ZNDStr_Append(out, "the parser raised an exception", -1);
        return 1;
    }
    // The parser can succeed on input that encodes several types; a result such as "ic" is then
    // replaced by an error message.
    if (!failed && !isOneType(out->string ? out->string : "")) {
        ZNDStr_SetLength(out, 0);
        ZNDStr_Appendf(out, "\"%s\" is not one type", name);
        return 1;
    }
    return failed ? 1 : 0;
}

void KelPerl_TypeSet(pTHX_ KelPerlType *type, const char *name, const char *encoding) {
    ZNDStr parsed;
    ZNDStr_Init(&parsed);
    // Neither argument gives the unknown type. A name alone is parsed for its encoding, and a
    // given encoding is checked. With both, the name is stored as given, without comparing the
    // two.
    if (!name && !encoding) {
        encoding = "?";
    } else if (!encoding) {
        if (KelPerl_ParseTypeName(name, &parsed))
            KelPerl_CroakDStr(aTHX_ "illegal type", &parsed);
        encoding = parsed.string;
    } else if (!isOneType(encoding)) {
        Perl_croak(aTHX_ "illegal type encoding");
    }
    // Both copies are made before anything is freed: `encoding` may point into `parsed`, and
    // either argument may point at the record's own strings.
    char *nameCopy = name ? strdup(name) : nullptr;
    char *encodingCopy = strdup(encoding);
    ZNDStr_Clear(&parsed);
    free(type->name);
    free(type->encoding);
    type->name = nameCopy;
    type->encoding = encodingCopy;
}

// The returned text belongs to the record and is valid until the type is redefined, set again or
// destroyed. A failure is not remembered, so a later call tries again.
const char *KelPerl_TypeName(KelPerlType *type, ZNDStr *err) {
    if (type->name)
        return type->name;
    ZNDStr text;
    ZNDStr_Init(&text);
    int failed = 1;
    id raised = ZNGuard([&] { failed = ZNType_ToCText(ZNLang_KelPerl, type->encoding, &text); });
    if (raised || failed) {
        ZNDStr_Append(err, raised ? "cannot write the type" : (text.string ? text.string : ""), -1);
        ZNDStr_Clear(&text);
        return nullptr;
    }
    type->name = strdup(text.string ? text.string : "");
    ZNDStr_Clear(&text);
    return type->name;
}

SV *KelPerl_NewTypeSV(pTHX_ const char *name, const char *encoding) {
    SV *value = sv_newmortal();
    auto *type =
        reinterpret_cast<KelPerlType *>(KelPerl_NewHandle(aTHX_ & KelPerl_TypeClass, value));
    // The mortal handle exists before the input is checked, so a croak here leaves it for Perl to
    // release. KelPerl_TypeSet frees the old strings, so a new record's pointers must start out
    // null.
    KelPerl_TypeSet(aTHX_ type, name, encoding);
    return value;
}

void KelPerl_InitType(pTHX) {
    KelPerl_NewXS(aTHX_ "Type::new", xsNew);
    KelPerl_NewXS(aTHX_ "Type::decode", xsDecode);
    KelPerl_NewXS(aTHX_ "Type::AUTOLOAD", xsAutoload);
    KelPerl_NewXS(aTHX_ "Type::encoding", xsEncoding);
    // Three Perl names for one body; `sizeof` and `alignof` below are aliases in the same way.
    for (const char *name : {"Type::type", "Type::typeof", "Type::name"})
        KelPerl_NewXS(aTHX_ name, xsName);
    KelPerl_NewXS(aTHX_ "Type::expand", xsExpand);
    KelPerl_NewXS(aTHX_ "Type::pretty", xsPretty);
    KelPerl_NewXS(aTHX_ "Type::size", xsSize);
    KelPerl_NewXS(aTHX_ "Type::sizeof", xsSize);
    KelPerl_NewXS(aTHX_ "Type::align", xsAlign);
    KelPerl_NewXS(aTHX_ "Type::alignof", xsAlign);
    KelPerl_NewXS(aTHX_ "Type::malloc", xsMalloc);
    KelPerl_NewXS(aTHX_ "Type::define", xsDefine);
}
