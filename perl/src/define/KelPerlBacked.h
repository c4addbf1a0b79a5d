// Perl packages standing behind Objective-C classes: the Perl side
// (KelPerlPlSubclass.cpp) and the Foundation side (KelPerlBackedObjC.mm).
// Values are SV pointers; "new" ones carry one reference for the caller.
#ifndef KELPERL_KELPERLBACKED_H
#define KELPERL_KELPERLBACKED_H

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNDStr.h>
#include <objc/runtime.h>

#include <string>
#include <vector>

// ---- Foundation side ----

// The class record of the package, made or its variables re-read; nil
// with the reason appended.
id KelPerlBacked_Record(const char *package, ZNDStr *err);
// Binds the class to its record in the running interpreter (the first binding stays).
void KelPerlBacked_Bind(Class cls, id record);
// The record a class itself is bound to, or nil; the first bound class
// from `cls` up, or Nil.
id KelPerlBacked_RecordOfClass(Class cls);
// The record's @METHODS (methods) or @IVARS as read, or nil.
id KelPerlBacked_RecordList(id record, bool methods);
Class KelPerlBacked_BoundAncestor(Class cls);
// The strings of an array (nil: none); whether the value is an array.
std::vector<std::string> KelPerlBacked_Strings(id array);
bool KelPerlBacked_IsList(id value);
void KelPerlBacked_SetObj2plForward(id record, bool on);
bool KelPerlBacked_Pl2objForward(id record);
// A description of the record's lists for traces.
std::string KelPerlBacked_Describe(id object);
// A new category of the Objective-C table for a bound class's native
// rows, or null with the message; an accessor of an instance variable (by
// its getter's or setter's selector); the fixed rows.  False with the message.
ZNCategoryRecord *KelPerlBacked_NewRows(Class cls, ZNDStr *err);
bool KelPerlBacked_AddAccessor(ZNCategoryRecord *category, const char *selector, bool setter,
                               ZNDStr *err);
bool KelPerlBacked_AddFixedRows(ZNCategoryRecord *category, ZNDStr *err);
// The counterpart's value (a reference to its blessed hash, borrowed) of an
// instance of a bound class, on the thread that runs the record's
// interpreter; NULL elsewhere, for other objects and once the interpreter ended.
void *KelPerlBacked_CounterpartSV(id object);

// ---- Perl side (in the current interpreter) ----

// The sub serving the selector on the blessed value (underscore form, then
// camel form; AUTOLOAD does not count), or "".
std::string KelPerlBacked_SubFor(void *sv, const char *selector);
// Calls the method on the blessed value in scalar context with the objects
// as arguments; the converted result, or nil with *failed and the message.
id KelPerlBacked_Call(void *sv, const char *sub, id arguments, ZNDStr *err, int *failed);
// The hash's keys except "selfObject" as an array.
id KelPerlBacked_Keys(void *sv);
// Whether the value names a package that has symbols; its name (UTF-8).
bool KelPerlBacked_IsPackageValue(void *sv, std::string *name);
// Installs the forwarding AUTOLOAD of a scripted class's package.
void KelPerlBacked_InstallForwarder(const char *package);

// plsubclass and the bodies' helpers, in an interpreter (its pTHX).
void KelPerl_RegisterPlSubclassXSubs(struct interpreter *perl);

extern "C" ZN_EXPORT int KelPerl_PlSubclass(const char *name, Class superclass, const char *package,
                                            ZNDStr *err);
extern "C" ZN_EXPORT int KelPerl_InstallMethods(Class cls, const char *category,
                                                const char *package, id ivars, id methods,
                                                ZNDStr *err);

#endif
