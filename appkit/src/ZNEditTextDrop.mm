// Drops on the editor pane: a live object's identifier text, a string or
// file names, inserted as typed text.
#include <KelAppKit/ZNEditWInteractor.h>

#include "KelAppKitPrivate.h"

@implementation ZNEditText (DragDrop)

- (NSDragOperation)draggingEntered:(id<NSDraggingInfo>)info {
    if (!KelAppKit_OffersTextDrop(info))
        return [super draggingEntered:info];
    return KelAppKit_TextDropOperation(info);
}

- (NSDragOperation)draggingUpdated:(id<NSDraggingInfo>)info {
    return [self draggingEntered:info];
}

- (BOOL)prepareForDragOperation:(id<NSDraggingInfo>)info {
    if (!KelAppKit_OffersTextDrop(info))
        return [super prepareForDragOperation:info];
    return YES;
}

- (void)concludeDragOperation:(id<NSDraggingInfo>)info {
    (void)info;
}

- (BOOL)performDragOperation:(id<NSDraggingInfo>)info {
    id object = nil;
    NSString *text = KelAppKit_TextForDrop(info, &object);
    if (!text)
        return NO;
    [self insertText:text];
    return YES;
}

@end
