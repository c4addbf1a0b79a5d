// What the rest of the core needs of the table files: the start-up steps
// of the selector and constructor maps.
#pragma once

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* Built after the options have been read. */
void ZNInit_SelectorMap(void);
void ZNInit_ConstructorMap(void);

ZN_END_DECLS
