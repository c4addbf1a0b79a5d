// The Tcl bridge's converter table: C data to Tcl values and back.  Fetched
// values are new Tcl values with no reference counted.  Conversions that
// need an interpreter use the private one and move its message into `err`.
#include "objects/KelTclValuesPrivate.h"
#include "cdata/KelTclCData.h"

#import <Foundation/Foundation.h>

#include <cstdlib>
#include <cstring>

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>

namespace {

void setOut(void *out, Tcl_Obj *value) { *static_cast<Tcl_Obj **>(out) = value; }

int typeLength(const char *type) { return ZNConvert_TypeLength(type); }
char letterOf(const char *type) { return ZNConvert_Letter(type); }

// Moves the private interpreter's message into `err`.
int failFromInterp(ZNDStr *err, Tcl_Interp *interp, const char *fallback, Tcl_Obj *value) {
    if (interp) {
        int length = 0;
        const char *text = Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
        if (length) {
            ZNDStr_Append(err, text, length);
            Tcl_ResetResult(interp);
            return 1;
        }
    }
    ZNDStr_Appendf(err, "expected %s but got \"%.50s\"", fallback,
                   value ? Tcl_GetString(value) : "NULL");
    return 1;
}

/* ---- Objects, classes, selectors ---- */

int fetchObject(ZNDStr *err, void *out, void *address, const char *, unsigned long flags) {
    return ZNConvert_FetchObjectBy(
        err, out, *static_cast<id *>(address), flags,
        [](id object, ZNDStr *e) -> void * { return KelTclObject_New(object, e); },
        [](id object, ZNDStr *e) -> void * { return KelTcl_Flatten(object, e); },
        [](id object, ZNDStr *e) -> void * { return KelTcl_LendObjFromId(object, e); });
}

int storeObject(ZNDStr *err, void *value, void *address, const char *, unsigned long flags) {
    return ZNConvert_StoreObjectBy(
        err, value, address, flags,
        [](void *v, ZNDStr *e) { return KelTcl_UnwrapId(static_cast<Tcl_Obj *>(v), e); },
        [](void *v, ZNDStr *e) { return KelTcl_AutoConvertId(static_cast<Tcl_Obj *>(v), e); },
        [](void *v, ZNDStr *e) { return KelTcl_GetValueObject(static_cast<Tcl_Obj *>(v), e); });
}

int storeClass(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    id object = KelTcl_GetIdFromObj(static_cast<Tcl_Obj *>(value), err);
    return ZNConvert_PutClass(err, object, 0, address);
}

int fetchSelector(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    setOut(out, KelTcl_NewSelectorObjForSel(*static_cast<SEL *>(address)));
    return 0;
}

int storeSelector(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    SEL sel = nullptr;
    if (KelTcl_GetSelectorFromObj(KelTcl_PrivateInterp, static_cast<Tcl_Obj *>(value), &sel) !=
        TCL_OK)
        return failFromInterp(err, KelTcl_PrivateInterp, "selector", static_cast<Tcl_Obj *>(value));
    *static_cast<SEL *>(address) = sel;
    return 0;
}

/* ---- Integers, at the letter's real width ---- */

int fetchInteger(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    int64_t value = 0;
    int read = ZNConvert_LoadInteger(address, letterOf(type), &value);
    if (read == ZNCONV_INT_NONE) {
        ZNAssert(0);
        return ZNConvert_FetchGeneric(err, out, address, type, 0);
    }
    if (read == ZNCONV_INT_UNSIGNED && value < 0) {
        // Above the wide range: the digits, which Tcl reads as a big integer.
        char digits[32];
        snprintf(digits, sizeof digits, "%llu", (unsigned long long)value);
        setOut(out, Tcl_NewStringObj(digits, -1));
        return 0;
    }
    setOut(out, Tcl_NewWideIntObj((Tcl_WideInt)value));
    return 0;
}

int storeInteger(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    Tcl_Obj *v = static_cast<Tcl_Obj *>(value);
    char letter = letterOf(type);
    int width = ZNConvert_IntegerWidth(letter);
    if (!width) {
        ZNAssert(0);
        return ZNConvert_StoreGeneric(err, value, address, type, 0);
    }
    Tcl_WideInt w = 0;
    // The thread's private interpreter only for the message of a failure.
    if (!v || Tcl_GetWideIntFromObj(nullptr, v, &w) != TCL_OK) {
        int b = 0;
        if (v && width == 1 && Tcl_GetBoolean(nullptr, Tcl_GetString(v), &b) == TCL_OK) {
            w = b;
        } else {
            Tcl_Interp *interp = KelTcl_PrivateInterp;
            if (v)
                Tcl_GetWideIntFromObj(interp, v, &w);
            return failFromInterp(err, interp, "integer", v);
        }
    }
    ZNConvert_StoreInteger(address, letter, (uint64_t)w, flags);
    return 0;
}

/* ---- Reals ---- */

int fetchReal(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    double d = letterOf(type) == 'f' ? (double)*static_cast<float *>(address)
                                     : *static_cast<double *>(address);
    setOut(out, Tcl_NewDoubleObj(d));
    return 0;
}

int storeReal(ZNDStr *err, void *value, void *address, const char *type, unsigned long) {
    Tcl_Obj *v = static_cast<Tcl_Obj *>(value);
    double d = 0;
    if (!v || Tcl_GetDoubleFromObj(nullptr, v, &d) != TCL_OK) {
        Tcl_Interp *interp = KelTcl_PrivateInterp;
        if (v)
            Tcl_GetDoubleFromObj(interp, v, &d);
        return failFromInterp(err, interp, "floating-point number", v);
    }
    if (letterOf(type) == 'f')
        *static_cast<float *>(address) = (float)d;
    else
        *static_cast<double *>(address) = d;
    return 0;
}

/* ---- Strings ---- */

// The thread's NULL datum is looked up only for a datum.
bool isNullDatum(Tcl_Obj *v) { return v->typePtr == &KelTclCFunType && v == KelTcl_NullDatum; }
bool isNullValue(Tcl_Obj *v) { return !v || isNullDatum(v); }

int fetchString(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    const char *s = *static_cast<const char **>(address);
    setOut(out, s ? Tcl_NewStringObj(s, -1) : KelTcl_InitNullDatum());
    return 0;
}

// An "&word" given for a char *: the characters after the '&'.  A slot
// that owns its string gets a copy of its own, a temporary slot a temporary
// copy; otherwise the word's C data passes, a copy that lives with the word,
// so that C code writing through the pointer never writes into Tcl's text.
int storeAmpersand(ZNDStr *err, Tcl_Obj *v, char **slot, unsigned long flags) {
    const char *chars = v->bytes + 1;
    size_t size = (size_t)v->length; // the characters and their NUL
    if (flags & (ZNCONV_OWNED | ZNCONV_AUTORELEASE)) {
        char *copy =
            static_cast<char *>((flags & ZNCONV_OWNED) ? malloc(size) : ZNTemp_Bytes(size));
        memcpy(copy, chars, size);
        if (flags & ZNCONV_OWNED)
            free(*slot);
        *slot = copy;
        return 0;
    }
    ZNCFunEntry *datum =
        Tcl_ConvertToType(nullptr, v, &KelTclCFunType) == TCL_OK ? KelTcl_DatumOf(v) : nullptr;
    if (!datum) {
        ZNDStr_Appendf(err, "cannot make C data of \"%.50s\"", v->bytes);
        return 1;
    }
    *slot = static_cast<char *>(datum->address);
    return 0;
}

int storeString(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    Tcl_Obj *v = static_cast<Tcl_Obj *>(value);
    char letter = letterOf(type);
    char **slot = static_cast<char **>(address);
    if (letter != '*' && letter != '%') {
        ZNAssert(0);
        ZNDStr_Appendf(err, "cannot convert to type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    if (isNullValue(v)) {
        if (letter == '*' && (flags & ZNCONV_OWNED))
            free(*slot);
        *slot = nullptr;
        return 0;
    }
    // An "&word" is C data wherever it is given, whatever the word was used
    // as before (a datum made elsewhere has no text, and needs none here).
    if (letter == '*' && (v->bytes || v->typePtr != &KelTclCFunType) && Tcl_GetString(v)[0] == '&')
        return storeAmpersand(err, v, slot, flags);
    // A pointer datum (a buffer from malloc, the copy of an "&word") passes
    // its memory: C code that writes through a char * writes there, never
    // into the characters of a Tcl value.
    if (letter == '*' && v->typePtr == &KelTclCFunType) {
        ZNCFunEntry *datum = KelTcl_DatumOf(v);
        if (datum && datum->kind == ZNCFUN_GLOBAL && !datum->symbol) {
            *slot = static_cast<char *>(datum->address);
            return 0;
        }
    }
    int length = 0;
    const char *text = Tcl_GetStringFromObj(v, &length);
    if (letter == '%') {
        *slot = const_cast<char *>(ZNConvert_Atom(text));
    } else if (flags & ZNCONV_OWNED) {
        char *copy = static_cast<char *>(malloc((size_t)length + 1));
        memcpy(copy, text, (size_t)length + 1);
        free(*slot);
        *slot = copy;
    } else if (flags & ZNCONV_AUTORELEASE) {
        char *copy = static_cast<char *>(ZNTemp_Bytes((size_t)length + 1));
        memcpy(copy, text, (size_t)length + 1);
        *slot = copy;
    } else {
        // Valid while the value lives.
        *slot = const_cast<char *>(text);
    }
    return 0;
}

int storeAtomOnly(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    return storeString(err, value, address, type, flags);
}

/* ---- Void ---- */

int fetchVoid(ZNDStr *, void *out, void *, const char *, unsigned long) {
    setOut(out, KelTcl_InitNullDatum());
    return 0;
}

/* ---- Pointers ---- */

int fetchPointer(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    const char *t = ZNType_SkipQualifiers(type);
    // A pointer from C: `free` may give it back.
    ZNCData_NoteHandedOut(*static_cast<void **>(address));
    Tcl_Obj *value = KelTcl_NewDatumObj(t, *static_cast<void **>(address));
    if (!value) {
        ZNDStr_Appendf(err, "cannot convert from type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    setOut(out, value);
    return 0;
}

int storePointer(ZNDStr *err, void *value, void *address, const char *type, unsigned long) {
    Tcl_Obj *v = static_cast<Tcl_Obj *>(value);
    if (isNullValue(v)) {
        *static_cast<void **>(address) = nullptr;
        return 0;
    }
    const char *valueType = nullptr;
    void *pointer = nullptr;
    int kind = 0;
    Tcl_Interp *interp = KelTcl_PrivateInterp;
    if (KelTcl_GetPointerFromObj(interp, v, &valueType, &pointer, &kind) != TCL_OK) {
        if (KelTcl_Config_FlattenPointer) {
            if (interp)
                Tcl_ResetResult(interp);
            return 4;
        }
        return failFromInterp(err, interp, "pointer", v);
    }
    const char *target = ZNType_SkipQualifiers(type);
    if (valueType && ZNOpt_Warn && kind == 2 && target[0] == '^' &&
        !ZNType_Compatible(target + 1, valueType))
        ZNLang_Warning(KelTcl_Lang, "assigning pointer type \"%s\" to \"%.*s\"", valueType,
                       typeLength(type), type);
    *static_cast<void **>(address) = pointer;
    return 0;
}

/* ---- Character arrays ---- */

long arrayCount(const char *type) {
    const char *p = ZNType_SkipQualifiers(type);
    if (*p != '[')
        return -1;
    p++;
    if (*p == '+' || *p == '-')
        p++;
    return strtol(p, nullptr, 10);
}

int fetchCharArray(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    long n = arrayCount(type);
    if (n < 0)
        return 2;
    setOut(out, Tcl_NewStringObj(static_cast<const char *>(address), (int)n));
    return 0;
}

int storeCharArray(ZNDStr *, void *value, void *address, const char *type, unsigned long) {
    Tcl_Obj *v = static_cast<Tcl_Obj *>(value);
    if (isNullValue(v))
        return 0;
    long n = arrayCount(type);
    if (n < 0)
        return 2;
    int length = 0;
    const char *text = Tcl_GetStringFromObj(v, &length);
    long copied = length < n ? length : n;
    memcpy(address, text, (size_t)copied);
    if (copied < n)
        static_cast<char *>(address)[copied] = 0;
    return 0;
}

/* ---- Sequences ---- */

void *seqNew(long) { return Tcl_NewListObj(0, nullptr); }
void seqRelease(void *sequence) { Tcl_DecrRefCount(static_cast<Tcl_Obj *>(sequence)); }
void seqSetItem(void *sequence, long, void *item) {
    Tcl_Obj *v = item ? static_cast<Tcl_Obj *>(item) : KelTcl_InitNullDatum();
    int rc = Tcl_ListObjAppendElement(nullptr, static_cast<Tcl_Obj *>(sequence), v);
    ZNAssert(rc == TCL_OK);
}
long seqLength(void *value) {
    int n = 0;
    if (!value || Tcl_ListObjLength(nullptr, static_cast<Tcl_Obj *>(value), &n) != TCL_OK)
        return -1;
    return n;
}
void *seqGetItem(void *value, long index, int nilAsNull) {
    Tcl_Obj *item = nullptr;
    if (!value ||
        Tcl_ListObjIndex(nullptr, static_cast<Tcl_Obj *>(value), (int)index, &item) != TCL_OK)
        return nullptr;
    ZNAssert(item != nullptr);
    if (nilAsNull && isNullDatum(static_cast<Tcl_Obj *>(item)))
        return nullptr;
    return item;
}
void seqReleaseItem(void *item) { ZNAssert(item != nullptr); }

} // namespace

#define SLOT(f, s)                                                                                 \
    { f, s }
extern "C" {
ZNConverterTable KelTcl_Converters = {
    SLOT(fetchObject, storeObject),
    SLOT(fetchObject, storeClass),
    SLOT(fetchSelector, storeSelector),
    SLOT(fetchInteger, storeInteger), // c
    SLOT(fetchInteger, storeInteger), // C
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
    SLOT(fetchString, storeString),
    SLOT(fetchString, storeAtomOnly),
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
}
#undef SLOT
