// The package `C`: C data handles over the core's C datum entries: the
// registered function, global or constant of a name, typed memory at an
// address, an object's instance variables, a method's implementation; and
// Perl scalars tied to them.
#include "objects/KelPerlHandle.h"
#include "cdata/KelPerlLinks.h"
#include "interp/KelPerlObjC.h"
#include "objects/KelPerlRefs.h"
#include "cdata/KelPerlCDatum.h"
#include "info/KelPerlInfo.h"

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNParse.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/ZNType.h>

#include <objc/runtime.h>

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Steps over a leading name and the qualifiers, so that callers can judge a type by its first
// character: '<' for a function, '^' for a pointer, 'v' for void. A missing type counts as void.
const char *elementOf(const char *typeText) {
    return ZNType_SkipQualifiers(ZNType_SkipName(typeText ? typeText : "v"));
}

const char *kindName(int kind) {
    return kind == ZNCFUN_FUNCTION ? "function" : kind == ZNCFUN_CONSTANT ? "constant" : "global";
}

// A datum with a name only borrows its entry from the registry, so just the name is freed; without
// a name the entry is its own and goes with it. Both pointers are cleared because the setters
// below call this on a live record and then fill it again.
void destroyDatum(KelPerlHandle *record) {
    auto *datum = reinterpret_cast<KelPerlCDatum *>(record);
    if (datum->name)
        free(datum->name);
    else
        ZNCFun_FreeEntry(datum->entry);
    datum->name = nullptr;
    datum->entry = nullptr;
}

// Gives the name if there is one, else type and place. An int array of 10 at 0x1000 reads
// "^i@0x1000[10]", with "CDatum=" in front when `repr` is set. It reads the entry as it stands and
// resolves nothing, so describing a datum cannot fail on an unknown symbol.
SV *describeDatum(pTHX_ KelPerlHandle *record, bool repr) {
    auto *datum = reinterpret_cast<KelPerlCDatum *>(record);
    const char *prefix = repr ? "CDatum=" : "";
    if (datum->name)
        return newSVpvf("%s%s", prefix, datum->name);
    ZNCFunEntry *entry = datum->entry;
    if (!entry)
        return newSVpvf("%s^v@0x0", prefix);
    const char *text = entry->typeText ? entry->typeText : "v";
    SV *out = newSVpv(prefix, 0);
    if (entry->kind != ZNCFUN_FUNCTION)
        sv_catpvf(out, "^%s", text);
    else if (text[0] == '<')
        sv_catpv(out, text);
    else
        sv_catpvf(out, "<%s>", text);
    if (entry->symbol)
        sv_catpvf(out, "@%s", entry->symbol);
    else
        sv_catpvf(out, "@0x%lx", (unsigned long)entry->address);
    if (datum->count)
        sv_catpvf(out, "[%ld]", datum->count);
    return out;
}

// Null when the value is not a handle of this class. Several callers use that to tell a datum from
// a name, a number or another kind of reference.
KelPerlCDatum *datumOf(pTHX_ SV *value) {
    return reinterpret_cast<KelPerlCDatum *>(KelPerl_HandleOf(aTHX_ value, &KelPerl_CDatumClass));
}

KelPerlCDatum *datumArgument(pTHX_ I32 items, SV *first) {
    KelPerlCDatum *datum = items >= 1 ? datumOf(aTHX_ first) : nullptr;
    if (!datum)
        Perl_croak(aTHX_ "not a C datum object");
    return datum;
}

// The datum of a method that takes the handle alone.
KelPerlCDatum *onlyDatum(pTHX_ I32 items, SV **args, const char *usage) {
    if (items != 1)
        Perl_croak(aTHX_ "Usage: %s", usage);
    return datumArgument(aTHX_ items, args[0]);
}

// The handle is still blank here: the caller must give it a name or an entry through one of the
// KelPerl_CDatumSet functions. These run destroyDatum first, so a new record has to start with
// both pointers null.
SV *newDatumSV(pTHX) {
    SV *value = sv_newmortal();
    KelPerl_NewHandle(aTHX_ & KelPerl_CDatumClass, value);
    return value;
}

// The fetched value as a mortal (immortals stay as they are).
SV *mortal(pTHX_ SV *value) {
    if (!value)
        return &PL_sv_undef;
    return SvIMMORTAL(value) ? value : sv_2mortal(value);
}

// `partial` is a result the failed conversion may already have made. No one else owns it, so it is
// dropped here, except for Perl's immortal values, which are not reference counted like others.
[[noreturn]] void croakConversion(pTHX_ ZNDStr *err, SV *partial) {
    if (partial && !SvIMMORTAL(partial))
        SvREFCNT_dec(partial);
    sv_setpvs(ERRSV, "");
    KelPerl_CroakDStr(aTHX_ nullptr, err);
}

