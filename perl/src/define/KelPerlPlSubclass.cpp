// Perl packages bound to Objective-C classes, the Perl side: plsubclass,
// the installation of a package's methods and accessors (Perl bodies on
// the core's dispatch, each finding its sub by name at every call), calls
// of forwarded messages and the forwarding AUTOLOAD of scripted classes.
#include "define/KelPerlBacked.h"
#include "dispatch/KelPerlDispatch.h"
#include "interp/KelPerlObjC.h"
#include "define/KelPerlPackage.h"
#include "interp/KelPerlPerl.h"
#include "interp/KelPerlSafePoint.h"
#include "define/KelPerlSelNames.h"
#include "objects/KelPerlRefs.h"

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNOptions.h>

#include <algorithm>
#include <cstring>

namespace {

// The bodies' makers: each body finds its sub on the receiver's hash (or,
// for a class method, the package) when it runs, underscore form first.
// What the bridge finds wrong raises KelPerlError; the sub's own errors
// raise "Perl Error".
const char kBodies[] = R"PERL(
package KelPerl::Backed;
sub method {
    my ($package, $u, $c, $classSide) = @_;
    return sub {
        my $self = shift;
        my $sel = shift;
        my $on = $classSide ? $package : counterpart($self, $sel);
        my $code = $on->can($u);
        $code = $on->can($c) unless $code && defined &$code;
        return $code->($on, @_) if $code && defined &$code;
        fail(sprintf(qq{cannot find perl sub in package %s for selector "%s" (while invoking %s[%s %s])},
                     $package, $sel, $classSide ? '+' : '-', name_of($self), $sel));
    };
}
1;
)PERL";

// Runs once per interpreter, since the look-up finds the maker afterwards. The TRUE flag makes a
// compile error die here instead of going unnoticed until the first call.
void defineBodyMakers(pTHX) {
    if (get_cv("KelPerl::Backed::method", 0))
        return;
    eval_pv(kBodies, TRUE);
}

// A new body from one of the makers above.
KelPerlBody *newBody(pTHX_ const char *maker, std::initializer_list<SV *> args) {
    dSP;
    ENTER;
    SAVETMPS;
    PUSHMARK(SP);
    // The arguments arrive as fresh SVs owned by this function. Making them mortal hands them to
    // the FREETMPS below, so callers must not release them.
    for (SV *arg : args)
        XPUSHs(sv_2mortal(arg));
    PUTBACK;
    int n = call_pv(maker, G_SCALAR);
    SPAGAIN;
    SV *code = n == 1 ? POPs : &PL_sv_undef;
    PUTBACK;
    // The closure returned by the maker is a temporary, so the body has to be built from it before
    // FREETMPS releases it.
    KelPerlBody *body = KelPerl_NewBody(aTHX_ code);
    KelPerl_BodyRaisesPerlError(body);
    FREETMPS;
    LEAVE;
    return body;
}

// The selector's types: "@@:" and one "@" per argument, or the existing
// method's when the class answers it already (every type an object, else refused).
bool typesFor(Class cls, bool classSide, const char *name, std::string *types, ZNDStr *err) {
    SEL selector = sel_registerName(name);
    Method existing =
        classSide ? class_getClassMethod(cls, selector) : class_getInstanceMethod(cls, selector);
    // A new selector takes and returns objects only. For "setA:b:" the two colons add two "@" to
    // "@@:", giving "@@:@@".
    if (!existing) {
        *types = "@@:";
        types->append(static_cast<size_t>(std::count(name, name + strlen(name), ':')), '@');
        return true;
    }
    const char *encoding = method_getTypeEncoding(existing);
    std::string plain;
    // Reduces the runtime's encoding to one character per type by dropping qualifiers, quoted
    // class names and frame offsets. "v24@0:8@16" becomes "v@:@".
    for (const char *c = encoding ? encoding : ""; *c;) {
        while (*c && strchr("rnNoORV", *c))
            c++;
        if (!*c)
            break;
        char kind = *c++;
        if (kind == '@' && *c == '"') // a class name after '@'
            for (c++; *c && *c++ != '"';)
                ;
        while (*c >= '0' && *c <= '9')
            c++;
        plain += kind;
    }
    // The first three places must be an object or void result, self and the selector; the loop
    // then demands objects for the arguments. "i16@0:8" reduces to "i@:" and is refused because of
    // its int result.
    bool objects = plain.size() >= 3 && (plain[0] == '@' || plain[0] == 'v') && plain[1] == '@' &&
                   plain[2] == ':';
    for (size_t k = 3; objects && k < plain.size(); k++)
        objects = plain[k] == '@';
    if (!objects) {
        ZNDStr_Appendf(err, "cannot bind %s to a perl sub: its types are \"%s\"", name,
                       encoding ? encoding : "");
        return false;
    }
    *types = plain;
    return true;
}

