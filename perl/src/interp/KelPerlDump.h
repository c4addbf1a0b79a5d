// The value dump: Perl's own dump of a value's structure as text
// (KelPerlDump.cpp), as plain C calls for the value class.
#ifndef KELPERL_KELPERLDUMP_H
#define KELPERL_KELPERLDUMP_H

#include <KelCore/ZNDStr.h>

#ifdef __cplusplus
extern "C" {
#endif
struct sv;
// Appends the dump of `value` ("SV = 0\n" for none) to `out`.
void KelPerl_DumpValue(struct sv *value, ZNDStr *out);
// The dump in a process-wide string, valid until the next call (for debuggers).
const char *KelPerl_DumpSV(struct sv *value);
// The dump as a new Perl string value.
void *KelPerlSV_Dump(void *value);
#ifdef __cplusplus
}
#endif

// The function Dump, at boot (the C++ files only).
#ifndef __OBJC__
#include "interp/KelPerlPerl.h"
void KelPerl_InitDump(pTHX);
#endif

#endif