// Whether one byte at `at` can be written: the byte goes through a pipe
// and back in place, so a read-only page is an error code, not a signal.
bool byteWritable(const void *at) {
    // The pipe is shared by all callers. The lock keeps one thread from reading back the byte of
    // another, which would put a wrong value into the probed memory.
    static std::mutex lock;
    static int fds[2] = {-1, -1};
    std::lock_guard<std::mutex> hold(lock);
    // The pipe is made at the first probe and kept. If it cannot be made, the address is reported
    // as not writable.
    if (fds[0] < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    // The write only reads the byte at `at`; it fails if the page cannot be read.
    if (write(fds[1], at, 1) != 1)
        return false;
    if (read(fds[0], const_cast<void *>(at), 1) == 1)
        return true;
    // The byte could not be put back and may still sit in the pipe. It is taken out here, or the
    // next probe would read this old byte into its own address.
    char drop;
    (void)!read(fds[0], &drop, 1);
    return false;
}

// Protection applies to whole pages, so one byte in each page touched is enough. With 4096-byte
// pages, 10 bytes at 4090 end at 4099: the probes go to 4090 and 4096, then the step to 8192
// passes the end and 4099 is tried last. `bytes` must be at least 1, since the last address is
// start + bytes - 1.
const char *checkWritable(const void *address, size_t bytes) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t start = reinterpret_cast<uintptr_t>(address);
    uintptr_t last = start + (bytes - 1);
    for (uintptr_t at = start;; at = (at / page + 1) * page) {
        if (at > last) {
            if (!byteWritable(reinterpret_cast<const void *>(last)))
                return "read-only address";
            return nullptr;
        }
        if (!byteWritable(reinterpret_cast<const void *>(at)))
            return "read-only address";
    }
}

// An address that is misaligned for the type, lies past the end of the
// block `base` lies in, or cannot be read (for a store: written) croaks
// before the conversion touches it.  Memory from malloc needs no probe.
void checkPlace(pTHX_ const char *type, const void *address, const void *base, bool store) {
    const char *problem = ZNAddr_Check(type, address);
    long size = ZNType_Size(type);
    // A type without a known size is checked as a single byte.
    size_t bytes = size > 0 ? static_cast<size_t>(size) : 1;
    // `base` is the address the datum holds and `address` the element to be touched. They differ
    // for an array, where an element may be aligned and readable and still lie behind the
    // allocated block.
    if (!problem && !ZNCData_WithinBlock(base, address, bytes))
        problem = "past the end of its block:";
    if (!problem && !ZNCData_IsBlockStart(base)) {
        // Reading is checked before writing because the write probe has to read the byte first.
        problem = ZNAddr_CheckReadable(address, bytes);
        if (!problem && store)
            problem = checkWritable(address, bytes);
    }
    if (problem)
        Perl_croak(aTHX_ "%s 0x%lx", problem, (unsigned long)address);
}

// Calls a function entry or reads a global or constant with the items at `args`.
I32 callOrFetch(pTHX_ KelPerlCDatum *datum, SV **args, I32 count, SV **out) {
    // With no error string given, KelPerl_CDatumEntry croaks by itself, so the entry is never null
    // here.
    ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ datum, nullptr);
    ZNDStr err;
    ZNDStr_Init(&err);
    SV *result = nullptr;
    if (entry->kind == ZNCFUN_FUNCTION) {
        if (!entry->address)
            Perl_croak(aTHX_ "function is NULL");
        void *values[64];
        if (count > 64)
            Perl_croak(aTHX_ "too many arguments");
        for (I32 k = 0; k < count; k++)
            values[k] = args[k];
        // The name only labels the call. A private function datum may have just a symbol, or
        // neither when it was made from a bare address.
        const char *name = entry->name ? entry->name : entry->symbol ? entry->symbol : "?";
        ZNMethodDesc desc = {(SEL)(void *)name, entry->parsedType, (IMP)entry->address, 0};
        id exception = nil;
        // Objects, strings and pointers may be autoreleased; plain numbers are not.
        const char *types = entry->parsedType ? entry->parsedType : "";
        // A null pool means the call runs without one of its own, and the pop below is skipped.
        void *pool = strpbrk(types, "@#*^{[(%") ? KelPerlObjC_PushPool() : nullptr;
        int failed = ZNSend_Call(&err, ZNLang_KelPerl, ZNSEND_FUNCTION, nullptr, &desc, count,
                                 values, &result, &exception, 0, 0);
        // The exception may live in the pool that is about to be popped. It is retained across the
        // pop and then handed to the surrounding pool, so it is still alive when it is raised
        // below.
        if (exception)
            KelPerlObjC_Retain(exception);
        id raised = pool ? KelPerlObjC_PopPool(pool) : nil;
        if (exception)
            KelPerlObjC_Autorelease(exception);
        // A failed call is reported before anything that came out of popping the pool. In both
        // cases the result is released first, since a croak does not return here.
        if (failed) {
            if (result && !SvIMMORTAL(result))
                SvREFCNT_dec(result);
            sv_setpvs(ERRSV, "");
            if (exception)
                KelPerl_CroakException(aTHX_ nullptr, exception, &err);
            KelPerl_CroakDStr(aTHX_ nullptr, &err);
        }
        if (raised) {
            if (result && !SvIMMORTAL(result))
                SvREFCNT_dec(result);
            KelPerl_CroakException(aTHX_ nullptr, raised, &err);
        }
    } else if (entry->kind == ZNCFUN_GLOBAL || entry->kind == ZNCFUN_CONSTANT) {
        if (count)
            Perl_croak(aTHX_ "too many arguments");
        const char *type = entry->parsedType ? entry->parsedType : entry->typeText;
        checkPlace(aTHX_ type, entry->address, entry->address, false);
        if (ZNCValue_Fetch(&err, ZNLang_KelPerl, &result, entry->address, type, ZNCONV_CHECK))
            croakConversion(aTHX_ & err, result);
    } else {
        Perl_croak(aTHX_ "illegal datum");
    }
    ZNDStr_Clear(&err);
    // A call may succeed without a value. 0 tells the XSUB to return an empty list and leaves
    // `out` unset.
    if (!result)
        return 0;
    *out = mortal(aTHX_ result);
    return 1;
}

