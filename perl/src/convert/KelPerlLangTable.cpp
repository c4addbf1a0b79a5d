// The KelPerl language table: the converters the core calls for every
// scalar, object, class, selector, string, pointer and character array,
// the sequence operations for arrays and structures, and the C types under
// which Perl's own values are known.  Integers keep their real widths;
// unsigned values arrive as UVs.  Fetched values are new references.
#include "objects/KelPerlHandle.h"
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlOptions.h"
#include "interp/KelPerlPerl.h"
#include "cdata/KelPerlCDatum.h"

#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>
#include <objc/runtime.h>

#include <cstring>
#include <string>

extern "C" {
// Null until KelPerl_CreateLanguageTable has succeeded; storePointer passes it on with its
// warnings.
ZN_EXPORT ZNLang *ZNLang_KelPerl = nullptr;
}

namespace {

// The core passes the place for a result as an untyped pointer; in this table it is the address of
// an SV pointer.
void setOut(void *out, SV *value) { *static_cast<SV **>(out) = value; }

// Perl's undef, for the purposes of stores: no value flag at all.
bool isUndefined(pTHX_ SV *v) {
    if (!v || v == &PL_sv_undef)
        return true;
    // A tied value has its flags filled in by get-magic, so the magic must run before they are
    // read. The private flags count too, because a magical value may carry only those.
    SvGETMAGIC(v);
    return !(SvFLAGS(v) & (SVf_IOK | SVf_NOK | SVf_POK | SVf_ROK | SVp_IOK | SVp_NOK | SVp_POK));
}

/* ---- Objects and classes ---- */

int fetchObject(ZNDStr *err, void *out, void *address, const char *, unsigned long flags) {
    id object = *static_cast<id *>(address);
    // ZNID_FAILED is a marker and not an object, so it has to be caught before anything sends it a
    // message or wraps it.
    if (object == ZNID_FAILED) {
        ZNDStr_Append(err, "invalid object", -1);
        return 1;
    }
    // The flags choose among the three ways of making the Perl value. The lambdas capture nothing,
    // so they can be passed as plain function pointers.
    return ZNConvert_FetchObjectBy(
        err, out, object, flags,
        [](id o, ZNDStr *e) -> void * { return KelPerl_NewObjectSV(o, e); },
        [](id o, ZNDStr *e) -> void * { return KelPerl_NewConvertedSV(o, e); },
        [](id o, ZNDStr *e) -> void * { return KelPerl_NewPlainSV(o, e); });
}

int storeObject(ZNDStr *err, void *value, void *address, const char *, unsigned long flags) {
    return ZNConvert_StoreObjectBy(
        err, value, address, flags,
        [](void *v, ZNDStr *e) { return KelPerl_IdFromSVUnwrapped(static_cast<SV *>(v), e); },
        [](void *v, ZNDStr *e) { return KelPerl_IdFromSVConverted(static_cast<SV *>(v), e); },
        [](void *v, ZNDStr *e) { return KelPerl_IdFromSVAuto(static_cast<SV *>(v), e); });
}

int storeClass(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    int failed = 0;
    Class cls = KelPerl_SVToClass(static_cast<SV *>(value), err, &failed, 1);
    // Called after a failure as well, with nil and the flag, so that the outcome is settled in one
    // place.
    return ZNConvert_PutClass(err, failed ? nil : (id)cls, failed, address);
}

/* ---- Selectors ---- */

int fetchSelector(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    dTHX;
    SEL sel = *static_cast<SEL *>(address);
    const char *name = sel ? sel_getName(sel) : nullptr;
    // PL_sv_undef is immortal, so it can be handed out as a new reference without raising its
    // count. The other fetch functions rely on this too.
    setOut(out, name ? newSVpv(name, 0) : &PL_sv_undef);
    return 0;
}

int storeSelector(ZNDStr *, void *value, void *address, const char *, unsigned long) {
    dTHX;
    SV *v = static_cast<SV *>(value);
    SEL *slot = static_cast<SEL *>(address);
    if (isUndefined(aTHX_ v)) {
        *slot = nullptr;
        return 0;
    }
    const char *name = SvPV_nolen(v);
    // Only one leading sign is dropped: "-count" and "+count" both give the selector count. A sign
    // alone leaves empty text and stores a null selector.
    if (*name == '+' || *name == '-')
        name++;
    *slot = *name ? sel_registerName(name) : nullptr;
    return 0;
}

/* ---- Integers and floating values ---- */

// The letter of an integer type: the usual one (no qualifier) read directly.
char integerLetter(const char *type) {
    // A plain letter is answered at once; a type that starts with something else, such as the
    // const qualifier in "rI", needs the full parse.
    switch (type[0]) {
    case 'c':
    case 'C':
    case 'B':
    case 'i':
    case 'I':
    case 's':
    case 'S':
    case 'l':
    case 'L':
    case 'q':
    case 'Q': return type[0];
    default: return ZNConvert_Letter(type);
    }
}

int fetchInteger(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    dTHX;
    int64_t bits = 0;
    SV *value;
    // The returned kind decides how the same 64 bits are read: with all bits set they are -1 when
    // signed and 18446744073709551615 when unsigned. Choosing wrongly would turn large unsigned
    // values negative.
    switch (ZNConvert_LoadInteger(address, integerLetter(type), &bits)) {
    case ZNCONV_INT_SIGNED: value = newSViv(static_cast<IV>(bits)); break;
    case ZNCONV_INT_UNSIGNED: value = newSVuv(static_cast<UV>(bits)); break;
    default: ZNAssert(0); return ZNConvert_FetchGeneric(err, out, address, type, 0);
    }
    setOut(out, value);
    return 0;
}

int storeInteger(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    SV *v = static_cast<SV *>(value);
    char letter = integerLetter(type);
    // Checked before the value is read, so a type that is no integer goes to the generic store
    // with the value untouched.
    if (!ZNConvert_IntegerWidth(letter)) {
        ZNAssert(0);
        return ZNConvert_StoreGeneric(err, value, address, type, 0);
    }
    uint64_t bits = 0;
    // A UV above IV_MAX keeps its bits; anything else is Perl's integer.
    if (v && SvIOK(v) && !SvGMAGICAL(v)) {
        // A plain integer without magic needs neither the interpreter nor a conversion, so dTHX is
        // left to the slower path.
        bits = SvIsUV(v) ? static_cast<uint64_t>(SvUVX(v)) : static_cast<uint64_t>(SvIVX(v));
    } else if (v) {
        dTHX;
        SvGETMAGIC(v);
        // SvIV_nomg may turn text into a number and record it in the value, so the flags are
        // tested only afterwards. For the text "18446744073709551615" they then show a UV, whose
        // bits are kept whole.
        IV iv = SvIV_nomg(v);
        bits = SvIOK(v) && SvIsUV(v) ? static_cast<uint64_t>(SvUVX(v)) : static_cast<uint64_t>(iv);
    }
    // A boolean must be reduced before it is narrowed: 256 has a zero low byte and would otherwise
    // be stored as false.
    if (letter == 'B')
        bits = bits != 0;
    ZNConvert_StoreInteger(address, letter, bits, flags);
    return 0;
}

int fetchReal(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    dTHX;
    char letter = ZNConvert_Letter(type);
    NV number = letter == 'f'   ? static_cast<NV>(*static_cast<float *>(address))
                : letter == 'D' ? static_cast<NV>(*static_cast<long double *>(address))
                                : static_cast<NV>(*static_cast<double *>(address));
    setOut(out, newSVnv(number));
    return 0;
}

int storeReal(ZNDStr *, void *value, void *address, const char *type, unsigned long) {
    dTHX;
    SV *v = static_cast<SV *>(value);
    // A null value stores 0, as it does for integers; SvNV runs get-magic and converts text.
    NV number = v ? SvNV(v) : 0;
    switch (ZNConvert_Letter(type)) {
    case 'f': *static_cast<float *>(address) = static_cast<float>(number); break;
    case 'D': *static_cast<long double *>(address) = number; break;
    default: *static_cast<double *>(address) = number; break;
    }
    return 0;
}

/* ---- C strings ---- */

// A new string of C text: UTF-8 when it is valid UTF-8 with non-ASCII bytes.
SV *newText(pTHX_ const char *text, STRLEN length) {
    SV *value = newSVpvn(text, length);
    const U8 *bytes = reinterpret_cast<const U8 *>(text);
    // ASCII text reads the same with or without the flag. The bytes C3 A9 become the one character
    // é, while a lone E9 is not valid UTF-8 and stays a byte string.
    if (!is_ascii_string(bytes, length) && is_utf8_string(bytes, length))
        SvUTF8_on(value);
    return value;
}

int fetchCString(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    dTHX;
    const char *text = *static_cast<const char **>(address);
    setOut(out, text ? newText(aTHX_ text, strlen(text)) : &PL_sv_undef);
    return 0;
}

// The value's UTF-8 text; a value that would have to change is copied (mortal).
const char *utf8Text(pTHX_ SV *v, STRLEN *length) {
    // The result points into v or into a mortal copy, so it lasts only as long as that value does
    // and must be copied to be kept.
    const char *text = SvPV(v, *length);
    if (SvUTF8(v) || is_ascii_string(reinterpret_cast<const U8 *>(text), *length))
        return text;
    // SvPVutf8 converts its argument in place, and the copy spares the caller's value that change.
    // The length is updated as well: the single byte E9 becomes C3 A9, so 1 turns into 2.
    SV *copy = sv_2mortal(newSVpvn(text, *length));
    return SvPVutf8(copy, *length);
}

int storeCString(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    dTHX;
    SV *v = static_cast<SV *>(value);
    char letter = ZNConvert_Letter(type);
    if (letter != '*' && letter != '%') {
        ZNAssert(0);
        ZNDStr_Appendf(err, "cannot convert to type \"%.*s\"", ZNConvert_TypeLength(type), type);
        return 1;
    }
    char **slot = static_cast<char **>(address);
    const char *text = nullptr;
    STRLEN length = 0;
    if (!isUndefined(aTHX_ v))
        text = utf8Text(aTHX_ v, &length);
    // Atoms are settled before the ownership flags are looked at; the pointer from ZNConvert_Atom
    // is stored as it is.
    if (letter == '%') {
        *slot = const_cast<char *>(text ? ZNConvert_Atom(text) : nullptr);
        return 0;
    }
    // An owned slot holds malloc memory: the old text is freed and a new copy put in, or null for
    // undef. With ZNCONV_AUTORELEASE the copy lies in temporary memory. With neither flag the slot
    // borrows the text of the Perl value and is valid only while that text is.
    if (flags & ZNCONV_OWNED) {
        char *copy = nullptr;
        if (text) {
            copy = static_cast<char *>(malloc(length + 1));
            // One byte more than the length takes along the null that Perl keeps after the text.
            memcpy(copy, text, length + 1);
        }
        free(*slot);
        *slot = copy;
    } else if (text && (flags & ZNCONV_AUTORELEASE)) {
        char *copy = static_cast<char *>(ZNTemp_Bytes(length + 1));
        memcpy(copy, text, length + 1);
        *slot = copy;
    } else {
        *slot = const_cast<char *>(text);
    }
    return 0;
}

int storeAtom(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    // The type letter makes storeCString choose the atom branch, so nothing more is needed here.
    return storeCString(err, value, address, type, flags);
}

int fetchVoid(ZNDStr *, void *out, void *, const char *, unsigned long) {
    // A null pointer, not undef, marks that a void result has no value at all.
    setOut(out, nullptr);
    return 0;
}

/* ---- Pointers: C data handles ---- */

int fetchPointer(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    dTHX;
    SV *value = newSV(0);
    auto *datum =
        reinterpret_cast<KelPerlCDatum *>(KelPerl_NewHandle(aTHX_ & KelPerl_CDatumClass, value));
    // The type may be followed by more text of a longer encoding, so only its own length is
    // copied.
    std::string pointer(type, static_cast<size_t>(ZNConvert_TypeLength(type)));
    const char *element = ZNType_SkipQualifiers(ZNType_SkipName(pointer.c_str()));
    // The handle needs a valid pointer type. Anything else, including a bare "^" with nothing
    // after it, becomes a void pointer, and the address is kept either way.
    if (element[0] != '^' || !element[1] || !ZNType_IsValid(element))
        pointer = "^v";
    // The count 0 marks one value at the address, not an array from malloc.
    KelPerl_CDatumSetData(aTHX_ datum, pointer.c_str(), *static_cast<void **>(address), 0);
    setOut(out, value);
    return 0;
}

int storePointer(ZNDStr *err, void *value, void *address, const char *type, unsigned long) {
    dTHX;
    SV *v = static_cast<SV *>(value);
    void **slot = static_cast<void **>(address);
    // Undef, 0 and the empty string store a null pointer. References are excluded first, so truth
    // overloading on an object is never consulted.
    if (!v || (!SvROK(v) && !SvTRUE(v))) {
        *slot = nullptr;
        return 0;
    }
    auto *datum =
        reinterpret_cast<KelPerlCDatum *>(KelPerl_HandleOf(aTHX_ v, &KelPerl_CDatumClass));
    if (!datum) {
        ZNDStr_Append(err, "not a C datum object", -1);
        return 1;
    }
    // The length of err before the look-up. With KelPerlOpt_FlattenPtr set, a failed look-up cuts
    // the text back to this mark and returns 4 instead of 1, so err then holds what it held on
    // entry.
    size_t mark = err->length;
    ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ datum, err);
    if (!entry) {
        if (!KelPerlOpt_FlattenPtr)
            return 1;
        ZNDStr_SetLength(err, static_cast<int>(mark));
        return 4;
    }
    *slot = entry->address;
    // The pointer is already stored at this point: a type mismatch only warns and never stops the
    // store. Functions are left out of the comparison.
    if (entry->address && ZNOpt_Warn && entry->kind != ZNCFUN_FUNCTION) {
        std::string target(type, static_cast<size_t>(ZNConvert_TypeLength(type)));
        ZNDStrHolder own;
        KelPerl_CDatumPointerType(entry, own.get());
        // The 1 steps over the "^" to the pointed-to type. A void pointer accepts data of each
        // type, so it is not compared.
        const char *pointee = ZNType_SkipQualifiers(ZNType_SkipName(target.c_str())) + 1;
        if (*pointee != 'v' && !ZNType_Compatible(target.c_str(), own.c_str()))
            ZNLang_Warning(ZNLang_KelPerl, "assigning pointer type \"%s\" to \"%s\"", own.c_str(),
                           target.c_str());
    }
    return 0;
}

