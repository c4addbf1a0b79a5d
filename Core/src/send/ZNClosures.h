// Per-method libffi closures: the implementations of script methods.
#pragma once

#include <KelCore/Bridge/ZNSend.h>

ZN_BEGIN_DECLS

/*
 * The closure implementation of `record` for language `lang` at class
 * depth `depth`: made on first request, the same one afterwards (records
 * with the same signature at the same address share it).  Null, with a
 * warning, when the language has no trampoline entry for that depth or the
 * record's signature cannot be called through libffi.  Closures live until
 * the process ends: the runtime's caches may still hold them.
 */
ZN_EXPORT IMP ZNClosure_ForRecord(ZNMethodRecord *record, ZNLang *lang, int depth);

/*
 * Whether a closure can implement a method with `signature`: 0, or 1 with
 * the reason appended to `err`.
 */
int ZNClosure_CheckSignature(const char *signature, ZNDStr *err);

/*
 * The language of the closure the calling thread entered last: the one
 * whose trampoline entry runs now, as the entry runs before any other call.
 * Null before the thread entered any.
 */
ZNLang *ZNClosure_EnteredLang(void);

/*
 * The record of the closure an incoming call came through (the `entered`
 * word ZNMethod_DispatchEntered is given) when `imp` is that closure's
 * code: 1 with *record (null once the record was freed), else 0 and the
 * caller asks ZNClosure_Info.  Read under the registry's lock, as a record
 * is freed under it.
 */
int ZNClosure_EnteredRecord(const void *entered, IMP imp, ZNMethodRecord **record);

/* Clears the record from the closures made for it, before it is freed. */
void ZNClosure_ForgetRecord(ZNMethodRecord *record);

ZN_END_DECLS
