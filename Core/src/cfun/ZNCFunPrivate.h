// Shared inside the C-function registry's sources.
#ifndef KELCORE_ZNCFUNPRIVATE_H
#define KELCORE_ZNCFUNPRIVATE_H

#include <KelCore/ZNDefs.h>

#include <KelCore/ZNCFun.h>

#include <string>
#include <vector>

// The entry of a name in the table, or null; reads no file.
ZNCFunEntry *ZNCFun_Find(const char *name);
// Every entry of the table, in table order.
std::vector<ZNCFunEntry *> ZNCFun_Entries(void);
// The type letter of a constant's type (after element name and qualifiers).
const char *ZNCFun_ValueType(const char *typeText);
// The value text of a constant's buffer, readable back by the .cfun reader;
// false when its type has no such form.
bool ZNCFun_ValueText(const ZNCFunEntry *entry, std::string *text);
// Appends to err when there is one.
void ZNCFun_Error(ZNDStr *err, const char *format, ...) __attribute__((format(printf, 2, 3)));

ZN_BEGIN_DECLS

/* A start-up step, built with the compiled option defaults. */
void ZNInit_CFunctions(int *argcAddress, char ***argvAddress);

ZN_END_DECLS

#endif
