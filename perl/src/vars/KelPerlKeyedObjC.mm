// Foundation work of keyed access from Perl, each send inside the
// exception helper.
#include "vars/KelPerlKeyedObjC.h"
#include "interp/KelPerlObjC.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNVars.h>

@interface NSObject (KelPerlKeyedAllKeys)
- (id)_allKeys;
@end

KelPerlContainer KelPerlKeyed_Container(id object, bool *isMutable) {
    *isMutable = false;
    if (!KelPerlObjC_IsInstance(object))
        return KelPerlContainer_None;
    // Asked of the runtime, so that an object not rooted in NSObject answers
    // too; a proxy for an object of another process says what it is.
    if (ZNId_ClaimsKindOf(object, [NSArray class])) {
        *isMutable = ZNId_ClaimsKindOf(object, [NSMutableArray class]);
        return KelPerlContainer_Array;
    }
    if (ZNId_ClaimsKindOf(object, [NSDictionary class])) {
        *isMutable = ZNId_ClaimsKindOf(object, [NSMutableDictionary class]);
        return KelPerlContainer_Dictionary;
    }
    return KelPerlContainer_None;
}

id KelPerlKeyed_String(const char *text) {
    return [NSString stringWithUTF8String:text ? text : ""];
}

bool KelPerlKeyed_Responds(id receiver, const char *selector, id *raised) {
    SEL sel = ZNSel_Known(selector);
    BOOL answer = NO;
    if (sel)
        *raised = ZNGuard([&] { answer = [receiver respondsToSelector:sel]; });
    return answer;
}

id KelPerlKeyed_Perform(id receiver, const char *selector, id argument, id *raised) {
    id result = nil;
    *raised = ZNGuard([&] {
        result = [receiver performSelector:sel_registerName(selector) withObject:argument];
    });
    return result;
}

long KelPerlKeyed_Count(id collection, id *raised) {
    long count = 0;
    *raised = ZNGuard([&] { count = (long)[collection count]; });
    return count;
}

id KelPerlKeyed_ArrayAt(id array, long index, id *raised) {
    id result = nil;
    *raised = ZNGuard([&] { result = [array objectAtIndex:(NSUInteger)index]; });
    return result;
}

void KelPerlKeyed_ArrayPut(id array, long index, id value, id *raised) {
    *raised = ZNGuard([&] {
        if ((NSUInteger)index == [array count])
            [array addObject:value];
        else
            [array replaceObjectAtIndex:(NSUInteger)index withObject:value];
    });
}

void KelPerlKeyed_ArrayRemove(id array, long index, id *raised) {
    *raised = ZNGuard([&] { [array removeObjectAtIndex:(NSUInteger)index]; });
}

id KelPerlKeyed_DictionaryAt(id dictionary, id key, id *raised) {
    id result = nil;
    *raised = ZNGuard([&] { result = [dictionary objectForKey:key]; });
    return result;
}

void KelPerlKeyed_DictionaryPut(id dictionary, id key, id value, id *raised) {
    *raised = ZNGuard([&] { [dictionary setObject:value forKey:key]; });
}

void KelPerlKeyed_DictionaryRemove(id dictionary, id key, id *raised) {
    *raised = ZNGuard([&] { [dictionary removeObjectForKey:key]; });
}

id KelPerlKeyed_ValueForKey(id receiver, id key, id *raised) {
    id result = nil;
    *raised = ZNGuard([&] { result = [receiver valueForKey:key]; });
    return result;
}

void KelPerlKeyed_SetValueForKey(id receiver, id key, id value, id *raised) {
    *raised = ZNGuard([&] { [receiver setValue:value forKey:key]; });
}

id KelPerlKeyed_AllKeys(id receiver, id *raised) {
    id result = nil;
    *raised = ZNGuard([&] {
        result = [receiver _allKeys];
        if (!ZNId_IsKindOf(result, [NSArray class]))
            result = nil;
    });
    return result;
}

id KelPerlKeyed_KeyAfter(id keys, id key, bool first) {
    NSUInteger count = [keys count];
    if (first)
        return count ? [keys objectAtIndex:0] : nil;
    for (NSUInteger k = 0; k + 1 < count; k++)
        if ([[[keys objectAtIndex:k] description] isEqual:key])
            return [keys objectAtIndex:k + 1];
    return nil;
}

id KelPerlKeyed_NewEnumerator(id dictionary, id *raised) {
    id result = nil;
    *raised = ZNGuard([&] { result = [[dictionary keyEnumerator] retain]; });
    return result;
}

id KelPerlKeyed_NextObject(id enumerator, id *raised) {
    id result = nil;
    *raised = ZNGuard([&] { result = [enumerator nextObject]; });
    return result;
}

const char *KelPerlKeyed_Description(id object, id *raised) {
    const char *text = nullptr;
    *raised = ZNGuard([&] { text = [[object description] UTF8String]; });
    return text ? text : "";
}

id KelPerlKeyed_XGet(id receiver, const char *name, bool *found) {
    id value = ZNXVar_Lookup(receiver, 0, KelPerlKeyed_String(name));
    *found = value != nil;
    return value == ZNNilObject ? nil : value;
}

void KelPerlKeyed_XSet(id receiver, const char *name, id value, id *raised) {
    *raised = ZNGuard(
        [&] { ZNXVar_Set(receiver, 0, value ? value : ZNNilObject, KelPerlKeyed_String(name)); });
}
