// Foundation work of the operators on object references (KelPerlOperatorsObjC.mm).
#ifndef KELPERL_KELPERLOPERATORSOBJC_H
#define KELPERL_KELPERLOPERATORSOBJC_H

#include <objc/runtime.h>

// [first isEqual:second]: 1 or 0; -1 with the exception raised in *raised.
int KelPerlObjC_IsEqual(id first, id second, id *raised);

#endif
