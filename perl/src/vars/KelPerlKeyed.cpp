// Keyed access from Perl: the tie functions of KelPerl::Object behind hash
// and array dereferences of object references (accessor methods,
// Foundation arrays and dictionaries, key-value coding, instance
// variables, as the options allow) and ivar_get/ivar_set.  Each worker
// gives back its failure as a mortal text; the XSUB croaks once nothing
// with a destructor is alive.
#include "vars/KelPerlKeyedObjC.h"
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlOptions.h"
#include "interp/KelPerlPerl.h"
#include "interp/KelPerlSafePoint.h"
#include "objects/KelPerlRefs.h"
#include "vars/KelPerlKeyed.h"

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNType.h>
#include <objc/runtime.h>

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace {

// The arguments are formatted into the new SV at once, so the text outlives the buffers it was
// built from, such as a caller's local ZNDStrHolder. Being mortal, it needs no release by whoever
// ends up holding it.
SV *failf(pTHX_ const char *format, ...) {
    va_list args;
    va_start(args, format);
    SV *text = sv_2mortal(vnewSVpvf(format, &args));
    va_end(args);
    return text;
}

// Puts an exception into the same one-line form as the other failures: the Perl function's name,
// then the exception's name, then its reason.
SV *raisedText(pTHX_ const char *name, id raised) {
    return failf(aTHX_ "%s: %s: %s", name, KelPerlObjC_ExceptionName(raised),
                 KelPerlObjC_ExceptionReason(raised));
}

// Failure shows only in *failed, with the reason in err. The returned id can't serve as the test,
// because nil is also a proper outcome of a conversion and the callers treat it separately.
id objectOf(pTHX_ SV *value, ZNDStr *err, int *failed) {
    return KelPerlOpt_AutoConvert ? KelPerl_SVToId(value, err, failed)
                                  : KelPerl_UnwrapId(value, err, failed);
}

// The key as an object: a string's NSString, else the key's object conversion.
id keyOf(pTHX_ SV *key, const char *name, const char *what, SV **error) {
    // Plain scalars go by their text, so the number 5 becomes the string "5" and an undefined key
    // becomes the empty string. A reference without a string value of its own goes on to object
    // conversion.
    if (SvPOK(key) || !SvROK(key)) {
        const char *text = SvOK(key) ? SvPVutf8_nolen(key) : "";
        return KelPerlKeyed_String(text);
    }
    // *error is written only on failure, so callers must pass it in as null and test it
    // afterwards, not the returned id.
    ZNDStrHolder err;
    int failed = 0;
    id object = objectOf(aTHX_ key, err.get(), &failed);
    if (failed)
        *error = failf(aTHX_ "%s: %s: %s", name, what, err.c_str() ? err.c_str() : "");
    return object;
}

// On failure the result is null and *error is set. The "what" text names the step that failed, for
// instance "NSArray get value", and lands between the function name and the converter's reason.
SV *objectResult(pTHX_ id object, const char *name, const char *what, SV **error) {
    ZNDStrHolder err;
    SV *value = KelPerl_NewMortalObjectSV(aTHX_ object, err.get());
    if (!value)
        *error = failf(aTHX_ "%s: %s: %s", name, what, err.c_str() ? err.c_str() : "");
    return value;
}

// An index of an array key: a number's integer, else 0.
long indexOf(pTHX_ SV *key) { return looks_like_number(key) ? static_cast<long>(SvIV(key)) : 0; }

// The value to store, by object conversion; fills *error on failure.
id storeValue(pTHX_ SV *value, SV **error, const char *format, const char *name, const char *key) {
    // The format must suit the key argument: three %s (name, key, reason) when key is given, two
    // (name, reason) when it is null. The compiler can't check this, because the format arrives as
    // a variable.
    ZNDStrHolder err;
    int failed = 0;
    id object = objectOf(aTHX_ value, err.get(), &failed);
    if (failed)
        *error = key ? failf(aTHX_ format, name, key, err.c_str() ? err.c_str() : "")
                     : failf(aTHX_ format, name, err.c_str() ? err.c_str() : "");
    return object;
}

// Accessor methods: true when one served the key.
bool accessor(pTHX_ const char *name, id receiver, SV *keySV, SV *value, SV **result, SV **error) {
    // A key that can't be converted still counts as served. Returning true with *error set stops
    // access() from trying the next way in and hiding the failure.
    id key = keyOf(aTHX_ keySV, name, "key", error);
    if (*error)
        return true;
    id raised = nil;
    // The method name comes from the key object's description, so a key given as an object
    // reference works as well as a string.
    const char *text = KelPerlKeyed_Description(key, &raised);
    if (raised) {
        *error = raisedText(aTHX_ name, raised);
        return true;
    }
    if (value) {
        // Builds the setter's selector by raising the first letter and adding a colon: key "title"
        // gives "setTitle:". The cast to unsigned char keeps toupper defined for bytes above 127,
        // and the inner test keeps text + 1 from passing the end of an empty key.
        SV *setter =
            sv_2mortal(newSVpvf("set%c%s:", toupper((unsigned char)*text), *text ? text + 1 : ""));
        // An empty key, a receiver without the setter, or an exception during the check itself all
        // mean "not served". *error stays null, so access() goes on to the next way in.
        if (!*text || !KelPerlKeyed_Responds(receiver, SvPVX(setter), &raised) || raised)
            return false;
        id object = storeValue(aTHX_ value, error, "%s: set value \"%s\": %s", name, text);
        if (*error)
            return true;
        // From here on the setter has been chosen, so an exception is reported as the outcome of
        // the store instead of leading to another attempt.
        KelPerlKeyed_Perform(receiver, SvPVX(setter), object, &raised);
        if (raised)
            *error = raisedText(aTHX_ name, raised);
        *result = value;
        return true;
    }
    // For reading, the key is used unchanged as the selector: key "length" performs length. The
    // same three conditions as for the setter hand the key on.
    if (!*text || !KelPerlKeyed_Responds(receiver, text, &raised) || raised)
        return false;
    id got = KelPerlKeyed_Perform(receiver, text, nil, &raised);
    if (raised) {
        *error = raisedText(aTHX_ name, raised);
        return true;
    }
    // objectResult takes a finished text and not a format, so the part with the key is built
    // first, as a mortal that lasts through the call.
    SV *made = sv_2mortal(newSVpvf("get value \"%s\"", text));
    *result = objectResult(aTHX_ got, name, SvPVX(made), error);
    return true;
}

// Foundation arrays and dictionaries: true when the receiver is one.
bool container(pTHX_ const char *name, id receiver, SV *keySV, SV *value, SV **result, SV **error) {
    // Filled in by KelPerlKeyed_Container and consulted only for stores; reads work on both kinds.
    bool isMutable = false;
    KelPerlContainer kind = KelPerlKeyed_Container(receiver, &isMutable);
    if (kind == KelPerlContainer_None)
        return false;
    id raised = nil;
    if (kind == KelPerlContainer_Array) {
        // The index is passed on as it is, with no range check here. "2" gives 2 and a word gives
        // 0. An exception from the array calls comes back in raised and is turned into *error at
        // the end.
        long index = indexOf(aTHX_ keySV);
        if (value) {
            // An immutable array ends the access with an error, not with false. Otherwise the
            // store would slip through to key-value coding or an instance variable.
            if (!isMutable) {
                *error = failf(aTHX_ "%s: NSArray is not mutable", name);
                return true;
            }
            id object = storeValue(aTHX_ value, error, "%s: NSArray set value: %s", name, nullptr);
            if (*error)
                return true;
            KelPerlKeyed_ArrayPut(receiver, index, object, &raised);
            *result = value;
        } else {
            // The conversion is skipped after an exception, since got then holds no element to
            // convert.
            id got = KelPerlKeyed_ArrayAt(receiver, index, &raised);
            if (!raised)
                *result = objectResult(aTHX_ got, name, "NSArray get value", error);
        }
    } else {
        // Unlike an array index, a dictionary key stays an object, so object references can be
        // used as keys as well as strings.
        id key = keyOf(aTHX_ keySV, name, "key", error);
        if (*error)
            return true;
        if (value) {
            if (!isMutable) {
                *error = failf(aTHX_ "%s: NSDictionary is not mutable", name);
                return true;
            }
            id object =
                storeValue(aTHX_ value, error, "%s: NSDictionary set value: %s", name, nullptr);
            if (*error)
                return true;
            KelPerlKeyed_DictionaryPut(receiver, key, object, &raised);
            *result = value;
        } else {
            id got = KelPerlKeyed_DictionaryAt(receiver, key, &raised);
            if (!raised)
                *result = objectResult(aTHX_ got, name, "NSDictionary get value", error);
        }
    }
    // One check serves the four put and get calls above. Each branch makes just one of them, so
    // raised can belong to no other.
    if (raised)
        *error = raisedText(aTHX_ name, raised);
    return true;
}

// Key-value coding: true when the receiver takes it.
bool keyValue(pTHX_ const char *name, id receiver, SV *keySV, SV *value, SV **result, SV **error) {
    id raised = nil;
    // The method asked for depends on the direction, so a receiver may take part in reads and not
    // in stores. False lets access() fall back to instance variables.
    if (!KelPerlKeyed_Responds(receiver, value ? "setValue:forKey:" : "valueForKey:", &raised) ||
        raised)
        return false;
    id key = keyOf(aTHX_ keySV, name, "key", error);
    if (*error)
        return true;
    if (value) {
        id object = storeValue(aTHX_ value, error, "%s: set value: %s", name, nullptr);
        if (*error)
            return true;
        KelPerlKeyed_SetValueForKey(receiver, key, object, &raised);
        *result = value;
    } else {
        id got = KelPerlKeyed_ValueForKey(receiver, key, &raised);
        if (!raised)
            *result = objectResult(aTHX_ got, name, "get value", error);
    }
    if (raised)
        *error = raisedText(aTHX_ name, raised);
    return true;
}

// An instance variable of the receiver; *result stays null after a store.
void ivar(pTHX_ const char *name, id receiver, SV *keySV, SV *value, SV **result, SV **error) {
    // An undefined key is looked up as the empty name, which avoids Perl's warning about
    // uninitialized values.
    const char *key = SvOK(keySV) ? SvPV_nolen(keySV) : "";
    // The test applies to stores only; a read on a receiver that is not an instance goes on to the
    // lookup.
    if (value && !KelPerlObjC_IsInstance(receiver)) {
        *error = failf(aTHX_ "KelPerl::ivar_set: refusing to modify class vars");
        return;
    }
    ZNIvarInfo info;
    // A successful lookup fills info with the variable's offset and type. Both are needed below:
    // the offset to find the memory, the type to convert to and from it.
    if (!ZNIvar_FindInObject(receiver, key, 0, &info)) {
        *error = failf(aTHX_ "%s: no ivar \"%s\"", name, key);
        return;
    }
    // The cast to char * makes the offset count in bytes: an offset of 8 points 8 bytes past the
    // start of the object.
    char *address = reinterpret_cast<char *>(receiver) + info.offset;
    ZNDStrHolder err;
    if (value) {
        // A nonzero return means failure, with the reason in err. On success the value has been
        // written straight into the object's memory, without going through a setter.
        if (ZNCValue_Store(err.get(), ZNLang_KelPerl, value, address, info.type, 0x1000))
            *error = failf(aTHX_ "KelPerl::ivar_set: %s", err.c_str() ? err.c_str() : "");
        return;
    }
    SV *fetched = nullptr;
    // Even a failed fetch may have left an SV in fetched. It is not mortal yet, so it has to be
    // released here or it would leak.
    if (ZNCValue_Fetch(err.get(), ZNLang_KelPerl, &fetched, address, info.type, 0)) {
        if (fetched)
            SvREFCNT_dec(fetched);
        *error = failf(aTHX_ "KelPerl::ivar_get: %s", err.c_str() ? err.c_str() : "");
        return;
    }
    *result = fetched ? sv_2mortal(fetched) : &PL_sv_undef;
}

// The identifier must take up the whole text. If the skip doesn't move, the name is empty or
// starts wrongly; if it stops before the terminator, something else follows the identifier.
bool isXVarName(const char *name) {
    const char *end = ZNText_SkipIdentifier(name, 1);
    return end != name && !*end;
}

// An extra variable of the receiver: a store gives no result.
void xvar(pTHX_ const char *name, id receiver, const char *key, SV *value, SV **result, SV **error,
          const char *badName) {
    // badName is the word used for the name in this message: "key" when a tied access leads here,
    // "xvar" for xget and xset.
    if (!isXVarName(key)) {
        *error = failf(aTHX_ "%s: bad %s name \"%s\"", name, badName, key);
        return;
    }
    // This matters for xget and xset, which pass their receiver on unchecked; access() has already
    // dealt with nil before it calls here.
    if (!receiver) {
        *error = failf(aTHX_ "%s: nil object", name);
        return;
    }
    ZNDStrHolder err;
    if (value) {
        // This conversion signals failure by the special id ZNID_FAILED, leaving nil free to be a
        // value that can be stored.
        id object = KelPerl_IdFromSVAuto(value, err.get());
        if (object == ZNID_FAILED) {
            *error = failf(aTHX_ "%s: %s", name, err.c_str() ? err.c_str() : "");
            return;
        }
        id raised = nil;
        KelPerlKeyed_XSet(receiver, key, object, &raised);
        if (raised)
            *error = raisedText(aTHX_ name, raised);
        return;
    }
    // found tells a missing name from one whose value is nil, which the returned id alone could
    // not do.
    bool found = false;
    id got = KelPerlKeyed_XGet(receiver, key, &found);
    if (!found) {
        *error = failf(aTHX_ "%s: object %s has no key \"%.50s\"", name,
                       KelPerlObjC_IdText(receiver), key);
        return;
    }
    // The new SV is owned by this function until sv_2mortal hands its reference to Perl's
    // temporaries. Null means the conversion failed and err has the reason.
    SV *made = KelPerl_NewPlainSV(got, err.get());
    if (!made)
        *error = failf(aTHX_ "%s: %s", name, err.c_str() ? err.c_str() : "");
    else
        *result = sv_2mortal(made);
}

// FETCH, STORE, ivar_get and ivar_set.
SV *access(pTHX_ const char *name, SV **args, I32 items, bool store, bool tie, SV **error) {
    // The count must be checked before anything else, because args points into the Perl stack and
    // args[1] and args[2] are read below without another test.
    if (items != (store ? 3 : 2)) {
        *error = failf(aTHX_ store ? "Usage: %s(obj,ivar,val)" : "Usage: %s(obj,ivar)", name);
        return nullptr;
    }
    ZNDStrHolder err;
    int failed = 0;
    id receiver = objectOf(aTHX_ args[0], err.get(), &failed);
    if (failed) {
        *error = failf(aTHX_ "%s: %s", name, err.c_str() ? err.c_str() : "");
        return nullptr;
    }
    SV *value = store ? args[2] : nullptr;
    SV *result = nullptr;
    if (!receiver) {
        // Through a tie, a nil receiver yields the Perl form of nil, and a store to it changes
        // nothing. ivar_get and ivar_set do the same if one of these options is on, and otherwise
        // report an error.
        if (KelPerlOpt_NilReturnNil || tie || KelPerlOpt_PerlifyFoundation ||
            KelPerlOpt_PerlifyMethod || KelPerlOpt_PerlifyHash)
            return objectResult(aTHX_ nil, name, "nil", error);
        *error = failf(aTHX_ "%s: nil object", name);
        return nullptr;
    }
    if (tie) {
        // The order here is the precedence: accessor method, then container, then key-value
        // coding. The first to return true ends the access, with either a result or *error. One
        // that returns false has set neither, so the next starts afresh.
        if (KelPerlOpt_PerlifyMethod &&
            accessor(aTHX_ name, receiver, args[1], value, &result, error))
            return result;
        if (KelPerlOpt_PerlifyFoundation &&
            container(aTHX_ name, receiver, args[1], value, &result, error))
            return result;
        if (KelPerlOpt_PerlifyHash &&
            keyValue(aTHX_ name, receiver, args[1], value, &result, error))
            return result;
    }
    // A real instance variable wins over an extra one of the same name. Only when the lookup finds
    // nothing is the key taken as an extra variable, for stores too, so a new name creates no
    // clash with the object's own variables.
    if (tie && KelPerlOpt_PerlifyXVar) {
        ZNIvarInfo info;
        const char *key = SvOK(args[1]) ? SvPV_nolen(args[1]) : "";
        if (!ZNIvar_FindInObject(receiver, key, 0, &info)) {
            xvar(aTHX_ name, receiver, key, value, &result, error, "key");
            return result;
        }
    }
    // The last resort for tied access and the direct route for ivar_get and ivar_set, for which
    // tie is false.
    ivar(aTHX_ name, receiver, args[1], value, &result, error);
    return result;
}

void xvarXSub(pTHX_ CV *cv, bool store) {
    dXSARGS;
    PERL_UNUSED_VAR(cv);
    if (items != (store ? 3 : 2))
        Perl_croak(aTHX_ store ? "Usage: KelPerl::xvar_set(obj,name,val)"
                               : "Usage: KelPerl::xvar_get(obj,name)");
    const char *name = store ? "KelPerl::xset" : "KelPerl::xget";
    SV *error = nullptr;
    SV *result = nullptr;
    {
        // The enclosing block ends the life of err before croak_sv below, which jumps out of the
        // function without running destructors. The mortal error text survives the block.
        ZNDStrHolder err;
        id receiver = KelPerl_IdFromSVWrapped(ST(0), err.get());
        if (receiver == ZNID_FAILED)
            error = failf(aTHX_ "%s: %s", name, err.c_str() ? err.c_str() : "");
        else
            xvar(aTHX_ name, receiver, SvOK(ST(1)) ? SvPV_nolen(ST(1)) : "",
                 store ? ST(2) : nullptr, &result, &error, "xvar");
    }
    if (error)
        croak_sv(error);
    if (!result)
        XSRETURN_EMPTY;
    ST(0) = result;
    XSRETURN(1);
}

XS_INTERNAL(xsXGet) { xvarXSub(aTHX_ cv, false); }
XS_INTERNAL(xsXSet) { xvarXSub(aTHX_ cv, true); }

// Common body of the four entry points below. dXSARGS takes the argument mark off Perl's stack, so
// it must run once per call: here, and not in the wrappers as well.
void accessXSub(pTHX_ CV *cv, const char *name, bool store, bool tie) {
    dXSARGS;
    SV *error = nullptr;
    SV *result = access(aTHX_ name, &ST(0), items, store, tie, &error);
    // Placed ahead of the error check so that it is reached on failure too, since croak_sv does
    // not return.
    KelPerl_SafePoint();
    if (error)
        croak_sv(error);
    // A null result without an error is what a store to an instance or extra variable leaves. The
    // caller gets an empty list, not undef.
    if (!result)
        XSRETURN_EMPTY;
    // No reference count is adjusted: the result is a mortal, the caller's own argument or the
    // shared undef, and none of these is owned here.
    ST(0) = result;
    XSRETURN(1);
    PERL_UNUSED_VAR(cv);
}

XS_INTERNAL(xsFetch) { accessXSub(aTHX_ cv, "KelPerl::Object::FETCH", false, true); }
XS_INTERNAL(xsStore) { accessXSub(aTHX_ cv, "KelPerl::Object::STORE", true, true); }
// With tie false these two skip accessors, containers, key-value coding and extra variables, and
// work on the instance variable itself.
XS_INTERNAL(xsIvarGet) { accessXSub(aTHX_ cv, "KelPerl::ivar_get", false, false); }
XS_INTERNAL(xsIvarSet) { accessXSub(aTHX_ cv, "KelPerl::ivar_set", true, false); }

XS_INTERNAL(xsTie) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: KelPerl::Object::TIEHASH(pack,obj)");
    // The object reference itself serves as the tie object, so the later FETCH, STORE and other
    // calls receive it as their first argument. The package name is dropped. Nothing here depends
    // on hash or array, so both constructors can share it.
    ST(0) = ST(1);
    XSRETURN(1);
}

