// A Perl package seen from Objective-C: its symbol table, its variables and
// its methods, in Perl's current interpreter (KelPerlPackage.cpp).
#ifndef KELPERL_KELPERLPACKAGE_H
#define KELPERL_KELPERLPACKAGE_H

#include <KelCore/ZNDStr.h>
#include <objc/runtime.h>

// Whether the package's symbol table exists (nothing is made).
int KelPerlPackage_Exists(const char *package);
// A new reference to the package's symbol table, made when missing.
void *KelPerlPackage_NewStashRef(const char *package);
// The package of a reference to a symbol table (valid while it lives), or NULL.
const char *KelPerlPackage_NameOfStashRef(void *ref);
// A variable of the package by its sigil ('$', '@', '%'); `raw` takes a
// scalar as it is (a value object) and stores a value object's own value.
// A missing variable reads as nil; errors go to *err with *failed set.
id KelPerlPackage_Get(const char *package, char sigil, const char *name, int raw, ZNDStr *err,
                      int *failed);
int KelPerlPackage_Set(const char *package, char sigil, const char *name, id value, int raw,
                       ZNDStr *err);
// Each variable with content, as sigil and name, in the package's order
// (entries that are not identifiers are left out); each defined sub's name.
void KelPerlPackage_Vars(const char *package, void (*add)(void *, const char *), void *context);
void KelPerlPackage_Subs(const char *package, void (*add)(void *, const char *), void *context);
// Perl's method look-up on the package (base classes and AUTOLOAD included).
int KelPerlPackage_HasMethod(const char *package, const char *method);

#endif
