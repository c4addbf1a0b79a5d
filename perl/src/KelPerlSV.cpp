// References that objects hold on Perl values.
#include "KelPerlPerl.h"
#include "KelPerlSVRefs.h"

void *KelPerlSV_Hold(void *sv) {
    PerlInterpreter *owner = KelPerl_OwnerInterp();
    if (!owner)
        return nullptr;
    dTHXa(owner);
    return sv ? SvREFCNT_inc_simple_NN(static_cast<SV *>(sv)) : newSV(0);
}

void KelPerlSV_Drop(void *sv) {
    PerlInterpreter *owner = KelPerl_OwnerInterp();
    if (!sv || !owner)
        return;
    dTHXa(owner);
    SvREFCNT_dec(static_cast<SV *>(sv));
}

void *KelPerlSV_RunningInterp(void) { return PERL_GET_CONTEXT; }
