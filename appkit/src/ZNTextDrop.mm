// What a drop on a script view inserts: a live object of the object type
// (resolved through the object well), a string, or file names.
#include "KelAppKitPrivate.h"

#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>
#import <KelCore/ZNReceptionist.h>

namespace {
NSArray *dropTypes() {
    return [NSArray
        arrayWithObjects:ZNObjectPboardType, NSStringPboardType, NSFilenamesPboardType, nil];
}
} // namespace

NSArray *KelAppKit_TextDropTypes(void) { return dropTypes(); }

bool KelAppKit_OffersTextDrop(id<NSDraggingInfo> info) {
    return [[[info draggingPasteboard] types] firstObjectCommonWithArray:dropTypes()] != nil;
}

NSDragOperation KelAppKit_TextDropOperation(id<NSDraggingInfo> info) {
    NSDragOperation allowed = [info draggingSourceOperationMask];
    if (allowed & NSDragOperationGeneric)
        return NSDragOperationGeneric;
    return allowed & NSDragOperationCopy ? NSDragOperationCopy : NSDragOperationNone;
}

NSString *KelAppKit_TextForDrop(id<NSDraggingInfo> info, id *object) {
    *object = nil;
    NSPasteboard *board = [info draggingPasteboard];
    NSArray *types = [board types];
    if ([types containsObject:ZNObjectPboardType]) {
        NSString *text = [board stringForType:ZNObjectPboardType];
        const char *c = [text isKindOfClass:[NSString class]] ? [text UTF8String] : nullptr;
        *object = ZNObjectWell_GetDroppedObject([ZNRHostAuthenticator sharedRHostAuthenticator], c,
                                                [info draggingSource] != nil);
        if (!*object)
            return nil;
        if (ZNId_RegisterRaw(*object, nullptr) == ZNID_FAILED)
            ZNAssert(!"a dropped object registers");
        return ZNId_ToString(*object);
    }
    if ([types containsObject:NSStringPboardType]) {
        NSString *text = [board stringForType:NSStringPboardType];
        return [text isKindOfClass:[NSString class]] ? text : nil;
    }
    if ([types containsObject:NSFilenamesPboardType]) {
        id names = [board propertyListForType:NSFilenamesPboardType];
        if ([names isKindOfClass:[NSArray class]])
            return [names componentsJoinedByString:@" "];
        return names ? [names description] : nil;
    }
    return nil;
}
