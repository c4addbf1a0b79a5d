// The inspectors that show and edit variables and methods as text in the
// syntax of the browser's default interpreter.
#pragma once

#import <KelBrowser/ZNYBInspector.h>

// "Attributes": every instance variable and extra variable of the object.
@interface ZNYBObjectInspector : ZNYBInspector {
    NSForm *formMatrix;
    NSMutableArray *_ivalList;
    NSMutableArray *_xvalList;
    int _icnt; // instance-variable rows; the separator row has this index
}
- (void)_doSetVar:(id)sender;
- (NSString *)_oneLineRepr:(NSString *)text;
- (NSForm *)formMatrix;
@end

// "IVar": one non-object instance variable chosen in "attributes".
@interface ZNYBIvarInspector : ZNYBInspector {
    NSTextField *nameField;
    NSTextField *typeField;
    NSTextView *valueText;
}
- (void)_update;
@end

// "Method": where a method comes from, its declaration and its source; a
// script method's source is editable and recompiles through its language.
@interface ZNYBMethodInspector : ZNYBInspector {
    NSTextField *classField;
    NSTextView *protoText;
    NSTextView *impText;
}
@end