// Perl's own hooks of a package, which are no methods.
bool isPerlHook(const std::string &sub) {
    // This filter is applied only when the methods are derived from the package's subs. An
    // explicit method list does not pass through it.
    for (const char *hook : {"AUTOLOAD", "DESTROY", "import", "unimport", "CLONE", "CLONE_SKIP"})
        if (sub == hook)
            return true;
    return false;
}

// Selectors the object's lifetime depends on: a Perl body would take them over.
bool managesMemory(const std::string &name) {
    // Compares whole names, so "release" is refused while a longer selector that merely begins
    // with it is not.
    for (const char *selector : {"retain", "release", "autorelease", "dealloc"})
        if (name == selector)
            return true;
    return false;
}

// Consumes the body: it is dropped here whether or not the method was accepted, so the caller must
// not use or drop it afterwards. Returns true on success, with the reason for a refusal in err.
bool addBody(Class cls, ZNCategoryRecord *category, const char *name, const std::string &types,
             KelPerlBody *body, bool classSide, ZNDStr *err) {
    (void)cls;
    const char *signature = ZNSig_FromPrototype(types.c_str(), err);
    int refused = !signature || ZNCategory_AddMethod(category, sel_registerName(name), signature,
                                                     body, "", nullptr, classSide, err);
    KelPerl_DropBody(body);
    return !refused;
}

// Callback for KelPerlPackage_Subs. The name points into the symbol table, so the vector's copy is
// what lets it outlive the walk.
void addName(void *context, const char *name) {
    static_cast<std::vector<std::string> *>(context)->push_back(name);
}

