// Definitions from Perl: categories of classes and of single objects,
// methods with Perl bodies, bodies for declared methods, forgetting
// methods, protocols, classes and renaming.  Each worker gives back its
// failure as a mortal text, and the XSUB croaks once nothing with a
// destructor is alive.
#include "dispatch/KelPerlDispatch.h"
#include "interp/KelPerlObjC.h"
#include "objects/KelPerlRefs.h"
#include "define/KelPerlDefine.h"

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNParse.h>
#include <objc/runtime.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// The category between category_begin and category_end (the process's one).
ZNCategoryRecord *sDefining;

// The text is formatted into a mortal of its own, so it outlives the ZNDStrHolder whose message it
// quotes. Workers can therefore return it through their error argument, and Perl frees it later.
SV *failf(pTHX_ const char *format, ...) {
    va_list args;
    va_start(args, format);
    SV *text = sv_2mortal(vnewSVpvf(format, &args));
    va_end(args);
    return text;
}

// croak_sv leaves by a long jump that runs no destructors. Call it only where no ZNDStrHolder,
// vector or lock guard is alive in the XSUB or its callers up to Perl.
[[noreturn]] void croakWith(pTHX_ SV *text) { croak_sv(text); }

// Turns a missing message into "", so that %s gets a real string. The pointer belongs to err, so
// use it before err changes or goes out of scope.
const char *textOf(ZNDStrHolder &err) { return err.c_str() ? err.c_str() : ""; }

// The private class of one object, made on first use: "@<class>@<address>".
Class perObjectClass(pTHX_ const char *prefix, id object, SV **error) {
    Class own = object_getClass(object);
    Class base = own;
    // Skips private classes already put on the object, so a second call builds the same name. An
    // instance of Foo at 0x1000 gets "@Foo@1000"; next time its class is that one, the walk
    // returns to Foo, and the lookup finds the class again.
    while (base && class_getName(base)[0] == '@' && class_getSuperclass(base))
        base = class_getSuperclass(base);
    SV *name =
        sv_2mortal(newSVpvf("@%s@%lx", class_getName(base),
                            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object))));
    ZNDStrHolder err;
    Class cls = Nil;
    {
        // Lookup, creation and registration stay under one guard, so that two threads cannot both
        // miss the name and create the class.
        ZNMethodLockGuard guard;
        cls = ZNClass_LookUp(SvPVX(name));
        if (!cls) {
            cls = ZNClass_Create(base, SvPVX(name), 0, err.get());
            if (cls)
                ZNClass_Register(cls);
        }
    }
    if (!cls) {
        *error = failf(aTHX_ "%scannot create instance category: %s", prefix, textOf(err));
        return Nil;
    }
    // Moves the object to its private class, a subclass of its old one, so methods added there
    // reach this object alone. Nothing is done when it already has that class.
    if (own != cls)
        object_setClass(object, cls);
    return cls;
}

// Accepts a wrapped Protocol object or a name. An object reference that is not a Protocol falls
// through to the name lookup with its string form, so it normally ends in the "no protocol"
// message. Each null return sets the error, which categoryBegin relies on.
Protocol *protocolOf(pTHX_ SV *item, SV **error) {
    if (KelPerl_IsObjectRef(aTHX_ item)) {
        ZNDStrHolder err;
        int failed = 0;
        id object = KelPerl_UnwrapId(item, err.get(), &failed);
        Class protocolClass = objc_lookUpClass("Protocol");
        if (!failed && object && protocolClass && ZNId_IsKindOf(object, protocolClass))
            return reinterpret_cast<Protocol *>(object);
    }
    const char *name = SvOK(item) ? SvPV_nolen(item) : "";
    ZNProtocol_Invalidate();
    Protocol *protocol = ZNProtocol_Lookup(Nil, name);
    if (!protocol)
        *error = failf(aTHX_ "no protocol \"%.50s\"", name);
    return protocol;
}

