// What the platform hands a drop destination, without a drag session: a
// pasteboard holding the given types and a dragging-info object over it.
#pragma once

#import <AppKit/AppKit.h>

@interface KelDropBoard : NSObject {
  @public
    NSMutableDictionary *contents; // type -> string or property list
}
@end

@implementation KelDropBoard
- (id)init {
    if ((self = [super init]))
        contents = [[NSMutableDictionary alloc] init];
    return self;
}
- (void)dealloc {
    [contents release];
    [super dealloc];
}
- (NSArray *)types {
    return [contents allKeys];
}
- (NSString *)stringForType:(NSString *)type {
    id value = [contents objectForKey:type];
    return [value isKindOfClass:[NSString class]] ? value : nil;
}
- (id)propertyListForType:(NSString *)type {
    return [contents objectForKey:type];
}
@end

@interface KelDropInfo : NSObject {
  @public
    KelDropBoard *board;
    id source; // non-nil: the drag started in this application
}
@end

@implementation KelDropInfo
- (id)init {
    if ((self = [super init]))
        board = [[KelDropBoard alloc] init];
    return self;
}
- (void)dealloc {
    [board release];
    [super dealloc];
}
- (NSPasteboard *)draggingPasteboard {
    return (NSPasteboard *)board;
}
- (id)draggingSource {
    return source;
}
- (NSDragOperation)draggingSourceOperationMask {
    return NSDragOperationCopy;
}
@end

// A drag offering one value of one type.
inline id<NSDraggingInfo> KelTest_Drop(NSString *type, id value, id source = nil) {
    KelDropInfo *info = [[[KelDropInfo alloc] init] autorelease];
    [info->board->contents setObject:value forKey:type];
    info->source = source;
    return (id<NSDraggingInfo>)info;
}
