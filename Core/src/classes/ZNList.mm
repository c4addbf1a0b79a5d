// The ordered collection the Protocol category answers with.

#import <Foundation/Foundation.h>

#include <KelCore/ZNProtocolCategory.h>

#include <stdlib.h>

@implementation List
- (id)init {
    self = [super init];
    return self;
}
- (void)dealloc {
    for (unsigned i = 0; i < count; i++)
        [items[i] release];
    free(items);
    [super dealloc];
}
- (id)addObject:(id)object {
    if (!object)
        return self;
    if (count == capacity) {
        unsigned grown = capacity ? capacity * 2 : 8;
        id *bigger = static_cast<id *>(realloc(items, grown * sizeof(id)));
        if (!bigger)
            return nil;
        items = bigger;
        capacity = grown;
    }
    items[count++] = [object retain];
    return self;
}
- (id)addObjectIfAbsent:(id)object {
    for (unsigned i = 0; i < count; i++)
        if (items[i] == object)
            return self;
    return [self addObject:object];
}
- (unsigned)count {
    return count;
}
- (id)objectAt:(unsigned)index {
    return index < count ? items[index] : nil;
}
@end
