// References to Perl values held by objects (KelPerlSV.cpp).
#ifndef KELPERL_KELPERLSVREFS_H
#define KELPERL_KELPERLSVREFS_H

// One more reference to the value (a new undefined value for NULL).
void *KelPerlSV_Hold(void *sv);
// Drops it, in the interpreter the bridge serves; nothing once that is gone.
void KelPerlSV_Drop(void *sv);
// The Perl interpreter current on this thread, or NULL.
void *KelPerlSV_RunningInterp(void);

#endif
