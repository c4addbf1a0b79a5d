// References and symbols: the objects that hold an object, and the symbol
// tables of the loaded images.
#pragma once

#import <KelBrowser/KelBrowser.h>

// A row that is one item with no sub-items of its own.
@interface ZNYBCLeaf : ZNYBCell
@end

@interface ZNYBCCReferences : ZNYBCCategory {
    unsigned int _flags; // bit 0: all references
}
- (void)setAllReferences:(BOOL)flag;
@end

@interface ZNYBCCSymbols : ZNYBCCategory {
    NSBundle *_bundle; // assigned; nil: every image
}
- (void)setBundle:(NSBundle *)bundle;
- (Class)_classInBundle:(NSBundle *)bundle;
@end

@interface ZNYBCSymbol : ZNYBCLeaf {
    uintptr_t _location;
    size_t _length;
}
- (void)setAddressRange:(uintptr_t)location length:(size_t)length;
- (uintptr_t)address;
- (size_t)length;
- (NSString *)descriptionForInspector;
@end