// The entry of a data datum that FETCH and STORE may dereference.
ZNCFunEntry *dataEntry(pTHX_ KelPerlCDatum *datum, bool store, const char **element) {
    // Shared by FETCH and STORE: refuses functions, void and NULL before any address is computed.
    // `store` only selects the wording of the message.
    ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ datum, nullptr);
    if (entry->kind == ZNCFUN_FUNCTION)
        Perl_croak(aTHX_ "cannot fetch function datum, use call");
    const char *type = entry->parsedType ? entry->parsedType : entry->typeText;
    *element = elementOf(type);
    if (!**element || **element == 'v')
        Perl_croak(aTHX_ store ? "cannot store at void pointer"
                               : "cannot dereference void pointer");
    if (!entry->address)
        Perl_croak(aTHX_ store ? "cannot store NULL pointer" : "cannot dereference NULL pointer");
    return entry;
}

// The element's address of an array datum at the index argument.
char *elementAddress(pTHX_ KelPerlCDatum *datum, ZNCFunEntry *entry, const char *element,
                     SV *indexValue, const char *what) {
    // Valid indexes run from 0 to count - 1. For 10 ints of 4 bytes, index 3 gives the address
    // plus 12, while 10 and -1 croak; negative indexes do not count from the end as in Perl
    // arrays.
    IV index = SvIV(indexValue);
    if (index < 0 || index >= datum->count)
        Perl_croak(aTHX_ "%s index %ld out of range [0:%ld]", what, (long)index, datum->count - 1);
    long size = ZNType_Size(element);
    if (size <= 0)
        Perl_croak(aTHX_ "type size \"%s\" is not known", element);
    return static_cast<char *>(entry->address) + index * size;
}

// Path components of the items from `first` on, as texts alive in mortals.
const char **pathOf(pTHX_ SV **args, I32 count) {
    // The array of pointers lives in the body of a mortal scalar, so it is freed even when a later
    // conversion croaks. One slot more than `count` holds the closing null; with no items the path
    // is just that null.
    SV *buffer = sv_2mortal(newSV(static_cast<STRLEN>(count + 1) * sizeof(char *)));
    auto **path = reinterpret_cast<const char **>(SvPVX(buffer));
    for (I32 k = 0; k < count; k++)
        path[k] = SvPV_nolen(args[k]);
    path[count] = nullptr;
    return path;
}

