// References to Perl values held by objects (KelPerlSV.cpp).
#ifndef KELPERL_KELPERLSVREFS_H
#define KELPERL_KELPERLSVREFS_H

// One more reference to the value (a new undefined value for NULL), in the
// running interpreter, stored in *interp; NULL when the bridge does not
// serve the running interpreter.
void *KelPerlSV_Hold(void *sv, void **interp);
// Drops it in its interpreter; nothing once that interpreter is gone.
void KelPerlSV_Drop(void *sv, void *interp);
// The Perl interpreter current on this thread, or NULL.
void *KelPerlSV_RunningInterp(void);

#endif