bool contains(const std::vector<std::string> &list, const std::string &name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Returns 0 on success. It collects the names, fills two category records and installs them only
// at the very end, so a refusal on the way leaves the class's methods as they were. The class must
// already be bound to a record.
int installMethods(pTHX_ Class cls, const char *category, const char *package, id ivarList,
                   id methodList, ZNDStr *err) {
    id record = KelPerlBacked_RecordOfClass(cls);
    if (!record || !KelPerlPackage_Exists(package)) {
        ZNDStr_Appendf(err, "no stash \"%s\"", package);
        return 1;
    }
    // A nil list means that the caller gave none, and the record's own list is used in its place.
    if (!ivarList)
        ivarList = KelPerlBacked_RecordList(record, false);
    if (!methodList)
        methodList = KelPerlBacked_RecordList(record, true);
    if (ZNOpt_Expert) {
        PerlIO_printf(PerlIO_stdout(), "KelPerl: defining category %s(%s)\n", class_getName(cls),
                      category);
        PerlIO_flush(PerlIO_stdout());
    }
    std::vector<std::string> subs;
    KelPerlPackage_Subs(package, addName, &subs);
    std::vector<std::string> methods, ivars = KelPerlBacked_Strings(ivarList);
    // A real list is taken literally and switches the record's forwarding flag off. Without one,
    // each sub of the package except Perl's hooks is offered under the selectors
    // KelPerl_SelectorsForSub gives for it, and the flag goes on.
    if (KelPerlBacked_IsList(methodList)) {
        methods = KelPerlBacked_Strings(methodList);
        KelPerlBacked_SetObj2plForward(record, false);
    } else {
        for (const std::string &sub : subs)
            if (!isPerlHook(sub))
                for (const std::string &selector : KelPerl_SelectorsForSub(sub.c_str()))
                    methods.push_back(selector);
        KelPerlBacked_SetObj2plForward(record, true);
    }
    ZNCategoryRecord *methodsCategory =
        ZNCategory_New(cls, category, ZNLang_KelPerl, ZNLang_KelPerl);
    if (!methodsCategory) {
        ZNDStr_Append(err, "cannot create category", -1);
        return 1;
    }
    // The Perl bodies go into methodsCategory, while rows takes the accessors that need no Perl
    // sub and the fixed rows.
    ZNCategoryRecord *rows = KelPerlBacked_NewRows(cls, err);
    if (!rows) {
        ZNCategory_Free(methodsCategory);
        return 1;
    }
    defineBodyMakers(aTHX);
    // Releases both records, so it may be used only while neither has been handed to
    // ZNCategory_Install.
    auto fail = [&] {
        ZNCategory_Free(methodsCategory);
        ZNCategory_Free(rows);
        return 1;
    };
    std::vector<std::string> installed;
    // The name is taken by copy because the sign is cut off below, which must not alter the list.
    for (std::string name : methods) {
        // A leading '+' marks a class method; '-' or no sign means an instance method. "+make:"
        // becomes "make:" with classSide true.
        bool classSide = !name.empty() && name[0] == '+';
        if (!name.empty() && (name[0] == '+' || name[0] == '-'))
            name.erase(0, 1);
        std::string u = KelPerl_SEL2pl0(name.c_str()), c = KelPerl_SEL2pl(name.c_str());
        // A sub may be written in either of the two spellings u and c. The list holds only subs
        // found in this package's own symbol table, so an inherited sub does not count.
        if (name.empty() || (!contains(subs, u) && !contains(subs, c))) {
            ZNDStr_Appendf(err, "no perl sub for method \"%s\" in package %s", name.c_str(),
                           package);
            return fail();
        }
        if (managesMemory(name)) {
            ZNDStr_Appendf(err, "cannot bind %s to a perl sub: the object's lifetime depends on it",
                           name.c_str());
            return fail();
        }
        std::string types;
        if (!typesFor(cls, classSide, name.c_str(), &types, err))
            return fail();
        // The body receives the package and both spellings as text rather than the code itself, so
        // redefining the sub later takes effect without installing again.
        KelPerlBody *body =
            newBody(aTHX_ "KelPerl::Backed::method", {newSVpv(package, 0), newSVpv(u.c_str(), 0),
                                                      newSVpv(c.c_str(), 0), newSViv(classSide)});
        if (!addBody(cls, methodsCategory, name.c_str(), types, body, classSide, err))
            return fail();
        // Only instance methods are noted. The list decides below whether an accessor is still
        // needed, and accessors are instance methods, so a class method of the same name must not
        // suppress one.
        if (!classSide)
            installed.push_back(name);
    }
    // Each name gets a getter and a setter, chosen in the same order: a method installed above
    // wins, then a sub in the package, and last an accessor row. With an explicit list this also
    // binds accessor subs the list did not mention.
    for (const std::string &ivar : ivars) {
        if (ivar.empty())
            continue;
        if (!contains(installed, ivar)) {
            if (contains(subs, ivar)) {
                // A getter has no colon in its name, so the same text serves for both spellings.
                KelPerlBody *body = newBody(aTHX_ "KelPerl::Backed::method",
                                            {newSVpv(package, 0), newSVpv(ivar.c_str(), 0),
                                             newSVpv(ivar.c_str(), 0), newSViv(0)});
                if (!addBody(cls, methodsCategory, ivar.c_str(), "@@:", body, false, err))
                    return fail();
            } else if (!KelPerlBacked_AddAccessor(rows, ivar.c_str(), false, err)) {
                return fail();
            }
        }
        std::string setter = KelPerl_SetterForIVar(ivar.c_str());
        if (!contains(installed, setter)) {
            std::string u = KelPerl_SEL2pl0(setter.c_str()), c = KelPerl_SEL2pl(setter.c_str());
            if (contains(subs, u) || contains(subs, c)) {
                KelPerlBody *body = newBody(aTHX_ "KelPerl::Backed::method",
                                            {newSVpv(package, 0), newSVpv(u.c_str(), 0),
                                             newSVpv(c.c_str(), 0), newSViv(0)});
                // The signature is fixed: void result and one object argument. The class is not
                // asked for an existing method's types as it is in the loop above.
                if (!addBody(cls, methodsCategory, setter.c_str(), "v@:@", body, false, err))
                    return fail();
            } else if (!KelPerlBacked_AddAccessor(rows, setter.c_str(), true, err)) {
                return fail();
            }
        }
    }
    if (!KelPerlBacked_AddFixedRows(rows, err))
        return fail();
    // From this call on methodsCategory is no longer freed here, whatever the result. The second
    // record has not been handed over yet, so a failure still has to free it.
    if (ZNCategory_Install(methodsCategory, err)) {
        ZNCategory_Free(rows);
        return 1;
    }
    return ZNCategory_Install(rows, err);
}

// The object a receiver names, or NULL.
id receiverOf(pTHX_ SV *value) {
    // A value that cannot be unwrapped is folded into nil, so callers cannot tell it from a nil
    // receiver.
    int failed = 0;
    id object = KelPerl_UnwrapId(value, nullptr, &failed);
    return failed ? nil : object;
}

// Dies with a KelPerlError exception of that text: the method's caller gets it as it is.
[[noreturn]] void failWith(pTHX_ SV *text) {
    // Length and UTF-8 flag go along with the characters, so text with embedded NULs or non-ASCII
    // letters reaches the exception whole.
    STRLEN length = 0;
    const char *chars = SvPV(text, length);
    id exception = KelPerlObjC_NewException("KelPerlError", chars, length, SvUTF8(text));
    SV *error = KelPerl_NewMortalObjectSV(aTHX_ exception, nullptr);
    // When the exception cannot be wrapped for Perl, the plain text is thrown instead, so the call
    // dies either way.
    if (!error)
        croak_sv(text);
    croak_sv(error);
}

// KelPerl::Backed::counterpart(receiver, selector): the receiver's hash.
XS_INTERNAL(xsCounterpart) {
    dXSARGS;
    if (items != 2)
        Perl_croak(aTHX_ "Usage: KelPerl::Backed::counterpart(receiver,selector)");
    SV *self = ST(0);
    // A blessed hash reference is already what the caller wants. XSRETURN(1) hands back the
    // argument, which still sits in ST(0).
    if (SvROK(self) && SvTYPE(SvRV(self)) == SVt_PVHV && sv_isobject(self))
        XSRETURN(1);
    id object = receiverOf(aTHX_ self);
    SV *found = object ? static_cast<SV *>(KelPerlBacked_CounterpartSV(object)) : nullptr;
    // failWith does not return, so found is set from here on. The missing counterpart and the nil
    // receiver share one message, told apart by the receiver's text.
    if (!found)
        failWith(aTHX_ sv_2mortal(newSVpvf("cannot execute -[%s %s]: no perl object",
                                           object ? KelPerlObjC_IdText(object) : "nil",
                                           SvPV_nolen(ST(1)))));
    // Returns a copy of the reference, so Perl code assigning to the result cannot overwrite the
    // stored one; both still point at the same hash.
    ST(0) = sv_mortalcopy(found);
    XSRETURN(1);
}

XS_INTERNAL(xsFail) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Backed::fail(text)");
    failWith(aTHX_ ST(0));
}