// The returned pointer is null on every path; the outcome is read from *error alone.
SV *remove(pTHX_ const char *name, SV **args, SV **error) {
    if (!KelPerlOpt_PerlifyFoundation) {
        *error = failf(aTHX_ "%s: cannot delete ivar", name);
        return nullptr;
    }
    ZNDStrHolder err;
    int failed = 0;
    id receiver = objectOf(aTHX_ args[0], err.get(), &failed);
    if (failed) {
        *error = failf(aTHX_ "%s: %s", name, err.c_str() ? err.c_str() : "");
        return nullptr;
    }
    bool isMutable = false;
    KelPerlContainer kind = KelPerlKeyed_Container(receiver, &isMutable);
    id raised = nil;
    if (kind == KelPerlContainer_None) {
        *error = failf(aTHX_ "%s: cannot delete ivar", name);
    } else if (!isMutable) {
        *error = failf(aTHX_ "%s: %s is not mutable", name,
                       kind == KelPerlContainer_Array ? "NSArray" : "NSDictionary");
    } else if (kind == KelPerlContainer_Array) {
        KelPerlKeyed_ArrayRemove(receiver, indexOf(aTHX_ args[1]), &raised);
    } else {
        // If the key can't be converted, the removal is skipped and raised stays nil, so the error
        // from keyOf is not overwritten below.
        id key = keyOf(aTHX_ args[1], name, "NSDictionary key", error);
        if (!*error)
            KelPerlKeyed_DictionaryRemove(receiver, key, &raised);
    }
    if (raised)
        *error = raisedText(aTHX_ name, raised);
    return nullptr;
}

