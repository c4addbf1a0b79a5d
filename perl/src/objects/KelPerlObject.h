// The Perl side of ZNPerlObject (KelPerlObject.cpp): a reference to a
// blessed hash, its entries, its package's methods, and calls of them.
// Values are SV pointers; everything runs in Perl's current interpreter.
#ifndef KELPERL_KELPERLOBJECT_H
#define KELPERL_KELPERLOBJECT_H

#include <KelCore/ZNDStr.h>
#include <objc/runtime.h>

// Call flags beside the flag word.
enum : unsigned int {
    KelPerlObject_ListContext = 0x1000,
    KelPerlObject_ClassMethod = 0x2000,
};

// A new reference to a new empty hash blessed into the package (made when
// missing); NULL with a message for a bad package name.
void *KelPerlObject_NewBlessedHash(const char *package, ZNDStr *err);
// A new autoreleased ZNPerlObject of a reference to a blessed hash, not tied (ZNPerlObject.mm).
id KelPerlObject_Wrap(void *ref);
// Whether `ref` is a reference to a hash.
int KelPerlObject_IsHashRef(void *ref);
// Ties the referenced hash to the retaining tie in place (the reference
// then names the tied hash); nothing when it is tied already.
void KelPerlObject_Tie(void *ref);
int KelPerlObject_IsTied(void *ref);
// The package the referent is blessed into; `missing` when none.
const char *KelPerlObject_StashName(void *ref, const char *missing);

// Entries (through the tie for tied hashes).  A store takes a new value.
int KelPerlObject_Store(void *ref, const char *key, void *value, int retain);
void *KelPerlObject_Fetch(void *ref, const char *key); // borrowed, or NULL
int KelPerlObject_Exists(void *ref, const char *key);
void KelPerlObject_SetReadOnly(void *ref, const char *key, int on);
// The keys but "selfObject", an autoreleased array; nil for no hash.
id KelPerlObject_Keys(void *ref);
// "selfObject": the object, stored raw, not retained, read-only.
void KelPerlObject_SetSelf(void *ref, id object);
id KelPerlObject_Self(void *ref);
// The object is being freed: "selfObject" names none from now on.
void KelPerlObject_SelfGone(void *ref);

// Perl's method look-up: without AUTOLOAD for an instance method, with it
// for a class method.
int KelPerlObject_HasInstanceMethod(void *ref, const char *method);
int KelPerlObject_HasClassMethod(const char *package, const char *method);

// Calls the method on the reference (NULL or a class-method flag: on the
// package name) with the objects as arguments, under eval.  0 with *result
// (nil for no value; an array in list context), 1 with the failure in
// `err`; *exitStatus >= 0 when the method called exit.
int KelPerlObject_Invoke(void *ref, const char *package, const char *method, int count,
                         const id *args, unsigned int flags, id *result, ZNDStr *err,
                         int *exitStatus);
// Four spaces per traced method call running.
void KelPerlObject_TraceIndent(void);
// Whether an Objective-C call into a Perl object runs on this thread.
bool KelPerlObject_InCall(void);

#endif
