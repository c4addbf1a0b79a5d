// References that objects hold on Perl values, each in the interpreter the
// value belongs to.
#include "KelPerlPerl.h"
#include "KelPerlSVRefs.h"

void *KelPerlSV_Hold(void *sv, void **interp) {
    *interp = nullptr;
    if (!PERL_GET_CONTEXT)
        return nullptr;
    dTHX;
    if (!KelPerl_State(aTHX))
        return nullptr;
    *interp = aTHX;
    return sv ? SvREFCNT_inc_simple_NN(static_cast<SV *>(sv)) : newSV(0);
}

void KelPerlSV_Drop(void *sv, void *interp) {
    if (!sv || !KelPerl_InterpIsLive(static_cast<PerlInterpreter *>(interp)))
        return;
    dTHXa(static_cast<PerlInterpreter *>(interp));
    SvREFCNT_dec(static_cast<SV *>(sv));
}

void *KelPerlSV_RunningInterp(void) { return PERL_GET_CONTEXT; }
