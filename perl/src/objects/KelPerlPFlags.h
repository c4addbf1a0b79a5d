// The flag word of Perl objects and class records, and package-variable
// names, shared by ZNPerlObject and ZNPerlClass (KelPerlPFlags.mm).
#ifndef KELPERL_KELPERLPFLAGS_H
#define KELPERL_KELPERLPFLAGS_H

#include <objc/runtime.h>

enum : unsigned int {
    KelPerlPF_Magic = 0x1,
    KelPerlPF_TraceSet = 0x2,
    KelPerlPF_TraceGet = 0x4,
    KelPerlPF_TraceInvoke = 0x8,
    KelPerlPF_RawSet = 0x10,
    KelPerlPF_RawGet = 0x20,
    KelPerlPF_Verbose = 0x40,
    KelPerlPF_NoObj2plForward = 0x80,
    KelPerlPF_NoPl2objForward = 0x100,
};

// 1 or 0 for a value's truth ("yes", "y", a non-zero integer; numbers by
// boolValue; other objects true); 2 for nil.
int KelPerlPF_Truth(id value);
// Applies the properties dictionary's keys to the flag word (absent keys keep their bits).
unsigned int KelPerlPF_Apply(unsigned int flags, id properties);
// A package-variable name: its sigil ('$' when none) and the plain name;
// raises "KelPerl Error" for an empty name or one with a package.
char KelPerlPF_SplitCVarName(const char *name, const char **plain);

#endif
