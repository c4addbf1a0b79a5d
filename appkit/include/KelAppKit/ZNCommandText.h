// The console line of an interactor window: a protected transcript followed
// by the command being edited after its prompt, with a command history.
#pragma once

#import <KelAppKit/ZNTextView.h>

@interface ZNCommandText : ZNTextView {
    NSString *_prompt0;
    NSString *_prompt2;
    NSMutableArray *_history;
    int _historyIdx;
    int _lastHistory;
    NSRange _inputRange;
    NSMutableString *_currentInput;
    NSString *_auxText;
    unsigned _flags;
    int _modal;
    NSDictionary *_promptAttr;
    NSDictionary *_defPromptAttr, *_oldPromptAttr, *_histPromptAttr;
    NSDictionary *_inputAttr;
    NSDictionary *_defInputAttr, *_oldInputAttr, *_histInputAttr;
    NSDictionary *_outputAttr;
    id _droppedObject;
    int _cmdCount;
    id _savedDelegate;
    void *_layout;
}
- (NSString *)prompt0;
- (void)setPrompt0:(NSString *)prompt;
- (NSString *)prompt2;
- (void)setPrompt2:(NSString *)prompt;
- (NSArray *)history;
- (void)setHistory:(NSArray *)history;
- (NSMutableString *)command;
- (void)setCommand:(NSString *)command;
- (int)historyOffset;
- (int)historyIndex;
- (void)setHistoryIndex:(int)index;
- (NSRange)inputRange;
- (BOOL)shouldAutoEvaluate;

- (void)printOut:(NSString *)text;
- (void)clearOutput:(id)sender;
- (void)killCurrentCommand:(id)sender;
- (void)flushHistory:(id)sender;
- (void)_addHistory:(NSString *)entry;
- (void)enterCommand:(NSString *)command;
- (void)abandonCurrentCommand:(id)sender;
- (void)_findInHistory:(NSString *)text anchored:(BOOL)anchored;
// Reads one line modally for a running script; nil when the loop ended without one.
- (NSString *)readLineWithPrompt:(NSString *)prompt0
                             and:(NSString *)prompt2
                     defaultText:(NSString *)text;
- (void)runCommandHistoryLookupPanel:(id)sender;
- (BOOL)_replaceInputWith:(NSString *)text inTextRange:(NSRange)range;
- (void)_redrawInput;
- (void)_newCommand;
- (BOOL)_sendCommand;
- (NSUInteger)_textLocation:(NSUInteger)commandLocation;
- (NSUInteger)_cmdLocation:(NSUInteger)textLocation inPrompt:(BOOL *)inPrompt;

// This view's attributes, taken from the class when it was made: the
// current command's (promptAttr, inputAttr), committed commands' (old) and
// a recalled entry's (hist).
- (NSDictionary *)promptAttr;
- (NSDictionary *)oldPromptAttr;
- (NSDictionary *)histPromptAttr;
- (NSDictionary *)inputAttr;
- (NSDictionary *)oldInputAttr;
- (NSDictionary *)histInputAttr;
- (void)setPromptAttr:(NSDictionary *)attributes;
- (void)setOldPromptAttr:(NSDictionary *)attributes;
- (void)setHistPromptAttr:(NSDictionary *)attributes;
- (void)setInputAttr:(NSDictionary *)attributes;
- (void)setOldInputAttr:(NSDictionary *)attributes;
- (void)setHistInputAttr:(NSDictionary *)attributes;
- (NSDictionary *)outputAttr;
- (void)setOutputAttr:(NSDictionary *)attributes;
@end

@interface ZNCommandText (Attributes)
+ (NSDictionary *)promptAttr;
+ (NSDictionary *)oldPromptAttr;
+ (NSDictionary *)histPromptAttr;
+ (NSDictionary *)inputAttr;
+ (NSDictionary *)oldInputAttr;
+ (NSDictionary *)histInputAttr;
// Each setter also stores the dictionary in the preference store.
+ (void)setPromptAttr:(NSDictionary *)attributes;
+ (void)setOldPromptAttr:(NSDictionary *)attributes;
+ (void)setHistPromptAttr:(NSDictionary *)attributes;
+ (void)setInputAttr:(NSDictionary *)attributes;
+ (void)setOldInputAttr:(NSDictionary *)attributes;
+ (void)setHistInputAttr:(NSDictionary *)attributes;
+ (NSDictionary *)outputAttr;
+ (void)setOutputAttr:(NSDictionary *)attributes;
@end

// What the owner of a command text may answer.
@interface NSObject (ZNCommandTextDelegate)
- (BOOL)isInputComplete:(NSString *)text;
- (void)inputComplete:(NSString *)text;
- (NSString *)_digestPasteString:(NSString *)text ask:(BOOL)ask;
- (NSString *)textStringForDroppedObject:(id)object;
@end
