// Foundation work the Perl side needs, as plain C calls (KelPerlObjC.mm):
// the Perl side cannot import Foundation.  Every call that sends a message
// that may raise catches it and hands the exception back.
#ifndef KELPERL_KELPERLOBJC_H
#define KELPERL_KELPERLOBJC_H

#include <KelCore/ZNDefs.h>
#include <KelCore/Bridge/ZNSend.h>
#include <stddef.h>

// Pools: one around each bridge entry that may autorelease.
void *KelPerlObjC_PushPool(void);
// A pool around work that lets objects go, unless what is autoreleased now
// stays for the script (a pool it made, a Perl method Objective-C called):
// null then, which KelPerlObjC_PopPool takes.
void *KelPerlObjC_PushPoolUnlessKept(void);
// Releases the pool; the exception an object's -dealloc raised, or nil.
id KelPerlObjC_PopPool(void *pool);

// Ends a send's pool; the send's exception (kept across it) stays valid.
void KelPerl_SendPoolEnd(ZNSendPool *pool, int failed, id *exception);

// A pool for a thread that has none, kept for the thread's life (the base
// pool), or nil when the thread has one.
id KelPerlObjC_EnsureBasePool(void);
// Empties the pool when it is the thread's current pool (a -release that
// raises is a warning).
void KelPerlObjC_DrainPoolIfInnermost(id pool);

// Retain and release (release may run -dealloc: its exception is returned).
void KelPerlObjC_Retain(id object);
// The retain of an object that may answer it with a script's method: nil,
// or what was raised.
id KelPerlObjC_RetainGuarded(id object);
id KelPerlObjC_Release(id object);
void KelPerlObjC_Autorelease(id object);
// Instances of NSAutoreleasePool and Protocol, of classes without -retain
// and -release, and classes are never retained.
bool KelPerlObjC_IsRetainedKind(id object);
// Whether releasing the object now runs no code of a script and frees no
// other object: its -release, -retainCount and -dealloc are compiled, and
// others keep it too or it is a string or a number.
int KelPerlObjC_ReleasesQuietly(id object);
bool KelPerlObjC_IsInstance(id object);
bool KelPerlObjC_IsMetaClass(id object);
bool KelPerlObjC_IsKindOf(id object, Class cls);

// Values made for Perl data.
id KelPerlObjC_String(const char *text, size_t length, bool utf8);
id KelPerlObjC_LongLong(long long value);
id KelPerlObjC_UnsignedLongLong(unsigned long long value);
id KelPerlObjC_Double(double value);
id KelPerlObjC_Bool(bool value);
id KelPerlObjC_NilObject(void);
id KelPerlObjC_NewArray(size_t capacity);
// Adds to the container: nil, or what was raised (the element's -retain
// may be a script's).
id KelPerlObjC_ArrayAdd(id array, id element);
id KelPerlObjC_NewDictionary(void);
id KelPerlObjC_DictionarySet(id dictionary, id key, id value);

// What an object is, for its Perl form.
enum KelPerlKind {
    KelPerlKind_Nil,
    KelPerlKind_PerlSV,
    KelPerlKind_String,
    KelPerlKind_Array,
    KelPerlKind_Dictionary,
    KelPerlKind_Number,
    KelPerlKind_Other
};
KelPerlKind KelPerlObjC_Kind(id object);
// Whether the object answers _perlObject (its Perl counterpart converts in its place).
bool KelPerlObjC_HasCounterpart(id object);
// [object _perlObject], or nil; an exception raised gives nil and is stored in *raised.
id KelPerlObjC_Counterpart(id object, id *raised);
// A string's UTF-8 text (autoreleased storage) and length.
const char *KelPerlObjC_UTF8(id string, size_t *length);
// A number by its objCType: 'b' boolean, 'd' floating, 'u' unsigned, 'i' signed.
char KelPerlObjC_NumberKind(id number, long long *ival, unsigned long long *uval, double *dval);
size_t KelPerlObjC_Count(id collection);
id KelPerlObjC_ArrayAt(id array, size_t index);
// The dictionary's keys as an autoreleased array.
id KelPerlObjC_DictionaryKeys(id dictionary);
id KelPerlObjC_DictionaryAt(id dictionary, id key);
// ZNId_ToString's text of the object (autoreleased storage).
const char *KelPerlObjC_IdText(id object);
// [[object description] UTF8String].
const char *KelPerlObjC_DescriptionUTF8(id object, size_t *length);

// Exceptions.
bool KelPerlObjC_IsException(id object);
bool KelPerlObjC_IsPerlException(id exception);
const char *KelPerlObjC_ExceptionName(id exception);
const char *KelPerlObjC_ExceptionReason(id exception);
// "name: reason" of what was raised; a Perl die's text as it is.
void KelPerlObjC_AppendRaised(ZNDStr *err, id raised);
id KelPerlObjC_NewPerlException(const char *text, size_t length, bool utf8);
// A new exception of that name (autoreleased).
id KelPerlObjC_NewException(const char *name, const char *text, size_t length, bool utf8);

// The value class: a Perl value wrapped as an object.
id KelPerlObjC_ValueWithSV(void *sv);
void *KelPerlObjC_ValueSV(id value);
// A value object holding a Perl value of another interpreter than the
// running one: that value cannot be shared here.
bool KelPerlObjC_IsForeignValue(id value);

// Runs `function(context)`; the raised object or nil.
id KelPerlObjC_Guard(void (*function)(void *), void *context);

// A copy of `length` bytes and a NUL in the core's runtime zone.
char *KelPerlObjC_ZoneCopy(const char *text, size_t length);
// Start-up of the Objective-C side: the value class, the interpreter class.
void KelPerlObjC_InitClasses(void);
// The interpreter object of a running Perl interpreter, made (and made the
// default when there is none) on first use.
id KelPerlObjC_AttachInterp(void *perlInterpreter);
// The object whose new interpreter is booting, now standing for it; or nil.
id KelPerlObjC_PendingInterp(void *perlInterpreter);
// The interpreter ended: its object leaves the list (and the default) and is let go.
void KelPerlObjC_InterpEnded(void *perlInterpreter);
#endif