XS_INTERNAL(xsNew) {
    dXSARGS;
    if (items < 2 || items > 3)
        Perl_croak(aTHX_ "Usage: C->new(type,address)");
    SV *first = ST(1);
    SV *result = newDatumSV(aTHX);
    KelPerlCDatum *datum = datumOf(aTHX_ result);
    ZNDStr err;
    ZNDStr_Init(&err);
    // With one argument, a plain value is the name of a registered datum and an object gives its
    // instance variables as a struct. The name is not looked up here, so an unknown one shows up
    // only at first use.
    if (items == 2) {
        if (!KelPerl_IsObjectRef(aTHX_ first)) {
            KelPerl_CDatumSetName(datum, SvPV_nolen(first));
        } else {
            int failed = 0;
            id object = KelPerl_UnwrapId(first, &err, &failed);
            if (failed)
                KelPerl_CroakDStr(aTHX_ nullptr, &err);
            // Nil has no class to take a layout from, so it gets a struct with `isa` alone at
            // address NULL. Its type can be asked for, but a fetch croaks.
            if (!object) {
                KelPerl_CDatumSetData(aTHX_ datum, "^{?=\"isa\"#}", nullptr, 0);
            } else {
                ZNDStr_Append(&err, "^", 1);
                if (ZNIvar_StructEncoding(object_getClass(object), &err))
                    Perl_warn(aTHX_ "no instance layout for the object's class");
                KelPerl_CDatumSetData(aTHX_ datum, err.string, object, 0);
                ZNDStr_Clear(&err);
            }
        }
        ST(0) = result;
        XSRETURN(1);
    }
    SV *place = ST(2);
    // An object in first place makes the second argument a selector, and the result is a function
    // datum on the method's implementation.
    if (KelPerl_IsObjectRef(aTHX_ first)) {
        int failed = 0;
        id object = KelPerl_UnwrapId(first, &err, &failed);
        if (failed)
            KelPerl_CroakDStr(aTHX_ nullptr, &err);
        if (!object)
            Perl_croak(aTHX_ "cannot find a method of nil");
        SEL selector = sel_registerName(SvPV_nolen(place));
        Class cls = Nil;
        int index = 0;
        ZNMethodDesc buffer;
        ZNMethodDesc *desc =
            ZNSend_FindMethod(object, &cls, selector, &index, &buffer, nullptr, &err);
        if (!desc)
            KelPerl_CroakDStr(aTHX_ nullptr, &err);
        // A method without an implementation of its own in the runtime has no address a C function
        // datum could call.
        if (!desc->imp || desc->synthesized)
            Perl_croak(aTHX_ "cannot resolve method implementation address");
        if (ZNSig_Prototype(cls, reinterpret_cast<Method>(desc), &err))
            KelPerl_CroakDStr(aTHX_ nullptr, &err);
        KelPerl_CDatumSetData(aTHX_ datum, err.string, reinterpret_cast<void *>(desc->imp), 0);
        ZNDStr_Clear(&err);
        ST(0) = result;
        XSRETURN(1);
    }
    // The type: of a datum, of a type handle, or a C type name.
    if (KelPerlCDatum *from = datumOf(aTHX_ first)) {
        ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ from, nullptr);
        ZNDStr_Append(&err, entry->typeText ? entry->typeText : "v", -1);
    } else if (auto *type = reinterpret_cast<KelPerlType *>(
                   KelPerl_HandleOf(aTHX_ first, &KelPerl_TypeClass))) {
        ZNDStr_Append(&err, type->encoding, -1);
    } else if (SvROK(first)) {
        Perl_croak(aTHX_ "Usage: C->new(type,address)");
    } else if (KelPerl_ParseTypeName(SvPV_nolen(first), &err)) {
        KelPerl_CroakDStr(aTHX_ "illegal type", &err);
    }
    // KelPerl_CDatumSetData expects a pointer to the data, so "i" becomes "^i"; the setter takes
    // the '^' off again and stores "i". A function type is passed on without it.
    SV *encoding = sv_2mortal(newSVpvs(""));
    if (err.string && err.string[0] != '<')
        sv_catpvs(encoding, "^");
    sv_catpv(encoding, err.string ? err.string : "v");
    ZNDStr_Clear(&err);
    const char *text = SvPV_nolen(encoding);
    // The place may be another datum, whose address is copied, a number, or a symbol name. A
    // string such as "4096" looks like a number and is taken as an address; "environ" is kept as a
    // symbol and resolved at first use.
    if (KelPerlCDatum *at = datumOf(aTHX_ place)) {
        ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ at, nullptr);
        KelPerl_CDatumSetData(aTHX_ datum, text, entry->address, 0);
    } else if (SvROK(place)) {
        Perl_croak(aTHX_ "Usage: C->new(type,address)");
    } else if (SvIOK(place) || SvNOK(place) || looks_like_number(place)) {
        KelPerl_CDatumSetData(aTHX_ datum, text, INT2PTR(void *, SvUV(place)), 0);
    } else {
        KelPerl_CDatumSetEntry(aTHX_ datum, text, SvPV_nolen(place));
    }
    ST(0) = result;
    XSRETURN(1);
}

XS_INTERNAL(xsCall) {
    dXSARGS;
    if (items < 1)
        Perl_croak(aTHX_ "Usage: datum->call(args...)");
    KelPerlCDatum *datum = datumOf(aTHX_ ST(0));
    // Lets C::call("name", ...) work without a handle. This record lives on the stack and is never
    // destroyed: the name belongs to the Perl scalar, and the entry it picks up belongs to the
    // registry.
    KelPerlCDatum named;
    if (!datum) {
        if (SvROK(ST(0)))
            Perl_croak(aTHX_ "not a C datum object");
        memset(&named, 0, sizeof named);
        named.name = SvPV_nolen(ST(0));
        datum = &named;
    }
    SV *out = nullptr;
    I32 n = callOrFetch(aTHX_ datum, &ST(1), items - 1, &out);
    if (!n)
        XSRETURN_EMPTY;
    ST(0) = out;
    XSRETURN(1);
}

// C::NAME: a class of that name, else the registered datum called or read.
XS_INTERNAL(xsAutoload) {
    dXSARGS;
    // Perl turns the slot's string flag off: the name is there all the same.
    if (!SvPVX(cv) || !SvCUR(cv))
        Perl_croak(aTHX_ "Usage: C::name(args...)");
    // The name is copied because one sub serves all autoloaded names: a nested C:: call made while
    // this one runs would overwrite the slot.
    SV *full = sv_2mortal(newSVpvn(SvPVX(cv), SvCUR(cv)));
    const char *name = SvPV_nolen(full);
    if (const char *colon = strrchr(name, ':'))
        name = colon + 1;
    // The class comes first, so a datum with the same name as a class is not reached this way.
    if (Class cls = objc_lookUpClass(name)) {
        if (items != 0)
            Perl_croak(aTHX_ "Usage: &C::class");
        ZNDStr err;
        ZNDStr_Init(&err);
        SV *value = KelPerl_NewMortalObjectSV(aTHX_ reinterpret_cast<id>(cls), &err);
        if (!value)
            KelPerl_CroakDStr(aTHX_ nullptr, &err);
        ST(0) = value;
        XSRETURN(1);
    }
    KelPerlCDatum named;
    memset(&named, 0, sizeof named);
    named.name = const_cast<char *>(name);
    SV *out = nullptr;
    I32 n = callOrFetch(aTHX_ & named, &ST(0), items, &out);
    if (!n)
        XSRETURN_EMPTY;
    ST(0) = out;
    XSRETURN(1);
}