XS_INTERNAL(xsDelete) {
    dXSARGS;
    const char *name = "KelPerl::Object::DELETE";
    if (items != 2)
        Perl_croak(aTHX_ "%s(x,elem)", name);
    SV *error = nullptr;
    remove(aTHX_ name, &ST(0), &error);
    KelPerl_SafePoint();
    if (error)
        croak_sv(error);
    // Nothing is handed back for the removed element, so delete gives an empty list here, unlike
    // on a plain Perl hash.
    XSRETURN_EMPTY;
}

// State carried through one enumeration to find the name that follows "after". With variables a,
// b, c and after "b", a is passed over, b sets seen, and c becomes found. With after "c" nothing
// follows and found stays null.
struct IvarWalk {
    const char *after; // null: the first
    bool seen;
    const char *found;
};

int walkIvars(void *context, void *, id, Class, int index, Ivar ivar, void *) {
    auto *walk = static_cast<IvarWalk *>(context);
    // Entries without a real variable are passed over, and so are unnamed ones below; returning 0
    // asks for the next entry.
    if (index < 0 || !ivar)
        return 0;
    const char *name = ivar_getName(ivar);
    if (!name)
        return 0;
    // Tested before the comparison below, so the variable named by "after" is not itself returned.
    // The walk relies on 1 ending the enumeration, as a further call would overwrite found.
    if (!walk->after || walk->seen) {
        walk->found = name;
        return 1;
    }
    if (!strcmp(name, walk->after))
        walk->seen = true;
    return 0;
}

