// From Tcl words to objects: twins, the ::c name rules, auto-conversion of
// text to string objects, the nil test, and flattening of containers.
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "convert/KelTclConvert.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstring>
#include <string>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNOptions.h>

// Tcl's qualified-name splitter; exported by libtcl with this signature.
extern "C" int TclGetNamespaceForQualName(Tcl_Interp *interp, const char *qualName, void *cxtNsPtr,
                                          int flags, void **nsPtrPtr, void **altNsPtrPtr,
                                          void **actualCxtPtrPtr, const char **simpleNamePtr);

static id twinId(Tcl_Obj *twin, ZNDStr *err) {
    id object = KelTclObject_CanonicalId(twin);
    if (const char *marker = KelTclObject_MarkerText(object)) {
        if (err)
            ZNDStr_Append(err, marker, -1);
        return ZNID_FAILED;
    }
    return object;
}

static void setResult(Tcl_Interp *interp, ZNDStr *err) {
    if (interp)
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err->string, err->length));
}

extern "C" id KelTcl_UnwrapId(Tcl_Obj *value, ZNDStr *err) {
    Tcl_Obj *twin = KelTcl_Twin(value);
    if (!twin) {
        ZNDStr_Appendf(err, "\"%.50s\" is not an keltcl object",
                       value ? Tcl_GetString(value) : "NULL");
        return ZNID_FAILED;
    }
    return twinId(twin, err);
}

extern "C" id KelTcl_UnwrapIdResult(Tcl_Interp *interp, Tcl_Obj *value) {
    ZNDStrHolder err;
    id object = KelTcl_UnwrapId(value, err.get());
    if (object == ZNID_FAILED)
        setResult(interp, err.get());
    return object;
}

static bool isCNamespace(void *ns) {
    return ns && strcmp(((Tcl_Namespace *)ns)->fullName, "::c") == 0;
}

static id parseName(const char *text, ZNDStr *err) {
    ZNDStrHolder reason;
    id object = ZNId_ParseRegistered(text, reason.get());
    if (object == ZNID_FAILED && err)
        ZNDStr_Append(err, "illegal object", -1);
    return object;
}

extern "C" id KelTcl_LookupObjectName(Tcl_Interp *interp, Tcl_Obj *value, ZNDStr *err) {
    if (!value)
        return nil;
    const char *text = Tcl_GetString(value);
    int mark = err ? err->length : 0;
    if (!KelTcl_Config_CNamespace || KelTcl_Config_GlobalC) {
        id object = parseName(text, err);
        if (object != ZNID_FAILED)
            return object;
    } else if (err) {
        ZNDStr_Append(err, "illegal object", -1);
    }
    if (interp && KelTcl_Config_CNamespace) {
        void *ns = nullptr, *alt = nullptr, *actual = nullptr;
        const char *simple = nullptr;
        if (TclGetNamespaceForQualName(interp, text, nullptr, 0, &ns, &alt, &actual, &simple) ==
                TCL_OK &&
            simple && (isCNamespace(ns) || isCNamespace(alt))) {
            if (err)
                ZNDStr_SetLength(err, mark);
            return parseName(simple, err);
        }
    }
    return ZNID_FAILED;
}

// Whether a value's text still names the class it was resolved to: its
// plain name ("#" before it for a metaclass) or, spelt otherwise, by the
// name rules; a removed class is named by nothing.
static bool stillNames(Tcl_Obj *value, id cls) {
    if (ZNClass_IsDead((Class)cls))
        return false;
    const char *text = value->bytes;
    const char *name = class_getName((Class)cls);
    if (class_isMetaClass((Class)cls)) {
        if (text[0] == '#' && strcmp(text + 1, name) == 0)
            return true;
    } else if (strcmp(text, name) == 0) {
        return true;
    }
    return KelTcl_LookupObjectName(KelTcl_PrivateInterp, value, nullptr) == cls;
}

