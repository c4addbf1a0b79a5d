// References to Perl values held by objects (KelPerlSV.cpp).
#ifndef KELPERL_KELPERLSVREFS_H
#define KELPERL_KELPERLSVREFS_H

// One more reference to the value (a new undefined value for NULL), in the
// running interpreter, stored in *interp; NULL when the bridge does not
// serve the running interpreter.
void *KelPerlSV_Hold(void *sv, void **interp);
// Drops it in its interpreter, on the interpreter's thread (another
// thread hands it over); nothing once that interpreter is gone.
void KelPerlSV_Drop(void *sv, void *interp);
// Whether the interpreter still runs with the bridge loaded.
int KelPerlSV_InterpIsLive(void *interp);
// Whether the calling thread runs the interpreter (KelPerl_RunsHere).
int KelPerlSV_RunsHere(void *interp);
// Hands a counterpart (the caller's reference) whose object another thread
// freed to the interpreter's thread; 0 when the interpreter ended.
int KelPerlSV_PostCounterpartGone(void *interp, void *counterpart);
// The Perl interpreter current on this thread, or NULL.
void *KelPerlSV_RunningInterp(void);
// The interpreter new values belong to: the running one, else the default
// interpreter's; raises ZNInterpErrorException when neither runs
// (ZNPerlSV.mm).
void *KelPerlSV_ValueInterp(void);

// What the value class reads of its value (in the current interpreter).
// The string form (UTF-8, valid while the value is unchanged), or NULL for
// undef or a value without one.
const char *KelPerlSV_String(void *sv, size_t *length);
long long KelPerlSV_Integer(void *sv);
double KelPerlSV_Number(void *sv);
// Perl-syntax text of the value as a new string value, or NULL.
void *KelPerlSV_Representation(void *sv);
// "<class:0xADDR \"text\"(0xSV: t=TYPE, rc=COUNT[ MORTAL])>" as a new string value.
void *KelPerlSV_Description(const char *className, const void *object, void *sv);
int KelPerlSV_RefCount(void *sv);
int KelPerlSV_Type(void *sv);
int KelPerlSV_IsMortal(void *sv);
int KelPerlSV_IsReadOnly(void *sv);
void KelPerlSV_SetReadOnly(void *sv, int on);
void KelPerlSV_Copy(void *sv, void *from); // NULL copies undef
void KelPerlSV_SetString(void *sv, const char *text);
void KelPerlSV_SetInteger(void *sv, long long value);
void KelPerlSV_SetNumber(void *sv, double value);
void KelPerlSV_Inc(void *sv);
void KelPerlSV_Dec(void *sv);

#endif
