// The bridge's Perl side: Perl's headers and the units that use them.
// Only plain C++ files include this (Perl's macros clash with GNUstep's).
#ifndef KELPERL_KELPERLPERL_H
#define KELPERL_KELPERLPERL_H

#ifdef __OBJC__
#error "Perl's headers are for the bridge's C++ files only"
#endif

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <KelPerl/KelPerl.h>

// ---- Per-interpreter state (KelPerlState.cpp) ----

// Perl's current interpreter, or null: also null until Perl runs in the
// process (before PERL_SYS_INIT3 its thread key names nothing of Perl's).
PerlInterpreter *KelPerl_Current(void);
// Perl runs: a perl booted the bridge, or the bridge started Perl.
void KelPerl_MarkStarted(void);

// Everything the bridge keeps for one interpreter: its object table, cached
// stashes and globs, and the Perl values it holds live.
struct KelPerlState {
    PerlInterpreter *interp; // null once that interpreter ended
    KelPerlState *next;      // every record of the process
    ZNHashTable objects;     // object address -> its shared integer (SV *)
    ZNHashTable sides;       // object address -> KelPerlSideRecord *
    long unowned;            // side records marked unowned
    HV *objectStash, *magicStash, *configStash;
    HV *iterating; // the hash storage of the last FIRSTKEY or NEXTKEY
    SV *copySub, *stringSub, *flatArraySub, *flatHashSub;
    GV *fastSendGV, *classSendGV;
    SV *pendingName;              // the method name the hook chose (the op's)
    const char *pendingQualifier; // a class name, "SUPER" or "EX", or null
    Class pendingClass;           // the class of a class-name call, or Nil
};

// Per object, made on first use: the key enumerator of a hash walk, the
// hash and array tied to the object (one each, so that an iteration over
// the object keeps its place), and whether the object's integer holds no
// retain (a receiver of its own -retain, -release or -dealloc).
struct KelPerlSideRecord {
    id enumerator; // retained
    HV *hash;      // its tie holds a weak reference to the object's integer
    AV *array;
    bool unowned;
};

// The running interpreter's record, or null (not booted there, a thread's copy).
KelPerlState *KelPerl_State(pTHX);
// The record, made when missing (boot).
KelPerlState *KelPerl_BootState(pTHX);
// The record, else croaks "<name>: KelPerl is not loaded in this interpreter ...".
KelPerlState *KelPerl_NeedState(pTHX_ const char *name);
// Calls `function` for each live record (a recursive lock held).
void KelPerl_ForEachState(void (*function)(KelPerlState *, void *), void *context);
bool KelPerl_InterpIsLive(PerlInterpreter *interp);
// Cached stashes of the bridge's packages (created when missing).
HV *KelPerl_ObjectStash(pTHX);
HV *KelPerl_MagicStash(pTHX);
HV *KelPerl_ConfigStash(pTHX);
// Registers an XSUB with the bridge's file name.
CV *KelPerl_NewXS(pTHX_ const char *name, XSUBADDR_t function);

// ---- Configuration (KelPerlConfig.cpp) and errors (KelPerlErrors.cpp) ----
void KelPerl_InitConfig(pTHX);
// Croaks with `prefix` and the message (the message is copied first).
[[noreturn]] void KelPerl_CroakDStr(pTHX_ const char *prefix, ZNDStr *err);
// That croak's text as a new mortal value, freeing `err`.
SV *KelPerl_DStrMessage(pTHX_ const char *prefix, ZNDStr *err);
// The exception's message (KelPerl_ErrorFromException's text) as a new mortal value.
SV *KelPerl_ExceptionMessage(pTHX_ const char *prefix, id exception);
// Croaks the guarded send's exception (KelPerl_ErrorFromException), freeing `err` first.
[[noreturn]] void KelPerl_CroakException(pTHX_ const char *prefix, id exception, ZNDStr *err);

#endif
