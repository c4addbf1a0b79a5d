// The attribute and connection inspectors the editor shows for the
// system's nib objects.  Each lays out its own window in code.
#pragma once

#import <AppKit/AppKit.h>
#import <InterfaceBuilder/IBInspector.h>
#import <KelAppKit/KelAppKit.h>

// The settings every code-running object shares: its language, or the
// interpreter of another process it talks to.  The three remote names are
// the cells of one form.
@interface ZNExecutorIBInspector : IBInspector {
    NSFormCell *connectionNameField;
    NSFormCell *hostNameField;
    NSFormCell *interpNameField;
    NSPopUpButton *languagePopup;
    NSButton *remoteSwitch;
    NSTextField *commentField;
    NSForm *form;
}
- (void)_loadLanguages;
// Where subclasses put their own controls: the content view and the top
// edge of the space left under the shared settings.
- (NSView *)_extrasView;
- (float)_extrasTop;
@end

@interface ZNInteractorIBInspector : ZNExecutorIBInspector
@end

@interface ZNCodeIBInspector : ZNExecutorIBInspector {
    NSButton *showErrorSwitch;
    NSButton *showResultSwitch;
    NSButton *execAwakeSwitch;
    NSButton *delayedSwitch;
}
- (void)openEditorForObject:(id)sender;
@end

@interface ZNObjectWellIBInspector : ZNExecutorIBInspector {
    NSButton *dragSourceSwitch;
    NSButton *dragDestinationSwitch;
}
@end

@interface ZNInterpIBInspector : IBInspector {
    NSButton *isDefaultSwitch;
    NSBox *box;
}
- (void)openEditorForObject:(id)sender;
@end

// Lists the inspected object's key-value connectors, makes one to the
// object being connected to, renames and removes them.
@interface ZNKeyValueIBConnectInspector : IBInspector {
    NSBrowser *browser;
    NSButton *connectButton;
    NSTextField *nameField;
    NSMutableArray *connectorList;
}
+ (NSString *)nibName;
- (Class)connectorClass;
- (NSString *)keyNamePrefix;
- (BOOL)isConnected:(NSString *)keyName;
- (BOOL)isValidKeyName:(NSString *)keyName;
- (void)selectConnection:(id)sender;
- (void)editConnection:(id)sender;
- (void)doConnectKeyName:(id)sender;
- (void)_selectConnectionForKeyName:(NSString *)keyName;
- (void)_sort;
- (void)_connectionRemoved:(NSNotification *)notification;
@end

// The same with extra-variable connectors.
@interface ZNXvarIBConnectInspector : ZNKeyValueIBConnectInspector
@end

// Controls of the inspectors' windows, each added to `view`.
NSWindow *KelPalette_InspectorWindow(NSString *title);
// Releases the inspector's window and clears the outlet, so that
// IBInspector's own -dealloc finds nothing left to release.
void KelPalette_ReleaseWindow(NSWindow **window);
NSTextField *KelPalette_Label(NSView *view, NSString *text, NSRect frame);
NSTextField *KelPalette_Field(NSView *view, NSRect frame, id target, SEL action);
NSButton *KelPalette_Switch(NSView *view, NSString *title, NSRect frame, id target, SEL action);
NSButton *KelPalette_Button(NSView *view, NSString *title, NSRect frame, id target, SEL action);

// Opens the object's editor in the active document and brings it up; a beep
// when there is no document or its editor class is not loaded.
void KelPalette_OpenEditor(id object);

// Inside the editor, object wells of the old archive format are converted
// when they are read.  Once.
void KelPalette_InstallWellConversion(void);

@interface ZNObjectWell (BackCompatibility)
- (void)_readOldFormat:(NSCoder *)coder;
- (void)_setSourceCode:(NSString *)code;
@end
