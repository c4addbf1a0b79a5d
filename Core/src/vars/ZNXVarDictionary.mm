// The per-object variable dictionary, kept as the object's kept value in
// the object registry, which releases it when the object is freed.
#import <Foundation/Foundation.h>

#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNVars.h>

#include "vars/ZNVarsPrivate.h"

#include <objc/runtime.h>

namespace znvars {

id nilObject() { return ZNNilObject ? ZNNilObject : [ZNNil sharedNil]; }

NSMutableDictionary *ownDictionary(id object) {
    id kept = ZNId_KeptValue(object);
    if (!kept || kept == ZNID_FAILED)
        return nil;
    // Another kept value may be any word: test its class without messaging it.
    bool mutableDictionary = false;
    if (!ZNId_Check(kept))
        for (Class c = object_getClass(kept); c && !mutableDictionary; c = class_getSuperclass(c))
            mutableDictionary = c == [NSMutableDictionary class];
    ZNAssert(mutableDictionary);
    return mutableDictionary ? (NSMutableDictionary *)kept : nil;
}

NSMutableDictionary *dictionary(id object) {
    id kept = ZNId_KeptValue(object);
    if (kept && kept != ZNID_FAILED)
        return ownDictionary(object); // never replaces another kept value
    // Neither the object nor its dictionary is entered as an allocation.
    unsigned char registerAll = ZNOpt_RegisterAllIds;
    ZNOpt_RegisterAllIds = 0;
    NSMutableDictionary *created = nil;
    if (ZNId_RegisterRaw(object, nullptr) != ZNID_FAILED) {
        created = [[NSMutableDictionary alloc] initWithCapacity:10];
        if (ZNId_Keep(object, created) == ZNID_FAILED) {
            [created release];
            created = nil;
        } else {
            [created release]; // the registry holds it now
        }
    }
    ZNOpt_RegisterAllIds = registerAll;
    return created;
}

} // namespace znvars

extern "C" id ZNId_VarDictionary(id object) { return znvars::dictionary(object); }