XS_INTERNAL(xsFetch) {
    dXSARGS;
    if (items < 1)
        Perl_croak(aTHX_ "Usage: datum->FETCH([index...])");
    KelPerlCDatum *datum = datumArgument(aTHX_ items, ST(0));
    const char *element = nullptr;
    ZNCFunEntry *entry = dataEntry(aTHX_ datum, false, &element);
    ZNDStr err;
    ZNDStr_Init(&err);
    SV *result = nullptr;
    int failed;
    // A count above 0 makes the datum an array that needs exactly one index. Otherwise the
    // arguments are a path into the value, and with none the whole value is fetched, which is how
    // a tied scalar calls this method.
    if (datum->count) {
        if (items != 2)
            Perl_croak(aTHX_ "Usage: datum->FETCH(index)");
        char *at = elementAddress(aTHX_ datum, entry, element, ST(1), "FETCH");
        checkPlace(aTHX_ element, at, entry->address, false);
        failed = ZNCValue_Fetch(&err, ZNLang_KelPerl, &result, at, element, ZNCONV_CHECK);
    } else {
        checkPlace(aTHX_ element, entry->address, entry->address, false);
        const char **path = pathOf(aTHX_ & ST(1), items - 1);
        failed = ZNCValue_FetchPath(&err, ZNLang_KelPerl, &result, entry->address, element,
                                    ZNCONV_CHECK, path);
    }
    if (failed)
        croakConversion(aTHX_ & err, result);
    ZNDStr_Clear(&err);
    ST(0) = mortal(aTHX_ result);
    XSRETURN(1);
}

XS_INTERNAL(xsStore) {
    dXSARGS;
    // The value comes before the index or path because Perl calls STORE on a tied scalar with the
    // handle and the value alone.
    if (items < 2)
        Perl_croak(aTHX_ "Usage: datum->STORE(value[,index])");
    KelPerlCDatum *datum = datumArgument(aTHX_ items, ST(0));
    const char *element = nullptr;
    ZNCFunEntry *entry = dataEntry(aTHX_ datum, true, &element);
    ZNDStr err;
    ZNDStr_Init(&err);
    const unsigned long flags = ZNCONV_CHECK | ZNCONV_CYCLIC_POOL | ZNCONV_OWNED;
    int failed;
    if (datum->count) {
        if (items != 3)
            Perl_croak(aTHX_ "Usage: datum->STORE(value,index)");
        char *at = elementAddress(aTHX_ datum, entry, element, ST(2), "STORE");
        // The element is checked as writable against the block that the array starts in, so a bad
        // index or a read-only page croaks before the store changes anything.
        checkPlace(aTHX_ element, at, entry->address, true);
        failed = ZNCValue_Store(&err, ZNLang_KelPerl, ST(1), at, element, flags);
    } else {
        checkPlace(aTHX_ element, entry->address, entry->address, true);
        const char **path = pathOf(aTHX_ & ST(2), items - 2);
        failed =
            ZNCValue_StorePath(&err, ZNLang_KelPerl, ST(1), entry->address, element, flags, path);
    }
    if (failed)
        croakConversion(aTHX_ & err, nullptr);
    ZNDStr_Clear(&err);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsTypeof) {
    dXSARGS;
    KelPerlCDatum *datum = onlyDatum(aTHX_ items, &ST(0), "datum->typeof()");
    ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ datum, nullptr);
    ST(0) = KelPerl_NewTypeSV(aTHX_ nullptr, entry->typeText ? entry->typeText : "v");
    XSRETURN(1);
}

XS_INTERNAL(xsSizeof) {
    dXSARGS;
    KelPerlCDatum *datum = onlyDatum(aTHX_ items, &ST(0), "datum->sizeof()");
    ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ datum, nullptr);
    const char *element = elementOf(entry->typeText);
    // A function has no size, and -1 says so. A data type gives the size of one element, whatever
    // the count.
    ST(0) = sv_2mortal(newSViv(*element == '<' ? -1 : ZNType_Size(element)));
    XSRETURN(1);
}

XS_INTERNAL(xsAddrof) {
    dXSARGS;
    KelPerlCDatum *datum = onlyDatum(aTHX_ items, &ST(0), "datum->addrof()");
    ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ datum, nullptr);
    // The address is returned as an unsigned number, 0 for NULL, which C->new accepts as its
    // second argument.
    ST(0) = sv_2mortal(newSVuv(PTR2UV(entry->address)));
    XSRETURN(1);
}

