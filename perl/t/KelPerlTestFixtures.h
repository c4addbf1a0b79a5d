// Functions of the test fixtures (KelPerlTestFixtures.m).
#ifndef KELPERL_TEST_FIXTURES_H
#define KELPERL_TEST_FIXTURES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
uintptr_t KelPerlFixture_NewProbe(int raiseInDealloc);
long KelPerlFixture_RetainCount(uintptr_t object);
void KelPerlFixture_Release(uintptr_t object);
long KelPerlFixture_Deallocs(void);
uintptr_t KelPerlFixture_NewPool(void);
void KelPerlFixture_DrainPool(uintptr_t pool);
uintptr_t KelPerlFixture_Protocol(void);
uintptr_t KelPerlFixture_NewRaisingArray(void);
uintptr_t KelPerlFixture_Value(const char *kind);
const char *KelPerlFixture_Describe(uintptr_t object);
const char *KelPerlFixture_BundlePath(const char *className);
long KelPerlFixture_InterpCount(void);
uintptr_t KelPerlFixture_DefaultInterp(void);
uintptr_t KelPerlFixture_NewCounterpartProbe(uintptr_t counterpart, int raise);
int KelPerlFixture_ValidValueType(const char *className, const char *type);
uintptr_t KelPerlFixture_ValueWithSV(void *sv);        // retained
uintptr_t KelPerlFixture_ClassNamed(const char *name); // objc_getClass, which autoloads
// Sends `selector` to `object` on a new thread; "name: reason" of what it raised, or "".
const char *KelPerlFixture_SendOnThread(uintptr_t object, const char *selector);
// Starts an NSThread that sends performSelectorOnMainThread:withObject:waitUntilDone:YES
// with `selector` and an NSString of `text` to `object`.
void KelPerlFixture_HandOver(uintptr_t object, const char *selector, const char *text);
// Null until that thread ended, then "name: reason" of what it caught, or "".
const char *KelPerlFixture_HandOverResult(void);
// Sends `selector` with an autoreleased string it uses afterwards; the string's length then.
long KelPerlFixture_CallWithTemporary(uintptr_t object, const char *selector);
// Autoreleases the object into the current pool.
void KelPerlFixture_Autorelease(uintptr_t object);
#ifdef __cplusplus
}
#endif

#endif
