/*
 * Sends and class definitions of the test language, on the entries a
 * bridge calls: a plain send goes through ZNSend_CallCached (the cached
 * find, the call and the pool the core's rule gives), a super or ex send
 * through ZNSend_CallSuper (whose pool the bridge ends once it has taken
 * the result).  A class is made with ZNClass_Create and ZNClass_Register
 * and gets its script methods as one batch (ZNMethodBatch_New,
 * ZNMethod_NewRecord, ZNMethod_SetHandle, ZNMethodBatch_Install).
 */
#pragma once

#include <string>
#include <vector>

#include "TestLangDispatch.h"

/*
 * Sends `selector` to `receiver` with `args` (the values after the
 * receiver and the selector, lent).  0 with *result a new value (none for
 * void), or 1 with the message in *error: the core's, or the name and
 * reason of the exception the method raised.  With `cls`, a super send
 * from that class, an ex send with a nonzero `index` (ZNSend_FindMethod's).
 */
int TestLang_Send(id receiver, SEL selector, const std::vector<TLValue *> &args, TL::Holder *result,
                  std::string *error);
int TestLang_SendSuper(id receiver, Class cls, int index, SEL selector,
                       const std::vector<TLValue *> &args, TL::Holder *result, std::string *error);

/* One script method: its selector, its types without offsets ("i@:i") and its body. */
struct TLMethod {
    const char *selector;
    const char *types;
    TLBody body;
};

/*
 * Defines class `name` under `superclass` with `methods` as instance
 * methods, kept for `owner` (ZNMethod_RemoveOwner takes them away again).
 * The class, or Nil with the message in *error.
 */
Class TestLang_DefineClass(Class superclass, const char *name, const std::vector<TLMethod> &methods,
                           void *owner, std::string *error);