// Makes an empty record for the target and adds the method lists of the listed protocols. The
// caller owns the returned record. On failure the result is null, the error is set and a record
// already made is freed.
ZNCategoryRecord *categoryBegin(pTHX_ const char *prefix, SV *target, SV *plist, SV **error) {
    ZNDStrHolder err;
    int failed = 0;
    id object = KelPerl_UnwrapId(target, err.get(), &failed);
    if (failed) {
        *error = failf(aTHX_ "%sclass arg: %s", prefix, textOf(err));
        return nullptr;
    }
    if (!object) {
        *error = failf(aTHX_ "%snil object", prefix);
        return nullptr;
    }
    Class cls = Nil;
    // An instance is switched to its private class here, before the protocol list is checked, so
    // it keeps that class even if a later step fails.
    if (KelPerlObjC_IsInstance(object)) {
        cls = perObjectClass(aTHX_ prefix, object, error);
        if (!cls)
            return nullptr;
    } else if (KelPerlObjC_IsMetaClass(object)) {
        *error = failf(aTHX_ "%sclass arg: a metaclass takes no category", prefix);
        return nullptr;
    } else {
        cls = reinterpret_cast<Class>(object);
    }
    if (!cls) {
        *error = failf(aTHX_ "%sNil class", prefix);
        return nullptr;
    }
    ZNCategoryRecord *record = ZNCategory_New(cls, "KelPerl", ZNLang_KelPerl, ZNLang_KelPerl);
    if (!record) {
        *error = failf(aTHX_ "%scannot create category", prefix);
        return nullptr;
    }
    if (plist) {
        if (!SvROK(plist) || SvTYPE(SvRV(plist)) != SVt_PVAV) {
            ZNCategory_Free(record);
            *error = failf(aTHX_ "%splist argument must be a list ref", prefix);
            return nullptr;
        }
        AV *list = reinterpret_cast<AV *>(SvRV(plist));
        SSize_t count = av_count(list);
        for (SSize_t k = 0; k < count; k++) {
            SV **item = av_fetch(list, k, 0);
            SV *inner = nullptr;
            // An empty slot in the list is read as undef, which becomes the protocol name "".
            Protocol *protocol = protocolOf(aTHX_ item ? *item : &PL_sv_undef, &inner);
            if (protocol && ZNCategory_AddMethodList(record, protocol, err.get()))
                inner = failf(aTHX_ "%s", textOf(err));
            // By now inner is set in both failing cases, by protocolOf or by the failed add, so
            // its text can be read below.
            if (!protocol || inner) {
                ZNCategory_Free(record);
                *error = failf(aTHX_ "%s%s", prefix, SvPV_nolen(inner));
                return nullptr;
            }
        }
    }
    return record;
}

// A body may be a code reference or a sub's name; undef declares the
// method without one (mbind gives it later).
bool isBody(pTHX_ SV *body) {
    if (!SvOK(body))
        return true;
    // A blessed code reference is refused; only a plain one counts as a body.
    if (SvROK(body))
        return SvTYPE(SvRV(body)) == SVt_PVCV && !sv_isobject(body);
    STRLEN length = 0;
    const char *text = SvPV(body, length);
    // A sub name must have at least one character and hold no NUL byte, since C string handling
    // would cut it there.
    return length > 0 && !memchr(text, '\0', length);
}

// Adds one method; on failure the record is freed (and no longer being defined).
bool categoryAddMethod(pTHX_ const char *prefix, ZNCategoryRecord *record, SV *prototype, SV *body,
                       SV **error) {
    ZNDStrHolder err, selector, signature, names;
    const char *text = SvOK(prototype) ? SvPV_nolen(prototype) : "";
    SV *failure = nullptr;
    // The checks form one chain, so the first failure decides the message and the parser runs only
    // for a record with a class and a usable body.
    if (!record->cls)
        failure = failf(aTHX_ "%sno class", prefix);
    else if (!isBody(aTHX_ body))
        failure = failf(aTHX_ "%sthe body of %s is neither code nor a sub name", prefix, text);
    else if (ZNParse_MethodDecl(ZNLang_KelPerl, text, selector.get(), signature.get(), names.get(),
                                0, err.get()))
        failure = failf(aTHX_ "%s%s", prefix, textOf(err));
    if (!failure) {
        // The parsed selector starts with its kind: "+make:" registers the selector "make:" and
        // sets the class method argument, while "-make:" adds an instance method.
        const char *kind = selector.c_str();
        SEL sel = sel_registerName(kind + 1);
        // An undef body gives a null handle, which declares the method and leaves it open for
        // bindOne.
        KelPerlBody *made = SvOK(body) ? KelPerl_NewBody(aTHX_ body) : nullptr;
        int refused = ZNCategory_AddMethod(record, sel, signature.c_str(), made, names.c_str(),
                                           nullptr, *kind == '+', err.get());
        // The record keeps its own reference.
        KelPerl_DropBody(made);
        if (refused)
            failure = failf(aTHX_ "%s%s", prefix, textOf(err));
    }
    if (!failure)
        return true;
    // A failed KelPerl::method thus abandons the whole category. The pointer must be cleared, or
    // the next call would use a freed record; after this, category_begin may start again. A record
    // from KelPerl::extend is not sDefining and leaves it alone.
    if (sDefining == record)
        sDefining = nullptr;
    ZNCategory_Free(record);
    *error = failure;
    return false;
}

