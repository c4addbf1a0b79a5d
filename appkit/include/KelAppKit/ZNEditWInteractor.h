// An interactor window with a script editor above its console: the script
// is loaded, edited, saved and run statement by statement.
#pragma once

#import <KelAppKit/ZNTextView.h>
#import <KelAppKit/ZNWInteractor.h>

// The editor pane: Return on the line-feed key runs the current statement,
// pasted transcripts are digested by the window.
@interface ZNEditText : ZNTextView
@end

@interface ZNEditWInteractor : ZNWInteractor {
    NSTextView *_editView;
    NSSplitView *_splitView;
    NSString *_fileName;
    NSMatrix *_buttonMatrix;
    float _stepDelay;
    BOOL _isEdited;
    BOOL _executionRunning;
}
- (NSTextView *)editView;
- (NSSplitView *)splitView;
- (NSString *)fileName;
- (BOOL)isEdited;
- (BOOL)isExecutionRunning;
- (NSArray *)fileTypes;
- (void)setStepDelay:(float)seconds;

- (void)loadFileName:(NSString *)path;
- (void)loadFile:(id)sender;
- (void)saveFile:(id)sender;
- (void)saveFileAs:(id)sender;
- (BOOL)_saveFile;
// 2 cancelled, 1 nothing unsaved is left, 0 unsaved changes remain.
- (int)saveFileIfNeededCanCancel:(BOOL)canCancel;

- (int)executeStringValue:(NSString *)text;
- (int)_executeStringValue:(NSString *)text;
- (NSString *)_selectCurrentLine:(BOOL)select;
- (int)_executeOneStep;
- (void)executeCurrentLine:(id)sender;
- (void)executeSelection:(id)sender;
- (void)runFromStart:(id)sender;
- (void)continueRunning:(id)sender;
- (void)executeOneStep:(id)sender;
- (void)stopRunning:(id)sender;
- (void)_updateButtons;
- (void)_fitButtonBar;
@end

@interface ZNEditWInteractor (Convenience)
// An open panel for the interpreter's files; the window on the chosen one, or nil.
+ (id)openFileAndRunForInterp:(id)interp;
@end
