// Perl scalars tied to C data, as plain C calls for the interpreter class
// (KelPerlCDatum.cpp), in Perl's current interpreter.  The encoding is the
// pointed-to type and must be valid after a "^".
#ifndef KELPERL_KELPERLLINKS_H
#define KELPERL_KELPERLLINKS_H

#ifdef __cplusplus
extern "C" {
#endif
int KelPerlLink_Data(const char *encoding, void *address, const char *name);
int KelPerlLink_Name(const char *datumName, const char *name);
void KelPerlLink_Remove(const char *name);
#ifdef __cplusplus
}
#endif

#endif