// Supplies the receiver's text for error messages. It therefore never reports a failure of its
// own: what cannot be converted is shown as "nil".
XS_INTERNAL(xsNameOf) {
    dXSARGS;
    if (items != 1)
        Perl_croak(aTHX_ "Usage: KelPerl::Backed::name_of(receiver)");
    SV *self = ST(0);
    id object = nil;
    if (SvROK(self) && SvTYPE(SvRV(self)) == SVt_PVHV) {
        ZNDStrHolder ignored;
        int failed = 0;
        object = KelPerl_SVToId(self, ignored.get(), &failed);
        if (failed)
            object = nil;
    } else {
        object = receiverOf(aTHX_ self);
    }
    ST(0) = sv_2mortal(newSVpv(object ? KelPerlObjC_IdText(object) : "nil", 0));
    XSRETURN(1);
}

XS_INTERNAL(xsPlSubclass) {
    dXSARGS;
    if (items != 3)
        Perl_croak(aTHX_ "Usage: KelPerl::plsubclass(classname,superclass,packagename)");
    // The message is kept in a mortal SV and thrown only after the inner block ends. croak_sv
    // leaves by a long jump that skips C++ destructors, so the strings and the holder must be gone
    // by then.
    SV *error = nullptr;
    Class cls = Nil;
    {
        ZNDStrHolder err;
        int failed = 0;
        // An undefined name or package becomes an empty string. KelPerl_PlSubclass refuses an
        // empty package, while an empty name is passed on to class creation.
        std::string name = SvOK(ST(0)) ? SvPV_nolen(ST(0)) : "";
        std::string package = SvOK(ST(2)) ? SvPV_nolen(ST(2)) : "";
        Class superclass = KelPerl_SVToClass(ST(1), err.get(), &failed, 0);
        if (failed)
            error = sv_2mortal(newSVpvf("KelPerl::plsubclass: superclass arg: %s", err.c_str()));
        else if (KelPerl_PlSubclass(name.c_str(), superclass, package.c_str(), err.get()))
            error = sv_2mortal(newSVpvf("KelPerl::plsubclass: %s", err.c_str()));
        else
            cls = objc_lookUpClass(name.c_str());
    }
    if (error)
        croak_sv(error);
    ZNDStrHolder err;
    SV *result = KelPerl_NewMortalObjectSV(aTHX_ reinterpret_cast<id>(cls), err.get());
    ST(0) = result ? result : &PL_sv_undef;
    XSRETURN(1);
}