XS_INTERNAL(xsCount) {
    dXSARGS;
    KelPerlCDatum *datum = onlyDatum(aTHX_ items, &ST(0), "datum->count()");
    // Reads the handle alone and looks nothing up, so it answers even for a name that is not
    // registered.
    ST(0) = sv_2mortal(newSViv(datum->count));
    XSRETURN(1);
}

// The private data entry that free, realloc and offset change.
ZNCFunEntry *privateData(pTHX_ KelPerlCDatum *datum, const char *what) {
    // The entry of a named datum is shared through the registry, so moving or freeing its address
    // would change it for every other user of that name. Constants and functions are refused
    // below.
    if (datum->name)
        Perl_croak(aTHX_ "cannot %s global \"%s\"", what, datum->name);
    ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ datum, nullptr);
    if (entry->kind != ZNCFUN_GLOBAL)
        Perl_croak(aTHX_ "cannot %s %s", what, kindName(entry->kind));
    return entry;
}

long elementSize(pTHX_ ZNCFunEntry *entry) {
    const char *element = elementOf(entry->typeText);
    // Void counts in bytes: offset(8) on a void pointer moves it 8 bytes, and realloc(8) asks for
    // 8 bytes.
    if (*element == 'v')
        return 1;
    long size = ZNType_Size(element);
    if (size <= 0)
        Perl_croak(aTHX_ "type size \"%s\" is not known", element);
    return size;
}

XS_INTERNAL(xsFree) {
    dXSARGS;
    KelPerlCDatum *datum = onlyDatum(aTHX_ items, &ST(0), "datum->free()");
    ZNCFunEntry *entry = privateData(aTHX_ datum, "free");
    if (const char *problem = ZNAddr_Check(elementOf(entry->typeText), entry->address))
        Perl_croak(aTHX_ "cannot free: %s", problem);
    // Only the start of an allocated block can be released. A pointer moved by offset, or one to a
    // global variable, croaks here.
    if (!ZNCData_IsBlockStart(entry->address))
        Perl_croak(aTHX_ "cannot free: 0x%lx was not allocated by malloc or realloc",
                   (unsigned long)entry->address);
    ZNDStr err;
    ZNDStr_Init(&err);
    if (ZNCData_Release(entry->address, &err))
        KelPerl_CroakDStr(aTHX_ "cannot free", &err);
    // With the address gone, a later FETCH or STORE on this handle croaks on NULL, and realloc
    // starts a new block.
    entry->address = nullptr;
    datum->count = 0;
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsRealloc) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: datum->realloc(cnt)");
    KelPerlCDatum *datum = datumArgument(aTHX_ items, ST(0));
    ZNCFunEntry *entry = privateData(aTHX_ datum, "realloc");
    IV count = SvIV(ST(1));
    // The upper limit keeps the count within an int before it is cast for the allocation.
    if (count < 0 || count > INT_MAX)
        Perl_croak(aTHX_ "illegal realloc count");
    // A NULL address skips the checks: it is the normal first allocation, for example after
    // C->new(type, 0).
    if (entry->address) {
        if (const char *problem = ZNAddr_Check(elementOf(entry->typeText), entry->address))
            Perl_croak(aTHX_ "cannot realloc: %s", problem);
        if (!ZNCData_IsBlockStart(entry->address))
            Perl_croak(aTHX_ "cannot realloc: 0x%lx was not allocated by malloc or realloc",
                       (unsigned long)entry->address);
    }
    // For ints of 4 bytes, realloc(10) asks for 40 bytes and FETCH then takes 0 to 9. realloc(0)
    // still allocates one element but sets the count to 0, so the datum is a single value again
    // and FETCH takes no index.
    long size = elementSize(aTHX_ entry);
    ZNDStr err;
    ZNDStr_Init(&err);
    void *block = ZNCData_Reallocate(entry->address, static_cast<size_t>(size),
                                     count ? static_cast<size_t>(count) : 1, &err);
    if (!block)
        KelPerl_CroakDStr(aTHX_ "cannot realloc", &err);
    // Address and count are changed only once the new block is there, so after a failure the
    // handle still describes what it had.
    entry->address = block;
    datum->count = static_cast<long>(count);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsOffset) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: datum->offset(index)");
    KelPerlCDatum *datum = datumArgument(aTHX_ items, ST(0));
    ZNCFunEntry *entry = privateData(aTHX_ datum, "offset");
    if (const char *problem = ZNAddr_Check(elementOf(entry->typeText), entry->address))
        Perl_croak(aTHX_ "cannot offset: %s", problem);
    long size = elementSize(aTHX_ entry);
    IV index = SvIV(ST(1));
    // The step is in elements, and a negative index moves back: -2 on 4-byte ints subtracts 8.
    entry->address = static_cast<char *>(entry->address) + index * size;
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsDefine) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: datum->define(name)");
    KelPerlCDatum *datum = datumArgument(aTHX_ items, ST(0));
    const char *name = SvPV_nolen(ST(1));
    // Defining a named datum under its own name changes nothing, so it returns before any lookup.
    if (datum->name && strcmp(datum->name, name) == 0)
        XSRETURN_EMPTY;
    const char *end = ZNText_SkipIdentifier(name, 0);
    // The identifier must be non-empty and reach the end of the text; "a-b" stops at the '-' and
    // is refused.
    if (!*name || !end || end == name || *end)
        Perl_croak(aTHX_ "bad identifier name \"%.50s\"", name);
    ZNCFunEntry *entry = KelPerl_CDatumEntry(aTHX_ datum, nullptr);
    ZNDStr err;
    ZNDStr_Init(&err);
    if (!ZNCFun_Define(entry->kind, name, entry->typeText, entry->symbol, entry->address, &err))
        KelPerl_CroakDStr(aTHX_ nullptr, &err);
    ZNDStr_Clear(&err);
    XSRETURN_EMPTY;
}

} // namespace