/* ---- Character arrays: exactly N bytes ---- */

long arrayCount(const char *type) {
    const char *p = ZNType_SkipQualifiers(type);
    // For "[16c]" strtol starts after the bracket and stops at the c, giving 16. A type that is no
    // array counts 0.
    return *p == '[' ? strtol(p + 1, nullptr, 10) : 0;
}

int fetchCharArray(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    dTHX;
    // The full count is taken, null bytes included: a 16-byte array gives a string of length 16
    // even when its text is shorter.
    setOut(out,
           newSVpvn(static_cast<const char *>(address), static_cast<STRLEN>(arrayCount(type))));
    return 0;
}

int storeCharArray(ZNDStr *, void *value, void *address, const char *type, unsigned long) {
    dTHX;
    SV *v = static_cast<SV *>(value);
    auto count = static_cast<size_t>(arrayCount(type));
    char *bytes = static_cast<char *>(address);
    if (isUndefined(aTHX_ v)) {
        memset(bytes, 0, count);
        return 0;
    }
    STRLEN length = 0;
    const char *text = utf8Text(aTHX_ v, &length);
    // With a count of 4, "abcdef" stores the bytes abcd and no terminator, while "ab" stores ab
    // and one null and leaves the fourth byte as it was. Only undef, handled above, clears the
    // whole array.
    size_t copied = length < count ? length : count;
    memcpy(bytes, text, copied);
    if (copied < count)
        bytes[copied] = '\0';
    return 0;
}