// The AUTOLOAD of a scripted class's package: an unknown Perl method
// becomes a message to the Objective-C object.  Perl puts the called name
// in this sub's own name slot.
XS_INTERNAL(xsForwardToObjC) {
    dXSARGS;
    // (Perl leaves the POK flag off: that flag would mean a prototype.)
    const char *called = SvPOK(cv) ? nullptr : SvPVX(cv);
    STRLEN length = called ? SvCUR(cv) : 0;
    if (!called || !length)
        Perl_croak(aTHX_ "null method invoked");
    // Keeps what follows the last colon: "Foo::Bar::count" gives "count".
    const char *tail = called;
    for (const char *p = called; p < called + length; p++)
        if (*p == ':')
            tail = p + 1;
    std::string method(tail, static_cast<size_t>(called + length - tail));
    // Perl looks for DESTROY when an object goes away and would land here. It must not become a
    // message to the Objective-C object, so it returns nothing.
    if (method == "DESTROY")
        XSRETURN_EMPTY;
    // Perl fills $AUTOLOAD only when its own method look-up falls back to the sub. The sub is
    // called directly below, so the variable has to be set by hand first.
    sv_setpvf(get_sv("KelPerl::Object::AUTOLOAD", GV_ADD), "KelPerl::OBJECT::%s", method.c_str());
    CV *send = get_cv("KelPerl::Object::AUTOLOAD", 0);
    if (!send)
        Perl_croak(aTHX_ "KelPerl is not loaded in this interpreter");
    // The arguments are copied out because EXTEND may move the Perl stack, after which pointers
    // into it would be stale.
    std::vector<SV *> args(&ST(0), &ST(0) + items);
    SP = MARK;
    PUSHMARK(SP);
    EXTEND(SP, items);
    for (SV *arg : args)
        PUSHs(arg);
    PUTBACK;
    // Passes the caller's own context on, so a call in list context can return a list.
    I32 count = call_sv(reinterpret_cast<SV *>(send), GIMME_V);
    // The called sub may have moved the stack, so the local pointer is fetched again before the
    // results are read.
    SPAGAIN;
    // The results sit where the arguments were.
    for (I32 k = count - 1; k >= 0; k--)
        ST(k) = SP[k - count + 1];
    XSRETURN(count);
}

} // namespace

