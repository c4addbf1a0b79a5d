// The bridge's options (KelPerlOptions.mm).
#ifndef KELPERL_KELPERLOPTIONS_H
#define KELPERL_KELPERLOPTIONS_H

extern "C" {
extern unsigned char KelPerlOpt_DirectInvoke;
extern unsigned char KelPerlOpt_CoerceArgs;
extern unsigned char KelPerlOpt_AutoConvert;
extern int KelPerlOpt_Id2Pl;
extern int KelPerlOpt_Pl2Id;
extern unsigned char KelPerlOpt_SelectorMap;
extern unsigned char KelPerlOpt_PerlifyFoundation;
extern unsigned char KelPerlOpt_PerlifyHash;
extern unsigned char KelPerlOpt_PerlifyXVar;
extern unsigned char KelPerlOpt_PerlifyMethod;
extern unsigned char KelPerlOpt_NilReturnNil;
extern unsigned char KelPerlOpt_FlattenPtr;
}

// Reads the user defaults once and publishes the options as C globals.
void KelPerl_ReadOptions(void);

#endif
