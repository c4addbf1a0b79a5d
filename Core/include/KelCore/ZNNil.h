/*
 * ZNNil: the one shared object that stands for nil where nil cannot be
 * stored (arrays, dictionaries, declared class variables).
 */
#ifndef KELCORE_ZNNIL_H
#define KELCORE_ZNNIL_H

#include <KelCore/ZNDefs.h>
#import <KelCore/ZNObject.h>

@interface ZNNil : ZNObject
/* The shared instance, created on first use; [ZNNil alloc] gives it too. */
+ (id)sharedNil;
+ (id)sharedInstance;
@end

ZN_BEGIN_DECLS

/* The shared instance; null until +sharedNil first runs (KelCore_Init does). */
ZN_EXPORT extern id ZNNilObject;

ZN_END_DECLS

#endif