// Takes the record over from the caller, which must not use it afterwards, and installs its
// methods on the class.
Class categoryEnd(pTHX_ const char *prefix, ZNCategoryRecord *record, SV **error) {
    Class cls = record->cls;
    if (!cls) {
        ZNCategory_Free(record);
        *error = failf(aTHX_ "%sno class", prefix);
        return Nil;
    }
    ZNDStrHolder err;
    if (ZNCategory_Install(record, err.get())) {
        *error = failf(aTHX_ "%s%s", prefix, textOf(err));
        return Nil;
    }
    return cls;
}

// If the object cannot be wrapped, the result is undef and the message is dropped; the definition
// already made stays in force.
SV *objectResult(pTHX_ id object) {
    ZNDStrHolder err;
    SV *value = KelPerl_NewMortalObjectSV(aTHX_ object, err.get());
    return value ? value : &PL_sv_undef;
}

XS_INTERNAL(xsCategoryBegin) {
    dXSARGS;
    if (items < 1 || items > 2)
        Perl_croak(aTHX_ "Usage: KelPerl::category_begin(class[,plist])");
    const char *prefix = "KelPerl::category_begin: ";
    if (sDefining)
        Perl_croak(aTHX_ "%scannot define category within category", prefix);
    SV *error = nullptr;
    ZNCategoryRecord *record =
        categoryBegin(aTHX_ prefix, ST(0), items > 1 ? ST(1) : nullptr, &error);
    if (!record)
        croakWith(aTHX_ error);
    // Set only after categoryBegin succeeded, so a failed begin leaves no category open.
    sDefining = record;
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsMethod) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: KelPerl::method(prototype,sub)");
    if (!sDefining)
        Perl_croak(aTHX_ "KelPerl::method: called outside category");
    SV *error = nullptr;
    if (!categoryAddMethod(aTHX_ "KelPerl::method: ", sDefining, ST(0), ST(1), &error))
        croakWith(aTHX_ error);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsCategoryEnd) {
    dXSARGS;
    if (items != 0)
        Perl_croak(aTHX_ "Usage: KelPerl::category_end");
    if (!sDefining)
        Perl_croak(aTHX_ "KelPerl::category_end: no category is being defined");
    ZNCategoryRecord *record = sDefining;
    // Cleared before the install, so that a failure in categoryEnd does not leave a finished
    // record open for further methods.
    sDefining = nullptr;
    SV *error = nullptr;
    Class cls = categoryEnd(aTHX_ "KelPerl::category_end: ", record, &error);
    if (!cls)
        croakWith(aTHX_ error);
    ST(0) = objectResult(aTHX_ reinterpret_cast<id>(cls));
    XSRETURN(1);
}

