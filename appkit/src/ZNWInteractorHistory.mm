// For now the histories live in this process only, keyed by the file path.
#include "ZNWInteractorHistory.h"

namespace {
NSMutableDictionary *stored() {
    static NSMutableDictionary *histories = [[NSMutableDictionary alloc] init];
    return histories;
}
} // namespace

NSArray *ZNWInteractor_ReadHistory(NSString *path) {
    if (![path isKindOfClass:[NSString class]])
        return nil;
    return [[[stored() objectForKey:path] copy] autorelease];
}

void ZNWInteractor_WriteHistory(NSString *path, NSArray *entries) {
    if (![path isKindOfClass:[NSString class]] || ![entries isKindOfClass:[NSArray class]])
        return;
    NSArray *copy = [[entries copy] autorelease];
    [stored() setObject:copy forKey:path];
}