// Null becomes undef, which is how FIRSTKEY and NEXTKEY tell Perl that the iteration is over. The
// flag makes Perl read the bytes as UTF-8 characters.
SV *textResult(pTHX_ const char *text) {
    if (!text)
        return &PL_sv_undef;
    SV *value = sv_2mortal(newSVpv(text, 0));
    SvUTF8_on(value);
    return value;
}

// EXISTS (0), FIRSTKEY (1) and NEXTKEY (2).
SV *query(pTHX_ const char *name, SV **args, int mode, SV **error) {
    ZNDStrHolder err;
    int failed = 0;
    id receiver = objectOf(aTHX_ args[0], err.get(), &failed);
    if (failed) {
        *error = failf(aTHX_ "%s: %s", name, err.c_str() ? err.c_str() : "");
        return nullptr;
    }
    // Unlike a tied FETCH, asking about or iterating over nil is an error.
    if (!receiver) {
        *error = failf(aTHX_ "%s: nil object", name);
        return nullptr;
    }
    // FIRSTKEY is called with the object alone, so args[1] must not be read in that mode.
    SV *key = mode == 1 ? nullptr : args[1];
    id raised = nil;
    bool isMutable = false;
    KelPerlContainer kind = KelPerlOpt_PerlifyFoundation
                                ? KelPerlKeyed_Container(receiver, &isMutable)
                                : KelPerlContainer_None;
    if (kind == KelPerlContainer_Array) {
        long count = KelPerlKeyed_Count(receiver, &raised);
        // An array's keys are its indexes. With count 3, FIRSTKEY gives 0, NEXTKEY after 0 gives
        // 1, and NEXTKEY after 2 reaches 3, which is out of range and gives undef. An empty array
        // ends at once, because 0 is not below 0.
        long index = mode == 1 ? 0 : indexOf(aTHX_ key) + (mode == 2 ? 1 : 0);
        if (raised) {
            *error = raisedText(aTHX_ name, raised);
            return nullptr;
        }
        if (mode == 0)
            return boolSV(index >= 0 && index < count);
        return index >= 0 && index < count ? sv_2mortal(newSViv(index)) : &PL_sv_undef;
    }
    if (kind == KelPerlContainer_Dictionary) {
        if (mode == 0) {
            id object = keyOf(aTHX_ key, name, "NSDictionary key", error);
            if (*error)
                return nullptr;
            // Existence is judged by the lookup: a key is present when its value is not nil.
            id got = KelPerlKeyed_DictionaryAt(receiver, object, &raised);
            if (raised)
                *error = raisedText(aTHX_ name, raised);
            return boolSV(got != nil);
        }
        // The position in a dictionary is kept between calls in a slot looked up by receiver, not
        // derived from the key Perl passes to NEXTKEY. Iterations over the same dictionary
        // therefore share one position, and a new FIRSTKEY starts it over.
        id *slot = KelPerl_EnumeratorSlot(receiver);
        if (!slot) {
            *error = failf(aTHX_ "%s: internal check: no key enumerator", name);
            return nullptr;
        }
        if (mode == 1) {
            // The slot holds a reference to its enumerator, so the one left from an earlier
            // iteration is given up before being replaced.
            id fresh = KelPerlKeyed_NewEnumerator(receiver, &raised);
            if (*slot)
                KelPerlObjC_Autorelease(*slot);
            *slot = fresh;
        } else if (!*slot) {
            *error = failf(aTHX_ "%s: internal check: no key enumerator", name);
            return nullptr;
        }
        // At the end of the enumeration next is nil, text stays null and the result is undef. A
        // failure to create the enumerator also skips the step and is reported below.
        id next = *slot && !raised ? KelPerlKeyed_NextObject(*slot, &raised) : nil;
        const char *text = next && !raised ? KelPerlKeyed_Description(next, &raised) : nullptr;
        if (raised) {
            *error = raisedText(aTHX_ name, raised);
            return nullptr;
        }
        return textResult(aTHX_ text);
    }
    // Objects offering _allKeys supply their own key list. The others fall through to their
    // instance variables.
    if (KelPerlOpt_PerlifyHash && KelPerlKeyed_Responds(receiver, "_allKeys", &raised) && !raised) {
        id keys = KelPerlKeyed_AllKeys(receiver, &raised);
        if (raised) {
            *error = raisedText(aTHX_ name, raised);
            return nullptr;
        }
        if (mode == 0) {
            id object = keyOf(aTHX_ key, name, "key", error);
            if (*error)
                return nullptr;
            // Keys are compared by the text of their descriptions, so a string matches a key
            // object that describes itself the same way. A missing list counts as empty.
            const char *wanted = KelPerlKeyed_Description(object, &raised);
            bool found = false;
            long count = keys ? KelPerlKeyed_Count(keys, &raised) : 0;
            for (long k = 0; k < count && !found && !raised; k++)
                found = !strcmp(
                    KelPerlKeyed_Description(KelPerlKeyed_ArrayAt(keys, k, &raised), &raised),
                    wanted);
            return boolSV(found);
        }
        // No position is stored for these objects: each step fetches the key list again and looks
        // for the entry after the previous key, given as text. FIRSTKEY passes nil and sets the
        // flag instead.
        id next =
            keys ? KelPerlKeyed_KeyAfter(
                       keys, mode == 1 ? nil : KelPerlKeyed_String(SvPVutf8_nolen(key)), mode == 1)
                 : nil;
        return textResult(aTHX_ next ? KelPerlKeyed_Description(next, &raised) : nullptr);
    }
    if (mode == 0) {
        ZNIvarInfo info;
        return boolSV(ZNIvar_FindInObject(receiver, SvOK(key) ? SvPV_nolen(key) : "", 0, &info));
    }
    // Each call walks the variables again from the start, so no state outlives it. "after" borrows
    // the key's own buffer, which is enough for the length of the walk.
    IvarWalk walk = {mode == 1 ? nullptr : (SvOK(key) ? SvPV_nolen(key) : ""), false, nullptr};
    ZNIvar_Enumerate(&walk, nullptr, receiver, object_getClass(receiver), YES, walkIvars, nullptr);
    return textResult(aTHX_ walk.found);
}