extern "C" Tcl_Obj *KelTcl_CheckClassTwin(Tcl_Obj *value, Tcl_Obj *twin) {
    id object = KelTclObject_CanonicalId(twin);
    // Only a text can name a class: a value made from a class object keeps it.
    if (ZNClass_NameGeneration() == 0 || !value->bytes || stillNames(value, object))
        return twin;
    // The class went from its name: the text names what has the name now.
    value->typePtr = nullptr;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    Tcl_DecrRefCount(twin);
    id now = KelTcl_LookupObjectName(KelTcl_PrivateInterp, value, nullptr);
    if (now == ZNID_FAILED)
        return nullptr;
    KelTcl_AttachTwin(value, now);
    return value->typePtr == &KelTclObjectType ? (Tcl_Obj *)value->internalRep.twoPtrValue.ptr2
                                               : nullptr;
}

static id getId(Tcl_Interp *interp, Tcl_Obj *value, ZNDStr *err) {
    if (Tcl_Obj *twin = KelTcl_Twin(value))
        return twinId(twin, err);
    id object = KelTcl_LookupObjectName(interp, value, err);
    if (object != ZNID_FAILED)
        KelTcl_AttachTwin(value, object);
    return object;
}

// The thread's private interpreter is looked up only for a word without a twin.
extern "C" id KelTcl_GetIdFromObj(Tcl_Obj *value, ZNDStr *err) {
    if (Tcl_Obj *twin = KelTcl_Twin(value))
        return twinId(twin, err);
    return getId(KelTcl_PrivateInterp, value, err);
}

extern "C" id KelTcl_GetObjectFromObj(Tcl_Interp *interp, Tcl_Obj *value) {
    ZNDStrHolder err;
    id object = getId(interp, value, err.get());
    if (object == ZNID_FAILED)
        setResult(interp, err.get());
    return object;
}

static id autoConvert(Tcl_Interp *interp, Tcl_Obj *value, ZNDStr *err) {
    if (Tcl_Obj *twin = KelTcl_Twin(value))
        return twinId(twin, err);
    ZNDStrHolder miss;
    id object = KelTcl_LookupObjectName(interp, value, miss.get());
    int length = 0;
    const char *text = Tcl_GetStringFromObj(value, &length);
    const char *more = length > 50 ? "..." : "";
    if (object == ZNID_FAILED) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        id s = KelTcl_StringFromObj(value);
        KelTcl_AttachTwin(value, s); // the canonical value retains it
        KelTcl_ReleasePool(pool);
        return s;
    }
    if (KelTcl_Config_AutoConvertCroak) {
        ZNDStr_Appendf(err, "do you mean [%.50s%s] or [@ %.50s%s]?", text, more, text, more);
        return ZNID_FAILED;
    }
    if (ZNOpt_Warn)
        ZNLang_Warning(KelTcl_Lang, "do you mean [%.50s%s] or [@ %.50s%s]?  (assuming [%.50s%s])",
                       text, more, text, more, text, more);
    KelTcl_AttachTwin(value, object);
    return object;
}

extern "C" id KelTcl_AutoConvertId(Tcl_Obj *value, ZNDStr *err) {
    if (Tcl_Obj *twin = KelTcl_Twin(value))
        return twinId(twin, err);
    return autoConvert(KelTcl_PrivateInterp, value, err);
}

extern "C" id KelTcl_AutoConvertIdResult(Tcl_Interp *interp, Tcl_Obj *value) {
    ZNDStrHolder err;
    id object = autoConvert(interp, value, err.get());
    if (object == ZNID_FAILED)
        setResult(interp, err.get());
    return object;
}

extern "C" id KelTcl_GetValueObject(Tcl_Obj *value, ZNDStr *err) {
    return KelTcl_Config_AutoConvert ? KelTcl_AutoConvertId(value, err)
                                     : KelTcl_GetIdFromObj(value, err);
}

extern "C" id KelTcl_GetValueObjectResult(Tcl_Interp *interp, Tcl_Obj *value) {
    return KelTcl_Config_AutoConvert ? KelTcl_AutoConvertIdResult(interp, value)
                                     : KelTcl_GetObjectFromObj(interp, value);
}

extern "C" int KelTcl_IsNilValue(Tcl_Obj *value) {
    if (!value)
        return 1;
    if (Tcl_Obj *twin = KelTcl_Twin(value))
        return KelTclObject_CanonicalId(twin) == nil;
    if (value->typePtr == &KelTclCFunType && value == KelTcl_NullDatum)
        return 1;
    int length = 0;
    const char *text = Tcl_GetStringFromObj(value, &length);
    return length == 0 || strcasecmp(text, "nil") == 0 || strcmp(text, "0x0") == 0 ||
           strcmp(text, "0") == 0 || strcmp(text, "NULL") == 0;
}