// Binds a package to a new or existing class and returns 0 on success, 1 with a reason in err
// otherwise. All checks on the superclass, package and name come before anything is created.
extern "C" int KelPerl_PlSubclass(const char *name, Class superclass, const char *package,
                                  ZNDStr *err) {
    dTHX;
    if (!superclass || class_isMetaClass(superclass)) {
        ZNDStr_Append(err, "the superclass is not a class", -1);
        return 1;
    }
    if (!package || !*package || !KelPerlPackage_Exists(package)) {
        ZNDStr_Appendf(err, "no package \"%s\"", package && *package ? package : "NULL");
        return 1;
    }
    if (Class bound = KelPerlBacked_BoundAncestor(superclass)) {
        ZNDStr_Appendf(err, "cannot subclass %s (class %s)", class_getName(superclass),
                       class_getName(bound));
        return 1;
    }
    Class cls = name && *name ? objc_lookUpClass(name) : Nil;
    bool created = false;
    bool above = false;
    // Refuses a class that is the given superclass or one of its ancestors. If B derives from A,
    // asking for A as a subclass of B reaches A on the second step and stops.
    for (Class c = superclass; cls && c && !above; c = class_getSuperclass(c))
        above = c == cls;
    if (above) {
        ZNDStr_Appendf(err, "cannot bind %s as a subclass of %s", name, class_getName(superclass));
        return 1;
    }
    if (cls) {
        // A different superclass earns only a warning. The existing class keeps its real
        // superclass, and the binding goes on.
        if (class_getSuperclass(cls) != superclass) {
            Class actual = class_getSuperclass(cls);
            ZNLang_Warning(ZNLang_KelPerl,
                           "%s is already defined as subclass of %s, not as subclass of %s!\n",
                           name, actual ? class_getName(actual) : "Nil", class_getName(superclass));
        }
    } else {
        cls = ZNClass_Create(superclass, name ? name : "", ZNOpt_ClassRedefineOk, err);
        if (!cls)
            return 1;
        created = true;
    }
    // Later failures append to err, so earlier text is cleared to keep it out of their messages.
    ZNDStr_SetLength(err, 0);
    if (created) {
        // The hooks run before registration, while the runtime still lets instance variables be
        // added and the class can simply be disposed of when a hook fails.
        if (ZNLang_RunClassHooks(ZNLang_KelPerl, err, cls)) {
            ZNClass_Dispose(cls);
            return 1;
        }
        if (ZNOpt_Expert) {
            PerlIO_printf(PerlIO_stdout(), "KelPerl: defining class %s:%s\n", name,
                          class_getName(superclass));
            PerlIO_flush(PerlIO_stdout());
        }
        ZNClass_Register(cls);
    }
    id record = KelPerlBacked_Record(package, err);
    if (!record)
        return 1;
    // Must come before the methods are installed, because installMethods starts by asking for the
    // class's record and gives up without one.
    KelPerlBacked_Bind(cls, record);
    (void)aTHX;
    return KelPerl_InstallMethods(cls, package, package, nil, nil, err);
}

extern "C" int KelPerl_InstallMethods(Class cls, const char *category, const char *package,
                                      id ivars, id methods, ZNDStr *err) {
    dTHX;
    return installMethods(aTHX_ cls, category, package, ivars, methods, err);
}

// Gives the spelling under which the object's package or a base class has a sub for the selector,
// or an empty string. The name can be passed to KelPerlBacked_Call as its sub argument.
std::string KelPerlBacked_SubFor(void *value, const char *selector) {
    dTHX;
    SV *sv = static_cast<SV *>(value);
    // Only a blessed reference has a package to search; anything else ends with the empty string.
    HV *stash = sv && SvROK(sv) && SvOBJECT(SvRV(sv)) ? SvSTASH(SvRV(sv)) : nullptr;
    if (!stash || !selector)
        return "";
    // Level -1 searches the base classes without leaving a cache entry in the package's symbol
    // table. AUTOLOAD is skipped by name, so a catch-all sub does not pass for a real method.
    for (const std::string &name : {KelPerl_SEL2pl0(selector), KelPerl_SEL2pl(selector)})
        if (name != "AUTOLOAD" && gv_fetchmeth_pv(stash, name.c_str(), -1, 0))
            return name;
    return "";
}