// Does begin, methods and end in one call, with prototypes as keys and bodies as values. The
// record stays local, so sDefining is neither tested nor changed.
XS_INTERNAL(xsExtend) {
    dXSARGS;
    if (items != 2 || !SvROK(ST(1)) || SvTYPE(SvRV(ST(1))) != SVt_PVHV)
        Perl_croak(aTHX_ "Usage: KelPerl::extend(class,hashref)");
    const char *prefix = "KelPerl::extend: ";
    SV *error = nullptr;
    ZNCategoryRecord *record = categoryBegin(aTHX_ prefix, ST(0), nullptr, &error);
    if (!record)
        croakWith(aTHX_ error);
    HV *methods = reinterpret_cast<HV *>(SvRV(ST(1)));
    hv_iterinit(methods);
    while (HE *entry = hv_iternext(methods)) {
        SV *key = sv_2mortal(newSVsv(hv_iterkeysv(entry)));
        // categoryAddMethod has already freed the record when it fails, so the croak needs no
        // cleanup. Nothing was installed yet, so the methods added before are dropped with it.
        if (!categoryAddMethod(aTHX_ prefix, record, key, hv_iterval(methods, entry), &error))
            croakWith(aTHX_ error);
    }
    Class cls = categoryEnd(aTHX_ prefix, record, &error);
    if (!cls)
        croakWith(aTHX_ error);
    ST(0) = objectResult(aTHX_ reinterpret_cast<id>(cls));
    XSRETURN(1);
}

// Binds one body; the failure text or null.
SV *bindOne(pTHX_ Class cls, const char *key, SV *body) {
    if (*key != '+' && *key != '-')
        return failf(aTHX_ "method name must start with '+' or '-'");
    const char *name = key + 1;
    // Looks the name up without registering it, so a mistyped key is reported and does not create
    // a new selector.
    SEL sel = *name ? ZNSel_Known(name) : nullptr;
    if (!sel)
        return failf(aTHX_ "selector \"%s\" does not exist", name);
    // Class methods live in the metaclass, so "+make" is searched there and "-make" in the class
    // itself.
    Class target = *key == '+' ? object_getClass(reinterpret_cast<id>(cls)) : cls;
    Method method = class_getInstanceMethod(target, sel);
    if (!method)
        return failf(aTHX_ "method \"%s\" is not declared in class \"%s\"", key,
                     class_getName(cls));
    Class super = class_getSuperclass(target);
    // class_getInstanceMethod also searches superclasses. Getting the same Method from the
    // superclass means it is inherited, and binding it here would change the superclass's method.
    if (super && class_getInstanceMethod(super, sel) == method)
        return failf(aTHX_
                     "method \"%s\" is not declared in class \"%s\" (it is declared in super)",
                     key, class_getName(cls));
    // isBody accepts undef for a bare declaration, but binding needs a real body, hence the extra
    // test.
    if (!SvOK(body) || !isBody(aTHX_ body))
        return failf(aTHX_ "the body of %s is neither code nor a sub name", key);
    // Held from the search to SetHandle, so the record found without a body is still in that state
    // when the body is set. Returning a text is fine here, as the guard is released normally.
    ZNMethodLockGuard guard;
    ZNMethodRecord *record = nullptr;
    Method found = ZNMethod_FindNth(target, sel, 0, &record);
    if (!record || ZNMethod_RecordLang(record) != ZNLang_KelPerl)
        return failf(aTHX_ "method %c[%s %s] is not declared%s", *key, class_getName(cls), name,
                     found ? " in KelPerl" : "");
    // A body can be bound only once through this path; a second mbind of the same method is
    // refused and the first body stays.
    if (record->handle)
        return failf(aTHX_ "method %c[%s %s] is already defined in KelPerl", *key,
                     class_getName(cls), name);
    KelPerlBody *made = KelPerl_NewBody(aTHX_ body);
    ZNMethod_SetHandle(record, made);
    // Gives up the reference from KelPerl_NewBody, as in categoryAddMethod, once the record has
    // its handle.
    KelPerl_DropBody(made);
    return nullptr;
}

