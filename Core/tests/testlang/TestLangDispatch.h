/*
 * Script methods of the test language: bodies are C++ callables, the
 * language table's 32 trampoline entries all lead to the dispatch, which
 * finds the record by depth, pushes the method context and runs the body
 * through ZNMethod_CallScript.
 */
#pragma once

#include <functional>
#include <string>

#include "TestLang.h"

#include <KelCore/ZNSend.h>

/*
 * A method body.  args[0..count) are the values of self, _cmd and the
 * arguments (lent for the call).  Returns 0 with *result set to a new value
 * (or left null: no value), or 1 with a message in *error.
 */
using TLBody = std::function<int(TLValue **args, int count, TLValue **result, std::string *error)>;

/* Fills the method slots of TestLang_Table(): 32 trampoline entries, retain and release. Once. */
void TestLang_InitMethodSupport(void);

/*
 * A new script body handle for ZNMethod_SetHandle.  The language's retain
 * and release count its uses; the last release frees it.
 */
void *TestLang_NewBody(TLBody body);
/* Bodies made and not yet freed. */
long TestLang_LiveBodies(void);

/*
 * The dispatch every trampoline entry calls: the return buffer, or it
 * raises ZNKelSysException (no method, no record, no body, the body
 * failed) or ZNTypeConversionException with the thread's error text as
 * reason, after the method context has been restored.
 */
void *TestLang_DispatchMethod(id receiver, Class definingClass, SEL selector, void *frame);