/* ---- Sequences: Perl arrays, or references to them ---- */

void *seqNew(long) {
    dTHX;
    // The requested length is not used, because items are pushed one by one. The reference takes
    // over the array's only count, so releasing it in seqRelease frees both.
    return newRV_noinc(reinterpret_cast<SV *>(newAV()));
}
void seqRelease(void *sequence) {
    dTHX;
    SvREFCNT_dec(static_cast<SV *>(sequence));
}
AV *arrayOf(pTHX_ SV *value) {
    if (!value)
        return nullptr;
    // Takes the array itself or a reference to one; anything else gives null, which the callers
    // treat as "not a sequence".
    if (SvTYPE(value) == SVt_PVAV)
        return reinterpret_cast<AV *>(value);
    if (SvROK(value) && SvTYPE(SvRV(value)) == SVt_PVAV)
        return reinterpret_cast<AV *>(SvRV(value));
    return nullptr;
}
void seqSetItem(void *sequence, long, void *item) {
    dTHX;
    AV *array = arrayOf(aTHX_ static_cast<SV *>(sequence));
    // The item's reference passes to the array, or is dropped when there is no array. A null item,
    // as fetchVoid gives, becomes a fresh undef.
    SV *v = item ? static_cast<SV *>(item) : newSV(0);
    if (!array) {
        ZNAssert(0);
        SvREFCNT_dec(v);
        return;
    }
    // The index argument is ignored and the item goes to the end, so items have to arrive in order
    // from 0.
    av_push(array, v);
}
long seqLength(void *value) {
    dTHX;
    AV *array = arrayOf(aTHX_ static_cast<SV *>(value));
    // An empty array gives 0, since its top index is -1; a result of -1 means that the value is no
    // array.
    return array ? static_cast<long>(av_top_index(array) + 1) : -1;
}
void *seqGetItem(void *value, long index, int definedOnly) {
    dTHX;
    AV *array = arrayOf(aTHX_ static_cast<SV *>(value));
    SV **item = array ? av_fetch(array, index, 0) : nullptr;
    // With definedOnly set, an undef element is reported as null, just like a missing one. The
    // item returned is borrowed from the array.
    if (!item || (definedOnly && !SvOK(*item)))
        return nullptr;
    return *item;
}
// seqGetItem lends the array's own element without raising its count, so there is nothing to give
// back.
void seqReleaseItem(void *item) { ZNAssert(item != nullptr); }