XS_INTERNAL(xsMbind) {
    dXSARGS;
    if (items != 2 || !SvROK(ST(1)) || SvTYPE(SvRV(ST(1))) != SVt_PVHV)
        Perl_croak(aTHX_ "Usage: KelPerl::mbind(class,hashref)");
    SV *error = nullptr;
    {
        // This block ends before the croak so that the holder's destructor runs.
        ZNDStrHolder err;
        int failed = 0;
        Class cls = KelPerl_SVToClass(ST(0), err.get(), &failed, 0);
        if (failed)
            error = failf(aTHX_ "KelPerl::methods: class arg: %s", textOf(err));
        else if (!cls)
            error = failf(aTHX_ "Nil class");
        HV *methods = reinterpret_cast<HV *>(SvRV(ST(1)));
        if (!error) {
            hv_iterinit(methods);
            // Stops at the first failure without undoing earlier bindings. As hash order is not
            // fixed, which methods were already bound by then can differ between runs.
            while (!error) {
                HE *entry = hv_iternext(methods);
                if (!entry)
                    break;
                SV *key = sv_2mortal(newSVsv(hv_iterkeysv(entry)));
                error = bindOne(aTHX_ cls, SvPV_nolen(key), hv_iterval(methods, entry));
            }
        }
    }
    if (error)
        croakWith(aTHX_ error);
    // ST(0) was not replaced, so the caller gets its own class argument back.
    XSRETURN(1);
}

XS_INTERNAL(xsForget) {
    dXSARGS;
    if (items < 1)
        Perl_croak(aTHX_ "Usage: KelPerl::forget(class[,selectors...])");
    // A category still being defined blocks this, so methods cannot be removed between
    // category_begin and category_end.
    if (sDefining)
        Perl_croak(aTHX_ "KelPerl::forget: cannot forget while defining category");
    SV *error = nullptr;
    {
        ZNDStrHolder err;
        int failed = 0;
        id target = KelPerl_UnwrapId(ST(0), err.get(), &failed);
        if (failed) {
            error = failf(aTHX_ "KelPerl::forget: %s", textOf(err));
        } else if (!target) {
            error = failf(aTHX_ "KelPerl::forget: expected non-nil object");
        } else {
            std::vector<const char *> names;
            for (I32 k = 1; k < items; k++)
                names.push_back(SvOK(ST(k)) ? SvPV_nolen(ST(k)) : "");
            // The list ends with a null that is not counted: forget(class, "a", "b") has three
            // items and passes a count of 2 with three pointers. With the class alone, the count
            // is 0 and the list itself is null.
            names.push_back(nullptr);
            if (ZNMethod_Forget(ZNLang_KelPerl, target, static_cast<int>(items - 1),
                                items > 1 ? names.data() : nullptr, err.get()))
                error = failf(aTHX_ "KelPerl::forget: %s", textOf(err));
        }
    }
    if (error)
        croakWith(aTHX_ error);
    XSRETURN_EMPTY;
}

XS_INTERNAL(xsProtocol) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::protocol(name)");
    const char *name = SvOK(ST(0)) ? SvPV_nolen(ST(0)) : "";
    ZNProtocol_Invalidate();
    Protocol *protocol = ZNProtocol_Lookup(Nil, name);
    if (!protocol)
        Perl_croak(aTHX_ "no protocol \"%s\"", name);
    ST(0) = objectResult(aTHX_ reinterpret_cast<id>(protocol));
    XSRETURN(1);
}

// Creates the class, adds its variables, runs the class hooks and registers it last. A Nil
// superclass without a failure is passed on as it is.
Class defineClass(pTHX_ const char *name, SV *superArg, SV *ivars, SV **error) {
    ZNDStrHolder err;
    int failed = 0;
    Class superclass = KelPerl_SVToClass(superArg, err.get(), &failed, 0);
    if (failed) {
        *error = failf(aTHX_ "KelPerl::class: superclass arg: %s", textOf(err));
        return Nil;
    }
    Class cls = ZNClass_Create(superclass, name, ZNOpt_ClassRedefineOk, err.get());
    if (!cls) {
        *error = failf(aTHX_ "KelPerl::class: %s", textOf(err));
        return Nil;
    }
    int refused = 0;
    if (ivars && SvOK(ivars))
        refused = ZNParse_IvarDecls(ZNLang_KelPerl, cls, superclass, SvPV_nolen(ivars), err.get());
    // The hooks run only if the variables were accepted, and may refuse the class as well.
    if (!refused)
        refused = ZNLang_RunClassHooks(ZNLang_KelPerl, err.get(), cls);
    if (refused) {
        // The class is not registered yet, so it can be disposed of and the name is not left with
        // a half-built class.
        ZNClass_Dispose(cls);
        *error = failf(aTHX_ "KelPerl::class: %s", textOf(err));
        return Nil;
    }
    if (ZNOpt_Expert) {
        PerlIO_printf(PerlIO_stdout(), "KelPerl: defining class %s:%s\n", name,
                      superclass ? class_getName(superclass) : "Nil");
        PerlIO_flush(PerlIO_stdout());
    }
    // Must follow the variables, because the runtime adds instance variables only to a class that
    // is not yet registered.
    ZNClass_Register(cls);
    return cls;
}

