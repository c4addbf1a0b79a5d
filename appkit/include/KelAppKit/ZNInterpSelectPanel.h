// The modal panel that asks the user for an interpreter: a row per language
// (loading one that is not loaded yet), "Remote..." for a client that can use
// a remote interpreter, and "Cancel".
#pragma once

#import <AppKit/AppKit.h>

#include <KelCore/ZNObject.h>

@class ZNInterp;

@interface _ZNInterpSelectPanel : ZNObject {
  @public
    NSPanel *panel;
    NSTextField *titleField;
    NSMatrix *matrix;
    NSPanel *remotePanel;
    NSComboBox *connBox, *interpBox, *hostBox;
    ZNInterp *_result;
    id _client;
    NSDictionary *_defaultDict;
}
// The chosen interpreter, or nil when cancelled.
+ (id)getInterpByRunningModalWithTitle:(NSString *)title forClient:(id)client;
// The process's one panel.
+ (_ZNInterpSelectPanel *)sharedPanel;
- (void)setTitle:(NSString *)title;
- (int)runModal;
- (void)_setup:(BOOL)selectFirst;
- (void)selectLanguage:(id)sender;
- (void)cancel:(id)sender;
- (void)_setupRemote;
- (void)_saveRemote;
- (int)_runModalRemote;
- (void)connectRemote:(id)sender;
- (void)cancelRemote:(id)sender;
@end