// Ties the package name to the record's size and its two callbacks. The callbacks cast the handle
// to the datum, so `head` must remain the first member of KelPerlCDatum.
const KelPerlHandleClass KelPerl_CDatumClass = {"C", sizeof(KelPerlCDatum), destroyDatum,
                                                describeDatum};

// Generation 0 and no entry make the next KelPerl_CDatumEntry call look the name up. Whatever the
// datum held before is released first.
void KelPerl_CDatumSetName(KelPerlCDatum *datum, const char *name) {
    destroyDatum(&datum->head);
    datum->name = strdup(name);
    datum->count = 0;
    datum->generation = 0;
}

// Builds a private entry from a function type or a pointer type. The outer '^' is dropped, since a
// global entry stores the type of the data itself: "^i" becomes "i" and "^^i" becomes "^i". A lone
// "^" or any other type croaks.
void KelPerl_CDatumSetEntry(pTHX_ KelPerlCDatum *datum, const char *encoding, const char *symbol) {
    const char *type = elementOf(encoding);
    ZNCFunEntry *entry = nullptr;
    if (type[0] == '<' && ZNType_IsValid(type)) {
        entry = ZNCFun_NewEntry(ZNCFUN_FUNCTION, nullptr, type, symbol, nullptr);
    } else if (type[0] == '^' && type[1] && ZNType_IsValid(type)) {
        const char *pointee = type + 1;
        // Takes exactly one type after the '^'; text behind it is left out.
        size_t length = static_cast<size_t>(ZNType_Skip(pointee) - pointee);
        char *text = strndup(pointee, length);
        entry = ZNCFun_NewEntry(ZNCFUN_GLOBAL, nullptr, text, symbol, nullptr);
        free(text);
    } else {
        Perl_croak(aTHX_ "illegal encoding");
    }
    // The old contents go only after the new entry is built, so an illegal encoding croaks with
    // the datum unchanged.
    destroyDatum(&datum->head);
    datum->entry = entry;
    datum->count = 0;
    datum->generation = 0;
}

void KelPerl_CDatumSetData(pTHX_ KelPerlCDatum *datum, const char *encoding, void *address,
                           long count) {
    KelPerl_CDatumSetEntry(aTHX_ datum, encoding, nullptr);
    // The entry was just made without a symbol, so the address set here is final:
    // KelPerl_CDatumEntry resolves an address only when there is a symbol for it.
    datum->entry->address = address;
    datum->count = count;
}

// The way from a handle to a usable entry, called before its type or address is relied on. With
// `err` a failure appends its message and returns null; without it the function croaks.
ZNCFunEntry *KelPerl_CDatumEntry(pTHX_ KelPerlCDatum *datum, ZNDStr *err) {
    ZNDStr own;
    ZNDStr_Init(&own);
    ZNDStr *message = err ? err : &own;
    // The caller's string may already hold text. The mark lets the code below search and replace
    // only what the lookup added.
    size_t mark = message->length;
    // A named datum caches its registry entry until the registry's generation moves past the one
    // noted here.
    if (datum->name && (!datum->entry || datum->generation < ZNCFun_Generation)) {
        // The number is read before the lookup. If the lookup itself raises the generation, the
        // cached entry counts as old and is looked up again next time, rather than being kept too
        // long.
        int generation = ZNCFun_Generation;
        ZNCFunEntry *entry = ZNCFun_Lookup(datum->name, 1, message);
        if (!entry) {
            if (message->string && strstr(message->string + mark, "is not registered")) {
                ZNDStr_SetLength(message, static_cast<int>(mark));
                ZNDStr_Appendf(message, "no C datum \"%.50s\"", datum->name);
            }
            if (!err)
                KelPerl_CroakDStr(aTHX_ nullptr, &own);
            return nullptr;
        }
        datum->entry = entry;
        datum->generation = generation;
    }
    if (!datum->entry) {
        ZNDStr_Append(message, "C datum has no entry", -1);
        if (!err)
            KelPerl_CroakDStr(aTHX_ nullptr, &own);
        return nullptr;
    }
    // Resolving is put off until now, so a datum can be made for a symbol before it is needed. It
    // runs while the type is unparsed or while a symbol still has no address; a NULL address
    // without a symbol is a valid value and is left alone.
    if (!datum->entry->parsedType || (!datum->entry->address && datum->entry->symbol)) {
        if (ZNCFun_Resolve(datum->entry, message)) {
            if (!err)
                KelPerl_CroakDStr(aTHX_ nullptr, &own);
            return nullptr;
        }
    }
    return datum->entry;
}

