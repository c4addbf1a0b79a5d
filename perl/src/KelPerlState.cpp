// The bridge's per-process state on the Perl side: the interpreter it
// serves and the stashes of its packages, looked up again when the running
// interpreter changes.
#include "KelPerlPerl.h"

namespace {

PerlInterpreter *sOwner;

struct CachedStash {
    const char *name;
    PerlInterpreter *interp;
    HV *stash;
};

CachedStash sObjectStash = {"KelPerl::Object", nullptr, nullptr};
CachedStash sMagicStash = {"KelPerl::Magic", nullptr, nullptr};
CachedStash sConfigStash = {"KelPerl::Config", nullptr, nullptr};

HV *lookup(pTHX_ CachedStash &cache) {
    if (cache.interp != aTHX || !cache.stash) {
        cache.stash = gv_stashpv(cache.name, GV_ADD);
        cache.interp = aTHX;
    }
    return cache.stash;
}

} // namespace

PerlInterpreter *KelPerl_OwnerInterp(void) { return sOwner; }
void KelPerl_SetOwnerInterp(PerlInterpreter *interp) { sOwner = interp; }

void KelPerl_CheckInterp(pTHX_ const char *name) {
    if (aTHX != sOwner)
        Perl_croak(aTHX_ "%s: KelPerl serves only the interpreter that loaded it, not a thread's",
                   name);
}

HV *KelPerl_ObjectStash(pTHX) { return lookup(aTHX_ sObjectStash); }
HV *KelPerl_MagicStash(pTHX) { return lookup(aTHX_ sMagicStash); }
HV *KelPerl_ConfigStash(pTHX) { return lookup(aTHX_ sConfigStash); }

CV *KelPerl_NewXS(pTHX_ const char *name, XSUBADDR_t function) {
    // A second load registers the same functions again: no redefinition.
    CV *existing = get_cv(name, 0);
    if (existing && CvISXSUB(existing) && CvXSUB(existing) == function)
        return existing;
    return newXS(name, function, "KelPerl");
}
