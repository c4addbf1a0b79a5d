/*
 * Script methods of the test language: bodies are C++ callables, run by
 * the core's incoming dispatch (ZNMethod_Dispatch) through the language's
 * dispatch table.
 */
#pragma once

#include <functional>
#include <string>

#include "TestLang.h"

#include <KelCore/Bridge/ZNSend.h>

/*
 * A method body.  args[0..count) are the values of self, _cmd and the
 * arguments (lent for the call).  Returns 0 with *result set to a new value
 * (or left null: no value), or 1 with a message in *error.
 */
using TLBody = std::function<int(TLValue **args, int count, TLValue **result, std::string *error)>;

/* Fills the method slots of TestLang_Table(): the dispatch table, retain and release. Once. */
void TestLang_InitMethodSupport(void);

/*
 * A new script body handle for ZNMethod_SetHandle.  The language's retain
 * and release count its uses; the last release frees it.
 */
void *TestLang_NewBody(TLBody body);
/* Bodies made and not yet freed. */
long TestLang_LiveBodies(void);
