// C data in the browser: the functions, globals, constants and types of the
// core's registries, and the "C Datum/Type" inspector.
#pragma once

#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBSymbols.h>

// Datum kinds: 0 functions, 1 globals, 2 constants, 3 types.
@interface ZNYBCCDatum : ZNYBCCategory {
    unsigned int _flags; // bits 0-1: kind
}
- (void)setDatumType:(int)type;
- (int)datumType;
@end

@interface ZNYBCDatum : ZNYBCLeaf {
    unsigned int _flags; // bits 0-1: kind
    char *_value;        // a language type's encoding (owned copy)
}
- (void)setDatumType:(int)type;
- (int)datumType;
- (void)setDatumValue:(const char *)encoding;
- (const char *)datumValue;
- (NSString *)descriptionForInspector;
@end

@interface ZNYBDatumInspector : ZNYBInspector {
    NSTextField *_nameField;
    NSTextView *_descriptionText;
    NSTextView *_valueText;
    NSSplitView *_splitView;
}
- (NSTextField *)nameField;
- (NSTextView *)descriptionText;
- (NSTextView *)valueText;
@end

// Appends the four datum categories to a root cell's list.
ZN_EXPORT void ZNYB_AddDatumCategories(NSMutableArray *categories);