// Calls the sub with value as the invocant and the array's items as arguments. A nil result with
// *failed at 0 is a genuine answer; with *failed at 1 the reason is in err.
id KelPerlBacked_Call(void *value, const char *sub, id arguments, ZNDStr *err, int *failed) {
    dTHX;
    *failed = 0;
    dSP;
    ENTER;
    SAVETMPS;
    PUSHMARK(SP);
    XPUSHs(static_cast<SV *>(value));
    size_t count = KelPerlObjC_Count(arguments);
    for (size_t k = 0; k < count; k++) {
        SV *arg = KelPerl_NewConvertedSV(KelPerlObjC_ArrayAt(arguments, k), err);
        if (!arg) {
            *failed = 1;
            // The call never happens, so its mark must be taken off by hand and the stack set back
            // to it. Otherwise the arguments pushed so far would be left for the surrounding code.
            SP = PL_stack_base + POPMARK;
            PUTBACK;
            FREETMPS;
            LEAVE;
            return nil;
        }
        XPUSHs(sv_2mortal(arg));
    }
    PUTBACK;
    KelPerl_InboundBegins();
    // G_EVAL catches a die inside the sub, so control comes back here and KelPerl_InboundEnds
    // still pairs with the begin above.
    int n = call_method(sub, G_SCALAR | G_EVAL);
    KelPerl_InboundEnds();
    SPAGAIN;
    SV *result = n > 0 ? POPs : &PL_sv_undef;
    PUTBACK;
    id object = nil;
    // After a die the returned value means nothing, so the error is checked first and the result
    // is not converted.
    if (SvTRUE(ERRSV)) {
        ZNDStr_Append(err, SvPV_nolen(ERRSV), -1);
        *failed = 1;
    } else {
        // The result may be a temporary, so it is converted before FREETMPS can release it.
        object = KelPerl_IdFromSVConverted(result, err);
        if (object == ZNID_FAILED) {
            object = nil;
            *failed = 1;
        }
    }
    FREETMPS;
    LEAVE;
    return object;
}

// Always returns an array, which is empty when the value is not a reference to a hash.
id KelPerlBacked_Keys(void *value) {
    dTHX;
    SV *sv = static_cast<SV *>(value);
    id keys = KelPerlObjC_NewArray(0);
    if (!sv || !SvROK(sv) || SvTYPE(SvRV(sv)) != SVt_PVHV)
        return keys;
    HV *hash = reinterpret_cast<HV *>(SvRV(sv));
    // When the hash has separate storage behind its magic, the keys are read from that storage
    // instead of through the magical hash.
    HV *storage = KelPerl_MagicHashStorage(aTHX_ hash);
    hash = storage ? storage : hash;
    hv_iterinit(hash);
    while (HE *entry = hv_iternext(hash)) {
        STRLEN length = 0;
        const char *key = HePV(entry, length);
        // "selfObject" is held back from the caller's list of keys. The length is compared first,
        // so memEQ never reads past a shorter key.
        if (length == 10 && memEQ(key, "selfObject", 10))
            continue;
        KelPerlObjC_ArrayAdd(keys, KelPerlObjC_String(key, length, HeUTF8(entry)));
    }
    return keys;
}

// True for a plain string naming a package that has at least one symbol; references and undef are
// refused. The name is written before the package is checked, so it may be set even when the
// answer is false.
bool KelPerlBacked_IsPackageValue(void *value, std::string *name) {
    dTHX;
    SV *sv = static_cast<SV *>(value);
    if (!sv || SvROK(sv) || !SvOK(sv))
        return false;
    *name = SvPV_nolen(sv);
    HV *stash = gv_stashpv(name->c_str(), 0);
    return stash && HvTOTALKEYS(stash) > 0;
}

void KelPerlBacked_InstallForwarder(const char *package) {
    dTHX;
    std::string name = std::string(package) + "::AUTOLOAD";
    KelPerl_NewXS(aTHX_ name.c_str(), xsForwardToObjC);
}

// The Perl text in kBodies calls counterpart, name_of and fail without a package, which resolves
// to KelPerl::Backed. Renaming one here therefore means changing that text too.
void KelPerl_RegisterPlSubclassXSubs(pTHX) {
    KelPerl_NewXS(aTHX_ "KelPerl::plsubclass", xsPlSubclass);
    KelPerl_NewXS(aTHX_ "KelPerl::Backed::counterpart", xsCounterpart);
    KelPerl_NewXS(aTHX_ "KelPerl::Backed::name_of", xsNameOf);
    KelPerl_NewXS(aTHX_ "KelPerl::Backed::fail", xsFail);
}