XS_INTERNAL(xsClass) {
    dXSARGS;
    if (items < 1 || items > 3)
        Perl_croak(aTHX_ "Usage: KelPerl::class(classname[,superclass[,ivars]])");
    const char *name = SvOK(ST(0)) ? SvPV_nolen(ST(0)) : "";
    // One argument looks a class up; two or more define one, even if the superclass given is
    // undef.
    if (items == 1) {
        // The name "nil" in any letter case gives the nil object and is not looked up as a class.
        if (!strcasecmp(name, "nil")) {
            ST(0) = objectResult(aTHX_ nil);
            XSRETURN(1);
        }
        Class cls = *name ? objc_lookUpClass(name) : Nil;
        // The loader is tried only when the runtime does not know a non-empty name. An empty name
        // skips both steps and croaks.
        if (!cls && *name)
            cls = ZNClass_Load(name);
        if (!cls)
            Perl_croak(aTHX_ "KelPerl::class: no class %s (cannot autoload)", name);
        ST(0) = objectResult(aTHX_ reinterpret_cast<id>(cls));
        XSRETURN(1);
    }
    SV *error = nullptr;
    Class cls = defineClass(aTHX_ name, ST(1), items > 2 ? ST(2) : nullptr, &error);
    if (!cls)
        croakWith(aTHX_ error);
    ST(0) = objectResult(aTHX_ reinterpret_cast<id>(cls));
    XSRETURN(1);
}

XS_INTERNAL(xsClassRename) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: KelPerl::class_rename(class,newname)");
    SV *error = nullptr;
    {
        ZNDStrHolder err;
        int failed = 0;
        Class cls = KelPerl_SVToClass(ST(0), err.get(), &failed, 0);
        if (failed)
            error = failf(aTHX_ "KelPerl::class_rename: class arg: %s", textOf(err));
        else if (!cls)
            error = failf(aTHX_ "KelPerl::class_rename: Nil class");
        else if (ZNClass_Rename(cls, SvOK(ST(1)) ? SvPV_nolen(ST(1)) : "", err.get()))
            error = failf(aTHX_ "KelPerl::class_rename: %s", textOf(err));
    }
    if (error)
        croakWith(aTHX_ error);
    // Returns the first argument as the caller gave it, since ST(0) is left unchanged.
    XSRETURN(1);
}

// Whether a Perl method called from Objective-C runs: its exit fails the call.
XS_INTERNAL(xsInMethod) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    ST(0) = boolSV(KelPerl_InMethod());
    XSRETURN(1);
}

} // namespace

void KelPerl_RegisterDefineXSubs(pTHX) {
    KelPerl_NewXS(aTHX_ "KelPerl::category_begin", xsCategoryBegin);
    KelPerl_NewXS(aTHX_ "KelPerl::method", xsMethod);
    KelPerl_NewXS(aTHX_ "KelPerl::category_end", xsCategoryEnd);
    KelPerl_NewXS(aTHX_ "KelPerl::extend", xsExtend);
    // An alias of extend, so its usage and error texts say KelPerl::extend as well.
    KelPerl_NewXS(aTHX_ "KelPerl::category", xsExtend);
    KelPerl_NewXS(aTHX_ "KelPerl::mbind", xsMbind);
    KelPerl_NewXS(aTHX_ "KelPerl::forget", xsForget);
    KelPerl_NewXS(aTHX_ "KelPerl::protocol", xsProtocol);
    KelPerl_NewXS(aTHX_ "KelPerl::class", xsClass);
    KelPerl_NewXS(aTHX_ "KelPerl::class_rename", xsClassRename);
    KelPerl_NewXS(aTHX_ "KelPerl::_in_method", xsInMethod);
}