// The reverse of what KelPerl_CDatumSetEntry does with the type: "i" gives "^i", while a function
// type is appended as it is.
void KelPerl_CDatumPointerType(const ZNCFunEntry *entry, ZNDStr *out) {
    if (entry->kind != ZNCFUN_FUNCTION)
        ZNDStr_Append(out, "^", 1);
    ZNDStr_Append(out, entry->typeText ? entry->typeText : "v", -1);
}

SV *KelPerl_NewCDatumSV(pTHX_ const char *element, void *address, long count) {
    // The handle is mortal, so a caller that keeps it beyond the current statement must take its
    // own reference.
    SV *value = newDatumSV(aTHX);
    SV *pointer = sv_2mortal(newSVpvf("^%s", element));
    KelPerl_CDatumSetData(aTHX_ datumOf(aTHX_ value), SvPV_nolen(pointer), address, count);
    return value;
}

void KelPerl_LinkScalar(pTHX_ const char *name, SV *datum) {
    if (!datumOf(aTHX_ datum)) {
        Perl_warn(aTHX_ "cannot link $%s: not a C datum object", name);
        return;
    }
    // Creates the variable if it does not exist yet; GV_ADDMULTI keeps Perl from warning that the
    // name is used only once.
    SV *variable = get_sv(name, GV_ADD | GV_ADDMULTI);
    // Perl does not add a second magic of the same kind, so an older tie has to go first or the
    // variable would stay linked to the previous datum.
    sv_unmagic(variable, PERL_MAGIC_tiedscalar);
    sv_magic(variable, datum, PERL_MAGIC_tiedscalar, nullptr, 0);
}

void KelPerl_UnlinkScalar(pTHX_ const char *name) {
    // The variable is not created just to be unlinked, and an unknown name does nothing.
    if (SV *variable = get_sv(name, 0))
        sv_unmagic(variable, PERL_MAGIC_tiedscalar);
}

// Called from C without an interpreter argument, so dTHX fetches the current one. The scalars are
// counted by hand instead of being mortal, so none of them waits for Perl to free its temporaries.
extern "C" int KelPerlLink_Data(const char *encoding, void *address, const char *name) {
    dTHX;
    SV *value = newSV(0);
    KelPerl_NewHandle(aTHX_ & KelPerl_CDatumClass, value);
    SV *pointer = newSVpvf("^%s", encoding);
    KelPerl_CDatumSetData(aTHX_ datumOf(aTHX_ value), SvPV_nolen(pointer), address, 0);
    SvREFCNT_dec(pointer);
    KelPerl_LinkScalar(aTHX_ name, value);
    // The tie holds its own reference to the handle. After this one is dropped, the datum lives as
    // long as the link does.
    SvREFCNT_dec(value);
    return 0;
}

extern "C" int KelPerlLink_Name(const char *datumName, const char *name) {
    dTHX;
    SV *value = newSV(0);
    KelPerl_NewHandle(aTHX_ & KelPerl_CDatumClass, value);
    // The datum's name is not checked here, so a name that is not registered links without
    // complaint and croaks when the variable is first read or written.
    KelPerl_CDatumSetName(datumOf(aTHX_ value), datumName);
    KelPerl_LinkScalar(aTHX_ name, value);
    SvREFCNT_dec(value);
    return 0;
}

extern "C" void KelPerlLink_Remove(const char *name) {
    dTHX;
    KelPerl_UnlinkScalar(aTHX_ name);
}

void KelPerl_InitCDatum(pTHX) {
    KelPerl_NewXS(aTHX_ "C::new", xsNew);
    KelPerl_NewXS(aTHX_ "C::call", xsCall);
    // Gets only the C:: names not defined here. A registered function called "free" is hidden by
    // the method C::free, but can still be called as C::call("free", ...).
    KelPerl_NewXS(aTHX_ "C::AUTOLOAD", xsAutoload);
    // FETCH and STORE are the names Perl's tie mechanism calls, so linked scalars depend on their
    // exact spelling.
    KelPerl_NewXS(aTHX_ "C::FETCH", xsFetch);
    KelPerl_NewXS(aTHX_ "C::STORE", xsStore);
    KelPerl_NewXS(aTHX_ "C::typeof", xsTypeof);
    KelPerl_NewXS(aTHX_ "C::sizeof", xsSizeof);
    KelPerl_NewXS(aTHX_ "C::addrof", xsAddrof);
    KelPerl_NewXS(aTHX_ "C::count", xsCount);
    KelPerl_NewXS(aTHX_ "C::free", xsFree);
    KelPerl_NewXS(aTHX_ "C::realloc", xsRealloc);
    KelPerl_NewXS(aTHX_ "C::offset", xsOffset);
    KelPerl_NewXS(aTHX_ "C::define", xsDefine);
}
