// Sends from Perl: the send functions (KelPerlSend.cpp) and the method
// hooks (KelPerlMethodHooks.cpp), wrapped once per process, with entries
// per interpreter.
#ifndef KELPERL_KELPERLSEND_H
#define KELPERL_KELPERLSEND_H

#include "interp/KelPerlPerl.h"

void KelPerl_InstallMethodHooks(pTHX);
void KelPerl_RegisterSendXSubs(pTHX);

#endif