extern "C" id KelTclObject_IdOf(Tcl_Obj *value, ZNDStr *err) {
    ZNAssert(0);
    return KelTcl_UnwrapId(value, err);
}

extern "C" int KelTclObject_Convert(Tcl_Interp *interp, Tcl_Obj *value, id *outObject) {
    ZNAssert(0);
    if (!KelTcl_Twin(value) && Tcl_ConvertToType(interp, value, &KelTclObjectType) != TCL_OK)
        return TCL_ERROR;
    id object = KelTcl_UnwrapIdResult(interp, value);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    if (outObject)
        *outObject = object;
    return TCL_OK;
}

/* ---- Flattening ---- */

static Tcl_Obj *flatten(id object, ZNDStr *err, int depth) {
    if (object == ZNID_FAILED) {
        ZNDStr_Append(err, "invalid object", -1);
        return nullptr;
    }
    if (depth <= 0) {
        ZNDStr_Append(err, "recursive object structure", -1);
        return nullptr;
    }
    if (object && class_respondsToSelector(object_getClass(object), @selector(_tclObject))) {
        id other = [object performSelector:@selector(_tclObject)];
        if (other)
            object = other;
    }
    if (!object || object == ZNNilObject)
        return KelTclObject_New(nil, err);
    // Asked of the runtime: a proxy or an object not rooted in NSObject answers too.
    bool isArray = ZNId_IsKindOf(object, [NSArray class]);
    bool isDict = !isArray && ZNId_IsKindOf(object, [NSDictionary class]);
    if (!isArray && !isDict)
        return KelTcl_NewObjFromId(object, err);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    auto add = [&](id item) {
        Tcl_Obj *made = flatten(item == ZNNilObject ? nil : item, err, depth - 1);
        if (!made)
            return false;
        Tcl_ListObjAppendElement(nullptr, list, made);
        return true;
    };
    bool ok = true;
    if (isArray) {
        NSArray *array = object;
        NSUInteger n = [array count];
        for (NSUInteger k = 0; ok && k < n; k++)
            ok = add([array objectAtIndex:k]);
    } else {
        NSDictionary *dict = object;
        NSEnumerator *keys = [dict keyEnumerator];
        for (id key; ok && (key = [keys nextObject]) != nil;)
            ok = add(key) && add([dict objectForKey:key]);
    }
    if (!ok) {
        Tcl_DecrRefCount(list);
        return nullptr;
    }
    // Handed out with no reference counted, like any new value.
    list->refCount--;
    return list;
}

extern "C" Tcl_Obj *KelTcl_FlattenObject(id object, ZNDStr *err, int depth) {
    Tcl_Obj *result = nullptr;
    id raised = ZNGuard([&] { result = flatten(object, err, depth); });
    if (raised) {
        ZNDStr_Appendf(err, "%@: %@", [raised name], [raised reason]);
        return nullptr;
    }
    return result;
}

extern "C" Tcl_Obj *KelTcl_Flatten(id object, ZNDStr *err) {
    return KelTcl_FlattenObject(object, err, ZNOpt_MaxRecursion);
}

extern "C" Tcl_Obj *KelTcl_FlattenResult(Tcl_Interp *interp, id object) {
    ZNDStrHolder err;
    Tcl_Obj *value = KelTcl_Flatten(object, err.get());
    if (!value)
        setResult(interp, err.get());
    return value;
}

extern "C" void KelTcl_ListOfDescriptions(Tcl_Interp *interp, id array) {
    if (!interp)
        return;
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    id raised = ZNGuard([&] {
        NSUInteger n = [(NSArray *)array count];
        for (NSUInteger k = 0; k < n; k++) {
            const char *text = [[[(NSArray *)array objectAtIndex:k] description] UTF8String];
            int rc = Tcl_ListObjAppendElement(interp, list, Tcl_NewStringObj(text ? text : "", -1));
            ZNAssert(rc == TCL_OK);
        }
    });
    ZNAssert(raised == nil);
    Tcl_SetObjResult(interp, list);
}