void queryXSub(pTHX_ CV *cv, const char *name, int mode) {
    dXSARGS;
    PERL_UNUSED_VAR(cv);
    if (items != (mode == 1 ? 1 : 2))
        Perl_croak(aTHX_ mode == 1 ? "Usage: %s(obj)" : "Usage: %s(obj,ivar)", name);
    SV *error = nullptr;
    SV *result = query(aTHX_ name, &ST(0), mode, &error);
    KelPerl_SafePoint();
    if (error)
        croak_sv(error);
    // Exactly one value is returned in all three modes, with undef standing in for a null result.
    ST(0) = result ? result : &PL_sv_undef;
    XSRETURN(1);
}

XS_INTERNAL(xsExists) { queryXSub(aTHX_ cv, "KelPerl::Object::EXISTS", 0); }
XS_INTERNAL(xsFirstKey) { queryXSub(aTHX_ cv, "KelPerl::Object::FIRSTKEY", 1); }
XS_INTERNAL(xsNextKey) { queryXSub(aTHX_ cv, "KelPerl::Object::NEXTKEY", 2); }

// The array side of a dereference: its size is the array's count (0 for other objects).
XS_INTERNAL(xsFetchSize) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Object::FETCHSIZE(obj)");
    ZNDStrHolder err;
    int failed = 0;
    id receiver = objectOf(aTHX_ ST(0), err.get(), &failed);
    bool isMutable = false;
    id raised = nil;
    // A failed conversion, nil and any object that is not an array all give size 0 without an
    // error. The receiver is tested first, so nil is not passed to the container check.
    long count = !failed && receiver &&
                         KelPerlKeyed_Container(receiver, &isMutable) == KelPerlContainer_Array
                     ? KelPerlKeyed_Count(receiver, &raised)
                     : 0;
    // An exception while counting also gives 0, so taking the size raises no Perl error once the
    // argument count is right.
    ST(0) = sv_2mortal(newSViv(raised ? 0 : count));
    XSRETURN(1);
}

} // namespace

// One set of methods in KelPerl::Object serves both hash and array dereferences, which is why the
// two constructors share a function. iget and iset are second names for ivar_get and ivar_set.
void KelPerl_RegisterKeyedXSubs(pTHX) {
    KelPerl_NewXS(aTHX_ "KelPerl::Object::TIEHASH", xsTie);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::TIEARRAY", xsTie);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::FETCH", xsFetch);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::STORE", xsStore);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::DELETE", xsDelete);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::EXISTS", xsExists);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::FIRSTKEY", xsFirstKey);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::NEXTKEY", xsNextKey);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::FETCHSIZE", xsFetchSize);
    KelPerl_NewXS(aTHX_ "KelPerl::ivar_get", xsIvarGet);
    KelPerl_NewXS(aTHX_ "KelPerl::iget", xsIvarGet);
    KelPerl_NewXS(aTHX_ "KelPerl::ivar_set", xsIvarSet);
    KelPerl_NewXS(aTHX_ "KelPerl::iset", xsIvarSet);
    KelPerl_NewXS(aTHX_ "KelPerl::xget", xsXGet);
    KelPerl_NewXS(aTHX_ "KelPerl::xset", xsXSet);
}
