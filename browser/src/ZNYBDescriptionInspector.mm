// "Description": what the object says of itself.  Nothing the object does
// there stops the inspector: an exception is shown instead, and a container
// that holds itself (whose description would never end) is not asked.
#import <KelBrowser/ZNYBTextInspectors.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNOptions.h>

#include <objc/runtime.h>

#include <unordered_set>

// Cells that describe themselves for this inspector (C data, symbols).
@protocol ZNYBDescribedForInspector
- (NSString *)descriptionForInspector;
@end

namespace {
// Elements looked at, at most: a cycle can hide behind any number of
// them, and a larger description would not be shown whole anyway.
const size_t kElementBudget = 2000000;

enum class Shape { Plain, HoldsItself, TooDeep, TooLarge };

// Asked of the runtime: objects under Object do not answer -isKindOfClass:.
bool isKind(id object, Class wanted) {
    for (Class c = object ? object_getClass(object) : Nil; c; c = class_getSuperclass(c))
        if (c == wanted)
            return true;
    return false;
}

// Walks the arrays, sets and dictionaries under `object` on the path from
// the top; a container met again on its own path holds itself.
Shape walk(id object, std::unordered_set<void *> &path, int depth, size_t &budget) {
    bool array = isKind(object, ZNNSArrayClass);
    bool dictionary = !array && isKind(object, ZNNSDictionaryClass);
    bool set = !array && !dictionary && isKind(object, ZNNSSetClass);
    if (!array && !dictionary && !set)
        return Shape::Plain;
    if (path.count((void *)object))
        return Shape::HoldsItself;
    if (depth > ZNOpt_MaxRecursion)
        return Shape::TooDeep;
    path.insert((void *)object);
    NSArray *elements = array ? (NSArray *)object
                        : set ? [(NSSet *)object allObjects]
                              : [(NSDictionary *)object allValues];
    Shape shape = Shape::Plain;
    NSArray *keys = dictionary ? [(NSDictionary *)object allKeys] : nil;
    NSArray *lists[] = {elements, keys};
    for (NSArray *list : lists) {
        NSUInteger count = [list count];
        for (NSUInteger i = 0; i < count && shape == Shape::Plain; i++) {
            if (budget == 0) {
                shape = Shape::TooLarge;
            } else {
                budget--;
                shape = walk([list objectAtIndex:i], path, depth + 1, budget);
            }
        }
    }
    path.erase((void *)object);
    return shape;
}

NSString *refusal(id object) {
    std::unordered_set<void *> path;
    size_t budget = kElementBudget;
    switch (walk(object, path, 0, budget)) {
    case Shape::HoldsItself: return @"Not described: the container holds itself.";
    case Shape::TooDeep:
        return [NSString stringWithFormat:@"Not described: containers nested more than %d deep.",
                                          ZNOpt_MaxRecursion];
    case Shape::TooLarge:
        return [NSString stringWithFormat:@"Not described: more than %lu elements.",
                                          (unsigned long)kElementBudget];
    case Shape::Plain: break;
    }
    return nil;
}

NSString *raisedText(id raised) {
    if (isKind(raised, [NSException class]))
        return [NSString stringWithFormat:@"%@: %@", [raised name], [raised reason]];
    return [NSString stringWithFormat:@"Raised %s", ZNId_Name(raised)];
}
} // namespace

NSString *ZNYB_DescribeSafely(id object, id info) {
    NSString *text = nil;
    id raised = ZNGuard([&] {
        if (info && [info respondsToSelector:@selector(descriptionForInspector)]) {
            text = [(id<ZNYBDescribedForInspector>)info descriptionForInspector];
        } else if (ZNId_Check(object) ||
                   !class_respondsToSelector(object_getClass(object), @selector(description))) {
            text = [NSString stringWithUTF8String:ZNId_Name(object)];
        } else if (!(text = refusal(object))) {
            text = [object description];
        }
        if (text && !isKind(text, [NSString class]))
            text = [NSString stringWithUTF8String:ZNId_Name(text)];
    });
    return raised ? raisedText(raised) : text;
}

@implementation ZNYBObjectDescriptionInspector

+ (NSString *)inspectorName {
    return @"Description";
}

- (void)revert:(id)sender {
    NSString *text = ZNYB_DescribeSafely(object, info);
    [self setText:text ? text : @"nil"];
    [super revert:sender];
}

@end
