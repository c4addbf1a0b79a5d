/*
 * Hooks: the places where the core reaches units that are not built yet.
 * Each hook has the least behaviour here (ZNHooks.mm); the unit that
 * provides the real behaviour fills it in and its callers then call that
 * unit directly.
 */
#ifndef KELCORE_ZNHOOKS_H
#define KELCORE_ZNHOOKS_H

#include <objc/objc.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Enters an object in the process's receptionist under a key (NSString).
 * Least behaviour: raises NSGenericException, there is no receptionist.
 */
void ZNHook_VendObject(id object, id key);

#ifdef __cplusplus
}
#endif

#endif