/* ---- Perl's own values as C types ---- */

int fetchSVPointer(ZNDStr *, void *out, void *address, const char *, unsigned long flags) {
    dTHX;
    ZNAssert(!(flags & ZNCONV_OWNED));
    SV *held = *static_cast<SV **>(address);
    // The count goes up because the caller receives a new reference, while the slot keeps its own.
    setOut(out, held ? SvREFCNT_inc_simple_NN(held) : &PL_sv_undef);
    return 0;
}

int storeSVPointer(ZNDStr *, void *value, void *address, const char *, unsigned long flags) {
    dTHX;
    SV **slot = static_cast<SV **>(address);
    SV *now = static_cast<SV *>(value);
    // An owned slot holds a counted reference. The new value is retained before the old one is
    // released, so storing the value already there cannot free it. Both macros accept null.
    // Without the flag the slot only borrows the value.
    if (flags & ZNCONV_OWNED) {
        SV *old = *slot;
        SvREFCNT_inc_simple_void(now);
        *slot = now;
        SvREFCNT_dec(old);
        return 0;
    }
    *slot = now;
    return 0;
}

// One C type to register under a name. The structure rows have no functions of their own; the
// pointer rows share one pair, since SV, AV and HV pointers are counted alike through the SV head.
struct TypeRow {
    const char *encoding;
    const char *name;
    ZNStoreFunc store;
    ZNFetchFunc fetch;
};

