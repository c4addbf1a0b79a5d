// The console interactor: prompts, whole input lines, continuation,
// evaluation with one reconnection per command, and printing.
#import <Foundation/Foundation.h>

#include "remote/ZNRemote.h"

#include <KelCore/KelCore.h>
#import <KelCore/ZNInteractor.h>
#import <KelCore/ZNValue.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The line last read, whole: a long line is never split into two commands.
struct LineBuffer {
    char *text = nullptr;
    size_t size = 0;
    ~LineBuffer() { free(text); }
};
LineBuffer lineBuffer;

NSString *nameOfException(id exception) {
    return [exception isKindOfClass:[NSException class]] ? [(NSException *)exception name] : nil;
}

// Whether the exception means the connection to the interpreter broke.
bool isBrokenConnection(id exception, id interp) {
    NSString *name = nameOfException(exception);
    if ([name isEqualToString:NSDestinationInvalidException] ||
        [name isEqualToString:NSInvalidSendPortException])
        return true;
    // GNUstep reports a lost peer as a timeout first and as an invalid proxy afterwards.
    if (!ZNRemote_IsDistantObject(interp))
        return false;
    if ([name isEqualToString:NSPortTimeoutException])
        return [[exception reason] rangeOfString:@"port was invalidated"].length != 0 ||
               ![[interp connectionForProxy] isValid];
    if ([name isEqualToString:NSGenericException])
        return [[exception reason] hasPrefix:@"Trying to send message to an invalid Proxy"] ||
               ![[interp connectionForProxy] isValid];
    return false;
}

NSString *describeValue(id value) {
    NSString *text = nil;
    if (!ZNGuard([&] { text = [value description]; }) && [text isKindOfClass:[NSString class]])
        return text;
    return @"";
}

} // namespace

@implementation ZNInteractor

+ (void)initialize {
    if (self == [ZNInteractor class])
        [self setVersion:500];
}

+ (id)interactor {
    return [[[self alloc] init] autorelease];
}

+ (id)interactorForInterp:(id)interp {
    ZNInteractor *interactor = [self interactor];
    [interactor setInterp:interp];
    return interactor;
}

+ (id)runForInterp:(id)interp {
    ZNInteractor *interactor = [self interactorForInterp:interp];
    [interactor runModal:YES];
    return interactor;
}

- (id)init {
    if ((self = [super init])) {
        _iflags |= ZNInteractorCanDebug;
        _iflags &= ~(ZNInteractorContinuing | ZNInteractorLastFailed);
        _lastResult = nil;
    }
    return self;
}

- (void)dealloc {
    if ([self respondsToSelector:@selector(interactorWillFree)])
        [self performSelector:@selector(interactorWillFree) withObject:nil];
    [_pool release];
    _pool = nil;
    [_lastResult release];
    [super dealloc];
}

- (id)interp {
    return [super interp];
}

- (void)setInterp:(id)interp {
    [super setInterp:interp];
}

- (void)setDoAutorelease:(BOOL)flag {
    _iflags = flag ? (_iflags | ZNInteractorAutorelease) : (_iflags & ~ZNInteractorAutorelease);
}

- (BOOL)doAutorelease {
    return (_iflags & ZNInteractorAutorelease) != 0;
}

- (void)setCanDebug:(BOOL)flag {
    _iflags = flag ? (_iflags | ZNInteractorCanDebug) : (_iflags & ~ZNInteractorCanDebug);
}

- (void)setKeepAround:(BOOL)flag {
    _iflags = flag ? (_iflags | ZNInteractorKeepAround) : (_iflags & ~ZNInteractorKeepAround);
}

- (BOOL)isKeptAround {
    return (_iflags & ZNInteractorKeepAround) != 0;
}

- (BOOL)isInteractive {
    return isatty(0) ? YES : NO;
}

- (const char *)ttyGetline:(const char *)prompt {
    if ([self isInteractive]) {
        fputs(prompt ? prompt : "", stdout);
        fflush(stdout);
    }
    ssize_t n = getline(&lineBuffer.text, &lineBuffer.size, stdin);
    return n < 0 ? nullptr : lineBuffer.text;
}

- (NSString *)readLineWithPrompt:(NSString *)prompt
                             and:(NSString *)other
                     defaultText:(NSString *)text {
    (void)other;
    (void)text;
    const char *line = [self ttyGetline:[prompt UTF8String]];
    if (!line)
        return nil;
    NSString *string = [NSString stringWithUTF8String:line];
    return string ? string : [NSString stringWithCString:line encoding:NSISOLatin1StringEncoding];
}

