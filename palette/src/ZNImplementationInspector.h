// The "Implementation" mode of the editor's inspector: the script code of
// the selected object, its language, method templates and its name; with
// nothing selected, every implementation of the document.
#pragma once

#import <AppKit/AppKit.h>
#import <InterfaceBuilder/IBInspector.h>

// The identifier of the inspector mode.
extern NSString *const ZNImplementationInspectMode;

@interface ZNImplementationInspector : IBInspector {
    NSTextField *status;
    NSBox *controlBox;
    NSBox *messageBox;
    NSBox *objectsBox;
    NSMatrix *buttonMatrix;
    NSTextField *nameField;
    NSTextView *textView;
    NSBrowser *objectBrowser;
    NSTextView *previewText;
    NSButton *plusButton;
    NSString *selectedLanguage;
    unsigned int _flags;
}
+ (void)_initializeInKelPalette;
+ (void)_willInspectObject:(NSNotification *)notification;
- (id)nibImplementation:(BOOL)create;
- (NSString *)isNotEditableObject;
- (NSString *)updateControls;
- (void)editSourceCodeForLanguage:(id)sender;
- (void)addMethod:(id)sender;
- (void)renameObject:(id)sender;
- (void)setName:(NSString *)name forObject:(id)object;
- (void)selectObject:(id)sender;
- (NSRange)_getLocation:(NSString *)key forLanguage:(NSString *)language in:(NSString *)text;
@end
