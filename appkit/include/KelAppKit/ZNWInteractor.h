// The read-evaluate-print interactor in a window: its console is a command
// text whose delegate is the interactor.
#pragma once

#import <AppKit/AppKit.h>
#import <KelCore/ZNInteractor.h>

@class ZNCommandText;

// Bits of _wflags.
enum {
    ZNWInteractorReleasedWhenClosed = 1u << 2,
    ZNWInteractorHistoryLoaded = 1u << 4,
};

@interface ZNWInteractor : ZNInteractor {
    NSWindow *_window;
    ZNCommandText *_commandText;
    NSDictionary *_defaultAttr;
    NSDictionary *_errorAttr;
    NSDictionary *_resultAttr;
    unsigned int _wflags;
}
- (id)window;
- (ZNCommandText *)commandText;
- (BOOL)isInteractive;
- (int)runModal:(BOOL)modal;
- (void)stopRunningWithCode:(int)code;

// Actions.
- (void)run:(id)sender;
- (void)stop:(id)sender;
- (void)clearOutput:(id)sender;
- (void)flushHistory:(id)sender;
- (void)saveHistory:(id)sender;
- (void)copyHistory:(id)sender;
- (void)closeWindow:(id)sender;

- (NSArray *)history;
- (void)setHistory:(NSArray *)history;
// "~/.<language>_history", the language in lower case.
- (NSString *)historyFile;
- (void)_saveHistory;
- (void)_loadHistory;
- (void)_appWillTerminate:(NSNotification *)note;
- (void)setReleasedWhenClosed:(BOOL)flag;
- (BOOL)isReleasedWhenClosed;

// The command text's delegate.
- (BOOL)isInputComplete:(NSString *)text;
- (void)inputComplete:(NSString *)text;
- (NSString *)textStringForDroppedObject:(id)object;
@end

@interface ZNWInteractor (Paste)
- (NSString *)_stripPrompt:(NSString *)line;
// A pasted transcript: commands only, commands with the output as "#> "
// lines, or nil for the text as it is (also when it starts without a prompt).
- (NSString *)_digestPasteString:(NSString *)text ask:(BOOL)ask;
@end

@interface ZNWInteractor (Convenience)
// A new interactor owning itself until its window closes (not autoreleased).
+ (id)interactorForInterp:(id)interp;
// The same, shown and run without a modal loop.
+ (id)runForInterp:(id)interp;
@end

@interface ZNWInteractor (Attributes)
+ (NSDictionary *)defaultAttr;
+ (void)setDefaultAttr:(NSDictionary *)attributes;
+ (NSDictionary *)errorAttr;
+ (void)setErrorAttr:(NSDictionary *)attributes;
+ (NSDictionary *)resultAttr;
+ (void)setResultAttr:(NSDictionary *)attributes;
- (NSDictionary *)defaultAttr;
- (void)setDefaultAttr:(NSDictionary *)attributes;
- (NSDictionary *)errorAttr;
- (void)setErrorAttr:(NSDictionary *)attributes;
- (NSDictionary *)resultAttr;
- (void)setResultAttr:(NSDictionary *)attributes;
// The number of history lines saved, -1 when none are.
+ (int)savesHistory;
+ (void)setSavesHistory:(int)lines;
- (int)savesHistory;
@end

@interface ZNWInteractor (Window)
- (NSString *)frameName;
- (void)_saveWindowAttributes;
- (BOOL)_restoreWindowAttributes;
- (NSString *)_windowTitle;
- (void)_setInitialWindowFrame;
- (void)_initWindow:(BOOL)load;
- (void)_cleanUp:(NSView *)view;
@end

@interface NSWindow (ZNInteractor)
// The window when its delegate is of the class being cascaded, else nil.
- (id)_isInteractor;
@end