- (void)printOut:(NSString *)string {
    const char *text = [string isKindOfClass:[NSString class]] ? [string UTF8String] : nullptr;
    printf("%s", text ? text : "");
    fflush(stdout);
}

- (void)printValue:(id)value {
    id text = nil;
    if (value && ZNGuard([&] { text = [value representation]; }))
        text = describeValue(value);
    [self printOut:text];
}

- (void)_printErrorValue:(id)value {
    [self printValue:value];
}

- (void)_printResult:(id)value {
    id text = nil;
    if (!value || ZNGuard([&] { text = [value representation]; }))
        return;
    if (![text isKindOfClass:[NSString class]]) {
        ZNAssert(!"a representation is a string");
        return;
    }
    if (![text length])
        return;
    [self printOut:text];
    [self printOut:@"\n"];
}

- (void)_printException:(id)exception {
    if (!exception)
        return;
    id reason = [exception isKindOfClass:[NSException class]] ? [(NSException *)exception reason]
                                                              : exception;
    NSString *desc = reason ? describeValue(reason) : @"";
    if (ZNOpt_Expert != 6 && [desc length])
        [self _printErrorValue:desc];
    else
        [self _printErrorValue:[NSString
                                   stringWithFormat:@"[%@] %@", nameOfException(exception), desc]];
    [self _printErrorValue:@"\n"];
}

- (NSString *)_promptString:(BOOL)continuation {
    id interp = [self getInterp];
    NSString *prompt = @"$ ";
    if (interp) {
        // A broken connection shows the prompt without the interpreter's part; the command reconnects.
        ZNInteractor *me = self;
        id failure = ZNGuard([&] { prompt = [interp promptForInteractor:me]; });
        if (failure && !isBrokenConnection(failure, interp))
            ZNException_Reraise(failure);
        if (failure)
            prompt = @"";
    }
    if (![prompt isKindOfClass:[NSString class]])
        prompt = @"";
    if (continuation) {
        static NSString *const byLength[] = {@"",     @"%",     @"% ",     @"%> ",
                                             @"%-> ", @"%--> ", @"%---> ", @"%----> "};
        NSUInteger n = [prompt length];
        prompt = n < 8 ? byLength[n] : @"%-----> ";
    }
    if (interp && ZNRemote_IsDistantObject(interp)) {
        ZNAssert([_connectionName length] != 0);
        prompt = [NSString stringWithFormat:@"[%@:%@%s%@]%@", _interpName, _connectionName,
                                            [_hostName length] ? "@" : "",
                                            _hostName ? _hostName : @"", prompt];
    }
    return prompt;
}

- (void)_printPromptPartial:(BOOL)continuation {
    [self printValue:[self _promptString:continuation]];
}

- (BOOL)_validateInterp:(id)interp {
    if (interp && [interp conformsToProtocol:@protocol(ZNInterpProtocol)])
        return YES;
    ZNLogFunction("object %s does not conform to <ZNInterpProtocol>",
                  [ZNRemote_Describe(interp) UTF8String]);
    return NO;
}

// Drops a broken interpreter and finds it again once; NO when there is no connection name or no new one.
- (BOOL)_reconnect {
    if (![_connectionName length])
        return NO;
    [self
        printValue:[NSString stringWithFormat:@"trying to reconnect to %@...\n", _connectionName]];
    [self setInterp:nil];
    id found = nil;
    if (ZNGuard([&] { found = [self getInterp]; }))
        return NO;
    return found != nil;
}

- (BOOL)_isExpressionComplete:(NSString *)text {
    id interp = [self getInterp];
    if (!interp)
        [NSException raise:NSGenericException format:@"no interpreter"];
    BOOL dead = NO;
    id failure = ZNGuard([&] { dead = [interp isDead]; });
    if (failure) {
        if (!isBrokenConnection(failure, interp) || ![self _reconnect])
            ZNException_Reraise(failure);
        interp = [self getInterp];
        dead = [interp isDead];
    }
    if (dead) {
        [self setInterp:nil];
        [NSException raise:NSInternalInconsistencyException
                    format:@"interpreter died during interaction"];
    }
    return [interp isExpressionComplete:text];
}

- (id)_evaluateOnce:(NSString *)text interp:(id)interp {
    NSString *debugger =
        ([self isInteractive] && (_iflags & ZNInteractorCanDebug)) ? ZNDebugInteractor : nil;
    id result = nil;
    id failure = ZNGuard([&] {
        result = [interp evaluate:text interactor:self debugger:debugger scope:nil otherFlags:0];
    });
    if (failure)
        return failure;
    [_lastResult release];
    _lastResult = [result retain];
    return nil;
}

