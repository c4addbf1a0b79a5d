// Package variables, subs and method look-up for the class records.
#include "define/KelPerlPackage.h"

#include "interp/KelPerlEmbed.h"
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"

#include <KelCore/ZNId.h>

#include <cstring>
#include <string>

namespace {

// Joins without a sigil: "Foo" and "bar" give "Foo::bar". The sigil travels separately and picks
// the kind of variable.
std::string fullName(const char *package, const char *name) {
    return std::string(package) + "::" + name;
}

// Accepts a letter or underscore followed by word characters. Symbol table entries for nested
// packages, such as "Inner::", fail on the colons, and punctuation variables fail on the first
// character.
bool isIdentifier(const char *name) {
    if (!*name || !(isALPHA(*name) || *name == '_'))
        return false;
    for (const char *c = name; *c; c++)
        if (!(isALNUM(*c)))
            return false;
    return true;
}

// The 0 flag makes this a pure look-up: a package that does not exist gives nullptr and is not
// brought into being by the question.
HV *stashOf(pTHX_ const char *package) { return package ? gv_stashpv(package, 0) : nullptr; }

} // namespace

int KelPerlPackage_Exists(const char *package) {
    dTHX;
    return stashOf(aTHX_ package) != nullptr;
}

// The caller owns the returned reference and must release it. The symbol table keeps its own count
// on the stash, which is why the reference is made with the incrementing form.
void *KelPerlPackage_NewStashRef(const char *package) {
    dTHX;
    return newRV_inc(reinterpret_cast<SV *>(gv_stashpv(package, GV_ADD)));
}

// Returns the stash's own name buffer, not a copy. A reference to a hash that is no symbol table
// also ends as NULL, because such a hash has no name.
const char *KelPerlPackage_NameOfStashRef(void *ref) {
    dTHX;
    SV *sv = static_cast<SV *>(ref);
    if (!sv || !SvROK(sv) || SvTYPE(SvRV(sv)) != SVt_PVHV)
        return nullptr;
    return HvNAME(reinterpret_cast<HV *>(SvRV(sv)));
}

// Only an existing variable is read, since the get_* calls pass 0. For '@' and '%' the container
// is converted through a temporary reference, and raw has no effect on them.
id KelPerlPackage_Get(const char *package, char sigil, const char *name, int raw, ZNDStr *err,
                      int *failed) {
    dTHX;
    *failed = 0;
    std::string full = fullName(package, name);
    SV *ref = nullptr;
    if (sigil == '@') {
        AV *av = get_av(full.c_str(), 0);
        if (!av)
            return nil;
        ref = newRV_inc(reinterpret_cast<SV *>(av));
    } else if (sigil == '%') {
        HV *hv = get_hv(full.c_str(), 0);
        if (!hv)
            return nil;
        ref = newRV_inc(reinterpret_cast<SV *>(hv));
    } else {
        SV *sv = get_sv(full.c_str(), 0);
        if (!sv)
            return nil;
        if (raw)
            return KelPerlObjC_ValueWithSV(sv);
        // ZNID_FAILED is a marker, not an object. It is turned into nil plus *failed here, so a
        // caller can tell a failed conversion from a value that is really nil.
        id object = KelPerl_IdFromSVConverted(sv, err);
        *failed = object == ZNID_FAILED;
        return *failed ? nil : object;
    }
    id object = KelPerl_IdFromSVConverted(ref, err);
    SvREFCNT_dec(ref);
    *failed = object == ZNID_FAILED;
    return *failed ? nil : object;
}

// Returns 0 on success and nonzero on failure. Raw applies to '$' only; arrays and hashes take the
// converting path below.
int KelPerlPackage_Set(const char *package, char sigil, const char *name, id value, int raw,
                       ZNDStr *err) {
    dTHX;
    std::string full = fullName(package, name);
    if (sigil == '$' && raw) {
        SV *target = get_sv(full.c_str(), GV_ADD);
        if (KelPerlObjC_Kind(value) == KelPerlKind_PerlSV && !KelPerlObjC_IsForeignValue(value)) {
            sv_setsv(target, static_cast<SV *>(KelPerlObjC_ValueSV(value)));
            return 0;
        }
        return KelPerl_SetSVFromId(target, value, err) ? 0 : 1;
    }
    // Conversion comes before the variable is looked up, so a value that cannot be converted
    // leaves the variable alone.
    SV *converted = KelPerl_NewConvertedSV(value, err);
    if (!converted)
        return 1;
    void *variable = KelPerlEmbed_Variable(full.c_str(), sigil);
    int failed = KelPerlEmbed_Assign(variable, sigil, converted);
    SvREFCNT_dec(converted);
    if (failed)
        ZNDStr_Appendf(err, "%c%s: the value is not %s", sigil, full.c_str(),
                       sigil == '@' ? "an array" : "a dictionary");
    return failed;
}

// Walks the stash with the hash's single built-in iterator, so add must not iterate the same
// stash. The text handed to add is a temporary that dies after the call, so add has to copy it.
void KelPerlPackage_Vars(const char *package, void (*add)(void *, const char *), void *context) {
    dTHX;
    HV *stash = stashOf(aTHX_ package);
    if (!stash)
        return;
    hv_iterinit(stash);
    while (HE *entry = hv_iternext(stash)) {
        const char *name = HePV(entry, PL_na);
        SV *value = HeVAL(entry);
        if (!isIdentifier(name) || !isGV(value))
            continue;
        GV *gv = reinterpret_cast<GV *>(value);
        if (GvSV(gv) && SvOK(GvSV(gv)))
            add(context, ("$" + std::string(name)).c_str());
        // The top index of an empty array is -1, so only filled arrays pass. Magical ones pass
        // regardless, because a tied array's elements are not in the array itself.
        if (AV *av = GvAV(gv); av && (av_top_index(av) >= 0 || SvRMAGICAL(av)))
            add(context, ("@" + std::string(name)).c_str());
        if (HV *hv = GvHV(gv); hv && (HvARRAY(hv) || SvRMAGICAL(hv)))
            add(context, ("%" + std::string(name)).c_str());
    }
}

void KelPerlPackage_Subs(const char *package, void (*add)(void *, const char *), void *context) {
    dTHX;
    HV *stash = stashOf(aTHX_ package);
    if (!stash)
        return;
    hv_iterinit(stash);
    while (HE *entry = hv_iternext(stash)) {
        const char *name = HePV(entry, PL_na);
        if (strchr(name, ':'))
            continue;
        SV *value = HeVAL(entry);
        // A sub declared in this package may still be a bare reference to code.
        CV *code = isGV(value) ? GvCV(reinterpret_cast<GV *>(value))
                   : SvROK(value) && SvTYPE(SvRV(value)) == SVt_PVCV
                       ? reinterpret_cast<CV *>(SvRV(value))
                       : nullptr;
        // A sub that was only declared, as in "sub foo;", has neither a Perl body nor a C function
        // and is not reported.
        if (code && (CvROOT(code) || CvXSUB(code)))
            add(context, name);
    }
}

int KelPerlPackage_HasMethod(const char *package, const char *method) {
    dTHX;
    HV *stash = stashOf(aTHX_ package);
    if (!stash || !method)
        return 0;
    // With AUTOLOAD allowed, a package that has one answers yes for names it never defined, so a
    // true result does not prove that a sub of that name exists.
    return gv_fetchmethod_autoload(stash, method, TRUE) != nullptr;
}
