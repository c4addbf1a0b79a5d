// A small language for the executor, interactor and receptionist tests:
// its code is text, compiling records it, running answers with it.
#import <Foundation/Foundation.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNInteractor.h>

// Language "Perl".  Source "fail" fails to compile and "raise" fails to
// run or evaluate, with an exception of a class of this program only;
// "stop <n>" sends stopRunningWithCode: n to the interactor; "empty"
// evaluates to an empty text, "dead" marks the interpreter dead.
@interface RemoteFakeInterp : ZNInterp {
  @public
    int compiles;
    int evaluations;
    NSString *prompt;
}
+ (void)setDefault:(RemoteFakeInterp *)interp;
- (void)setPrompt:(NSString *)text;
@end

// The exception class the fake raises: other processes do not have it.
@interface RemoteFakeException : NSException
@end

// Registered as a language on first use.
#ifdef __cplusplus
extern "C"
#endif
    void
    RemoteFake_Register(void);