// Perl 5.36's value head: body pointer, count, flags, one union word.
const TypeRow kTypeRows[] = {
    {"{?=^vII^v}", "SV", nullptr, nullptr},
    {"{?=^{?}II^v}", "AV", nullptr, nullptr},
    {"{?=^{?}II^v}", "HV", nullptr, nullptr},
    {"^{?=^vII^v}", "SVPtr", storeSVPointer, fetchSVPointer},
    {"^{?=^{?}II^v}", "AVPtr", storeSVPointer, fetchSVPointer},
    {"^{?=^{?}II^v}", "HVPtr", storeSVPointer, fetchSVPointer},
};

} // namespace

// Fetch comes first and store second, the reverse of the order in TypeRow.
#define SLOT(f, s)                                                                                 \
    { f, s }
namespace {
// The entries are matched to the core's table by position alone, so their order must not change.
// The integer entries can all be the same pair because the functions read the width and sign from
// the type letter.
ZNConverterTable sConverters = {
    SLOT(fetchObject, storeObject),
    SLOT(fetchObject, storeClass),
    SLOT(fetchSelector, storeSelector),
    SLOT(fetchInteger, storeInteger), // c
    SLOT(fetchInteger, storeInteger), // C, B
    SLOT(fetchInteger, storeInteger), // i
    SLOT(fetchInteger, storeInteger), // I
    SLOT(fetchInteger, storeInteger), // s
    SLOT(fetchInteger, storeInteger), // S
    SLOT(fetchInteger, storeInteger), // l
    SLOT(fetchInteger, storeInteger), // L
    SLOT(fetchInteger, storeInteger), // q
    SLOT(fetchInteger, storeInteger), // Q
    SLOT(fetchReal, storeReal),
    SLOT(fetchReal, storeReal),
    SLOT(fetchCString, storeCString),
    SLOT(fetchCString, storeAtom),
    SLOT(fetchVoid, ZNConvert_StoreVoid),
    SLOT(ZNConvert_FetchGeneric, ZNConvert_StoreGeneric),
    SLOT(ZNConvert_FetchBits, ZNConvert_StoreBits),
    SLOT(fetchPointer, storePointer),
    {fetchCharArray, storeCharArray},
    seqNew,
    seqRelease,
    seqSetItem,
    seqLength,
    seqGetItem,
    seqReleaseItem,
};
} // namespace
#undef SLOT

extern "C" void KelPerl_CreateLanguageTable(void) {
    // A second call changes nothing, so each interpreter that starts may make it.
    if (ZNLang_KelPerl)
        return;
    ZNLang *lang = ZNLang_New("KelPerl", &sConverters);
    if (!lang)
        return;                  // refused, with the core's warning
    lang->objectTable = nullptr; // each interpreter keeps its own (KelPerlState)
    lang->warningHandler = KelPerl_Warning;
    // The rows are registered before ZNLang_KelPerl is set, so a non-null pointer means that the
    // table is complete.
    for (const TypeRow &row : kTypeRows)
        ZNLang_RegisterType(lang, row.encoding, row.name, row.store, row.fetch);
    ZNLang_KelPerl = lang;
}
