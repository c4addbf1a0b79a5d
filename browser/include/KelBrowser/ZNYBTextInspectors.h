// The read-only text inspectors: an object's description, its reference
// documentation, its declaration as the system prints it and its header
// file, each in a scrolling text view with a find field.
#pragma once

#import <KelAppKit/ZNTextView.h>
#import <KelBrowser/ZNYBInspector.h>

// "Info": the text view and the find field the others share.
@interface ZNYBInfoTextInspector : ZNYBInspector {
    ZNTextView *_descriptionText;
    NSTextField *_findField;
}
// Lays the window out in code: the find field over the text view, below
// `-_controlsHeight` points of the subclass's own controls.
- (void)_buildWindow;
- (float)_controlsHeight;
- (void)loadFindStringFromPasteboard;
- (void)loadFindStringToPasteboard;
- (BOOL)find:(BOOL)forward;
- (void)findNext:(id)sender;
- (void)findPrevious:(id)sender;
- (void)setFindString:(NSString *)string;
// Shows plain text, cut at `ZNYBInfoText_MaxLength` characters with a last
// line saying how many were left out.
- (void)setText:(NSString *)text;
- (NSTextView *)textView;
- (NSTextField *)findField;
@end

// At most this many characters of a text are shown.
extern const NSUInteger ZNYBInfoText_MaxLength;

// The text view inside these inspectors: find commands go to its delegate.
@interface ZNYBInfoTextView : ZNTextView
@end

// What the inspectors show of an object: the info's -descriptionForInspector
// when it has one (info may be nil), else the object's -description, or
// the text of what it raised; a container that holds itself, or nests too
// deep to describe, is not asked.  Nil when the object gives no text.
NSString *ZNYB_DescribeSafely(id object, id info);

// "Description": the info's -descriptionForInspector, else the object's
// -description; what it raises is shown instead.
@interface ZNYBObjectDescriptionInspector : ZNYBInfoTextInspector
@end

// "Documentation": the reference page of a class chosen from the object's
// class and superclasses (and its protocol), from the loaded bundles.
@interface ZNYBDocumentationInspector : ZNYBInfoTextInspector {
    NSPopUpButton *_classPopup;
}
- (void)switchClass:(id)sender;
- (void)_showInfo;
- (NSPopUpButton *)classPopup;
// The class the popup names, Nil for the protocol item or none.
- (Class)_selectedClass;
@end

// "Unparse": the chosen class's (or the protocol's) declaration text in the
// default interpreter's language; method bodies with the switch on.
@interface ZNYBObjectUnparseInspector : ZNYBDocumentationInspector {
    NSButton *_decompileSwitch;
}
- (void)switchDecompile:(id)sender;
- (NSButton *)decompileSwitch;
@end

// "Header": the chosen class's (or the protocol's) header file, from the
// loaded bundles, then the platform's header folders.
@interface ZNYBHeaderInspector : ZNYBDocumentationInspector
// The path of <name>.h, or nil.
+ (NSString *)pathForHeaderNamed:(NSString *)name forClass:(Class)cls;
// The platform's header folders searched after the bundles, in order.
+ (NSArray *)platformHeaderFolders;
@end

// The object a documentation popup is built for, as a class: an instance's
// class, the class of a metaclass, a class itself; Nil for nil and protocols.
Class ZNYB_ClassShownFor(id object);
bool ZNYB_IsProtocolObject(id object);
// A name that can stand in a file name: not empty, no '/', no leading '.'.
bool ZNYB_IsPlainFileName(NSString *name);
// The bundles searched for a class's documentation and header, in order:
// the class's own bundle, then every loaded bundle and framework.
NSArray *ZNYB_DocumentationBundles(Class cls);