- (void)_evaluateString:(NSString *)text {
    id interp = [self getInterp];
    [_pool release];
    _pool = nil;
    if (_iflags & ZNInteractorAutorelease)
        _pool = [[NSAutoreleasePool alloc] init];
    _iflags &= ~ZNInteractorLastFailed;
    [_lastResult release];
    _lastResult = nil;
    id failure = [self _evaluateOnce:text interp:interp];
    if (failure && isBrokenConnection(failure, interp)) {
        if (![self _reconnect])
            ZNException_Reraise(failure);
        failure = [self _evaluateOnce:text interp:[self getInterp]];
    }
    if (failure) {
        _iflags |= ZNInteractorLastFailed;
        [_lastResult release];
        _lastResult = [failure retain];
        [self _printException:_lastResult];
    } else {
        [self _printResult:_lastResult];
    }
}

- (int)runModal:(BOOL)modal {
    id interp = [self getInterp];
    unsigned int wasModal = _iflags & ZNInteractorModal;
    _iflags = modal ? (_iflags | ZNInteractorModal) : (_iflags & ~ZNInteractorModal);
    _iflags &= ~ZNInteractorContinuing;
    if (![self _validateInterp:interp]) {
        _iflags = (_iflags & ~ZNInteractorModal) | wasModal;
        return 0;
    }
    _modalCode = 0;
    unsigned char level = _running++;
    if (!modal) {
        if ([self class] != [ZNInteractor class]) {
            [self _printPromptPartial:NO];
            return _modalCode;
        }
        ZNLogFunction("%s cannot run non-modal!  Running modal.", class_getName([self class]));
    }
    if (_iflags & ZNInteractorAutorelease) {
        [_pool release];
        _pool = [[NSAutoreleasePool alloc] init];
    }
    NSMutableString *buffer = [NSMutableString string];
    id failure = nil;
    while (_running > level && !failure) {
        NSString *line =
            [self readLineWithPrompt:[self _promptString:(_iflags & ZNInteractorContinuing) != 0]
                                 and:nil
                         defaultText:nil];
        if (!line) {
            _running--;
            break;
        }
        [buffer appendString:line];
        NSString *current = [[buffer copy] autorelease];
        BOOL complete = NO;
        ZNInteractor *me = self;
        failure = ZNGuard([&] {
            complete = [me _isExpressionComplete:current];
            if (complete)
                [me _evaluateString:current];
        });
        _iflags =
            complete ? (_iflags & ~ZNInteractorContinuing) : (_iflags | ZNInteractorContinuing);
        if (!(_iflags & ZNInteractorContinuing))
            [buffer setString:@""];
    }
    [buffer setString:@""];
    [_pool release];
    _pool = nil;
    if (failure) {
        if (_running > 0)
            _running--;
        _iflags = (_iflags & ~ZNInteractorModal) | wasModal;
        ZNException_Reraise(failure);
    }
    _iflags = (_iflags & ~ZNInteractorModal) | wasModal;
    return _modalCode;
}

- (void)stopRunningWithCode:(int)code {
    _modalCode = code;
    if (_running > 0)
        _running--;
}

- (void)killCurrentCommand:(id)sender {
    (void)sender;
    _iflags &= ~ZNInteractorContinuing;
    [self printOut:@"\n"];
}

- (id)lastResult {
    return _lastResult;
}

- (id)_getRemoteInterp {
    id interp = [super _getRemoteInterp];
    if (interp)
        [self printOut:[NSString stringWithFormat:@"connected to %@:%@%s%@\n", _interpName,
                                                  _connectionName, [_hostName length] ? "@" : "",
                                                  _hostName ? _hostName : @""]];
    return interp;
}

- (void)interpDidBecomeInvalid {
    ZNLogFunction("Interp freed.  Exiting...");
    exit(1);
}

- (void)interpFreed {
    [self interpDidBecomeInvalid];
}

- (void)encodeWithCoder:(NSCoder *)coder {
    [super encodeWithCoder:coder];
    [coder encodeValueOfObjCType:@encode(unsigned int) at:&_iflags];
}

- (id)initWithCoder:(NSCoder *)coder {
    if ((self = [super initWithCoder:coder]))
        [coder decodeValueOfObjCType:@encode(unsigned int) at:&_iflags];
    return self;
}

@end

@implementation ZNInteractor (AppKit)

- (id)window {
    return nil;
}

- (id)imageForViewer {
    return ZNImage_ForClass([self class], nil);
}

@end
