/*
 * Interactors: a read-evaluate-print loop for one interpreter on standard
 * input and output.  An interactor is an executor, so it can drive the
 * interpreter of another process; a broken connection is re-established
 * once per command.  Window interactors subclass it and override reading
 * and printing.
 */
#ifndef KELCORE_ZNINTERACTOR_H
#define KELCORE_ZNINTERACTOR_H

#import <KelCore/ZNExecutor.h>

@class NSAutoreleasePool;

@protocol ZNInteractorProtocol
- (id)interp;
- (void)setInterp:(id)interp;
- (BOOL)isInteractive;
- (void)printValue:(id)value;
- (int)runModal:(BOOL)modal;
- (void)stopRunningWithCode:(int)code;
@end

/* Bits of _iflags. */
enum {
    ZNInteractorAutorelease = 1u << 1, /* a fresh autorelease pool per command */
    ZNInteractorCanDebug = 1u << 2,    /* the interpreter may debug */
    ZNInteractorKeepAround = 1u << 4,  /* a flag for owners */
    ZNInteractorContinuing = 1u << 5,  /* a continuation line is awaited */
    ZNInteractorModal = 1u << 6,       /* running modally */
    ZNInteractorLastFailed = 1u << 7,  /* the last command ended with an exception */
};

@interface ZNInteractor : ZNExecutor <ZNInteractorProtocol> {
    NSAutoreleasePool *_pool;
    unsigned int _iflags;
    unsigned char _running;
    int _modalCode;
    id _lastResult;
    void *_ireserved;
}

+ (id)interactor;
+ (id)interactorForInterp:(id)interp;
/* The interactor, after runModal: YES has returned. */
+ (id)runForInterp:(id)interp;

- (void)setDoAutorelease:(BOOL)flag;
- (BOOL)doAutorelease;
- (void)setCanDebug:(BOOL)flag;
- (void)setKeepAround:(BOOL)flag;
- (BOOL)isKeptAround;

/* Standard input is a terminal. */
- (BOOL)isInteractive;
/* One whole line with its newline (the prompt shown when interactive); NULL at end of input. */
- (const char *)ttyGetline:(const char *)prompt;
- (NSString *)readLineWithPrompt:(NSString *)prompt
                             and:(NSString *)other
                     defaultText:(NSString *)text;

- (void)printOut:(NSString *)string;
- (void)printValue:(id)value;
- (void)_printErrorValue:(id)value;
- (void)_printResult:(id)value;
- (void)_printException:(id)exception;
- (NSString *)_promptString:(BOOL)continuation;
- (void)_printPromptPartial:(BOOL)continuation;
- (BOOL)_validateInterp:(id)interp;

- (BOOL)_isExpressionComplete:(NSString *)text;
- (void)_evaluateString:(NSString *)text;
/* Runs the loop until end of input or stopRunningWithCode:; returns the code. */
- (int)runModal:(BOOL)modal;
- (void)stopRunningWithCode:(int)code;
- (void)killCurrentCommand:(id)sender;
/* The last command's result value or exception. */
- (id)lastResult;

/* The console interactor ends the process: "Interp freed.  Exiting..." and status 1. */
- (void)interpDidBecomeInvalid;
- (void)interpFreed;
@end

@interface ZNInteractor (AppKit)
- (id)window;
- (id)imageForViewer;
@end

#endif
