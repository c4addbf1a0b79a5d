// Code objects: script code in a nib, run when the nib loads or by the
// action executeCode:.  Errors are shown (or printed) and never raised,
// except for a missing interpreter.
#include "KelAppKitPrivate.h"

#import <AppKit/NSApplication.h>
#import <KelAppKit/ZNNibObjects.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const int kCodeVersion = 500;

id exceptionReason(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}

// An alert, or the line on stderr when there is no application.
void report(NSString *title, NSString *message, const char *streamFormat) {
    if (NSApp)
        KelAppKit_Alert([title UTF8String], [message UTF8String]);
    else
        fprintf(stderr, streamFormat, [title UTF8String], [message UTF8String]);
}
} // namespace

@interface ZNInterpCode ()
- (void)_readOlderFields:(NSCoder *)coder version:(int)version;
- (void)_adoptOlderClass;
@end

@implementation ZNInterpCode

+ (void)initialize {
    if (self != [ZNInterpCode class])
        return;
    [self setVersion:kCodeVersion];
    KelAppKit_Init();
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    _showError = YES;
    _awoken = NO;
    return self;
}

- (BOOL)execOnAwake {
    return _execOnAwake;
}
- (void)setExecOnAwake:(BOOL)flag {
    _execOnAwake = flag;
}
- (BOOL)showError {
    return _showError;
}
- (void)setShowError:(BOOL)flag {
    _showError = flag;
}
- (BOOL)showResult {
    return _showResult;
}
- (void)setShowResult:(BOOL)flag {
    _showResult = flag;
}
- (BOOL)delayed {
    return _delayed;
}
- (void)setDelayed:(BOOL)flag {
    _delayed = flag;
}
- (id)auxObject {
    return _auxObject;
}
- (void)setAuxObject:(id)object {
    [object retain];
    [_auxObject release];
    _auxObject = object;
}

- (void)awakeFromNib {
    if (!_execOnAwake || _awoken) {
        _awoken = YES;
        return;
    }
    if ([[[NSProcessInfo processInfo] processName] isEqualToString:@"InterfaceBuilder"] &&
        !([NSApp respondsToSelector:@selector(isTestingInterface)] &&
          [NSApp performSelector:@selector(isTestingInterface)]))
        return;
    if (_delayed) {
        [NSObject cancelPreviousPerformRequestsWithTarget:self
                                                 selector:@selector(executeCode:)
                                                   object:self];
        NSArray *modes =
            [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, nil];
        [self performSelector:@selector(executeCode:) withObject:self afterDelay:0 inModes:modes];
    } else {
        [self executeCode:self];
    }
    _awoken = YES;
}

- (id)executeCode:(id)sender {
    id answer = nil;
    _sender = sender;
    if ([self class] == [ZNInterpCode class]) {
        [self runModal:YES];
        id result = _result;
        id raised = ZNGuard([&] { answer = [result objectValueWithFlags:0]; });
        if (raised) {
            answer = nil;
            if (_showError)
                report([self _errorTitleString],
                       [NSString stringWithFormat:@"%@", exceptionReason(raised)],
                       "Result %s: %s\n");
        }
    } else {
        answer = [self runForInterp:[self interp] modal:NO] == 0 ? _result : nil;
    }
    _sender = nil;
    return answer;
}

- (int)runModal:(BOOL)modal {
    (void)modal;
    [_result release];
    _result = nil;
    if (![_code length])
        return 0;
    id interp = [self getInterp];
    if (!interp)
        [NSException raise:NSGenericException format:@"Cannot execute code: no interpreter"];
    if (!_sub) {
        NSString *code = _code;
        id compiled = nil;
        id raised =
            ZNGuard([&] { compiled = [interp compileAndLoad:code scope:nil otherFlags:0]; });
        _sub = raised ? nil : [compiled retain];
        if (raised)
            report([self _errorTitleString],
                   [NSString
                       stringWithFormat:@"%@ (while compiling %@)", exceptionReason(raised), code],
                   "%s: %s\n");
        if (!_sub)
            return 0;
    }
    id sender = _sender;
    id compiled = _sub;
    id me = self;
    id result = nil;
    id raised = ZNGuard([&] {
        NSArray *arguments = [NSArray arrayWithObjects:[interp valueForObject:me flags:0],
                                                       [interp valueForObject:@"executeCode:"
                                                                        flags:0],
                                                       [interp valueForObject:sender flags:0], nil];
        result = [interp invoke:compiled
                      arguments:arguments
                     interactor:nil
                       debugger:nil
                          scope:nil
                     otherFlags:0];
    });
    _result = raised ? nil : [result retain];
    if (raised) {
        if (_showError)
            report([self _errorTitleString],
                   [NSString stringWithFormat:@"%@", exceptionReason(raised)], "%s: %s\n");
    } else if (_showResult) {
        report([self _resultTitleString],
               [NSString stringWithFormat:@"%@", [_result representation]], "%s: %s\n");
    }
    return 0;
}

- (int)runForInterp:(id)interp modal:(BOOL)modal {
    (void)modal;
    if (![[_code stringByTrimmingCharactersInSet:[NSCharacterSet whitespaceAndNewlineCharacterSet]]
            length])
        return 4;
    [self setInterp:interp];
    int code = 0;
    const char *answer = [self eval:[_code UTF8String] tclCode:&code];
    NSString *shown = [NSString stringWithUTF8String:answer ? answer : ""];
    if (code == 1 && _showError)
        report([self _errorTitleString], shown, "%s: %s\n");
    else if (_showResult)
        report([self _resultTitleString], [NSString stringWithFormat:@"%@\n(code=%d)", shown, code],
               "%s: %s\n");
    return code;
}

- (const char *)eval:(const char *)code tclCode:(int *)resultCode {
    (void)code;
    (void)resultCode;
    [NSException raise:NSInvalidArgumentException
                format:@"*** Subclass responsibility: %s", sel_getName(_cmd)];
    return nullptr;
}

- (void)printString:(const char *)string {
    fprintf(stderr, "%s", string ? string : "");
}

- (void)printStringValue:(NSString *)string {
    [self printString:[string UTF8String]];
}

- (void)printValue:(id)value {
    [self printStringValue:[value representation]];
}

- (void)do_printString:(char *)string {
    [self printString:string];
    free(string);
}

- (BOOL)isInteractive {
    return NO;
}

- (void)stopRunningWithCode:(int)code {
    (void)code;
}

- (void)stop {
}

- (int)runDebuggerForInterp:(id)interp {
    (void)interp;
    return 1;
}

- (void)interpFreed {
    [self interpDidBecomeInvalid];
}

- (NSString *)_errorTitleString {
    NSString *language = [self languageName];
    return [NSString stringWithFormat:@"%@ Error", [language length] ? language : @"Execute Code"];
}

- (NSString *)_resultTitleString {
    NSString *language = [self languageName];
    return [NSString stringWithFormat:@"%@ Result", [language length] ? language : @"Execution"];
}

- (void)_readOlderFields:(NSCoder *)coder version:(int)version {
    if (version >= 3) {
        [_sub release];
        _sub = nil;
        if (version >= 4)
            [self setLanguageName:[coder decodeObject]];
        [coder decodeValuesOfObjCTypes:"ccc", &_execOnAwake, &_showError, &_showResult];
        [self setSourceCode:[coder decodeObject]];
        [self setInterp:[coder decodeObject]];
        [self setAuxObject:[coder decodeObject]];
        [coder decodeValuesOfObjCTypes:"c", &_delayed];
        return;
    }
    char *code = nullptr;
    [coder decodeValuesOfObjCTypes:"ccc*", &_execOnAwake, &_showError, &_showResult, &code];
    [self setSourceCode:code ? [NSString stringWithUTF8String:code] : nil];
    if (code)
        NSZoneFree(NSDefaultMallocZone(), code);
    [self setInterp:[coder decodeObject]];
    if (version >= 1)
        [self setAuxObject:[coder decodeObject]];
    if (version >= 2)
        [coder decodeValuesOfObjCTypes:"c", &_delayed];
}

- (id)initWithCoder:(NSCoder *)coder {
    if ([coder allowsKeyedCoding]) {
        if (!(self = [self init]))
            return nil;
        [self setLanguageName:[coder decodeObjectForKey:@"languageName"]];
        [self setSourceCode:[coder decodeObjectForKey:@"code"]];
        [self setAuxObject:[coder decodeObjectForKey:@"auxObject"]];
        _execOnAwake = [coder decodeBoolForKey:@"execOnAwake"];
        _showError =
            [coder containsValueForKey:@"showError"] ? [coder decodeBoolForKey:@"showError"] : YES;
        _showResult = [coder decodeBoolForKey:@"showResult"];
        _delayed = [coder decodeBoolForKey:@"delayed"];
    } else {
        int version = (int)[coder versionForClassName:@"ZNInterpCode"];
        if (version > kCodeVersion || version < 0) {
            [self release];
            [NSException raise:NSInvalidArgumentException
                        format:@"ZNInterpCode: unknown archive version %d", version];
        }
        if (version >= 400) {
            if (!(self = [super initWithCoder:coder]))
                return nil;
            [coder decodeValuesOfObjCTypes:"cccc", &_execOnAwake, &_showError, &_showResult,
                                           &_delayed];
            [self setAuxObject:[coder decodeObject]];
        } else {
            if (!(self = [self init]))
                return nil;
            [self _readOlderFields:coder version:version];
            [self _adoptOlderClass];
        }
    }
    _awoken = NO;
    [self awakeFromNib];
    return self;
}

- (void)_adoptOlderClass {
    static const char *const older[][2] = {
        {"ZNTclCode", "Tcl"}, {"ZNPerlCode", "Perl"}, {"ZNPyCode", "Py"}};
    for (const auto &entry : older) {
        Class cls = objc_getClass(entry[0]);
        if (cls && [self isKindOfClass:cls]) {
            [self setLanguageName:[NSString stringWithUTF8String:entry[1]]];
            object_setClass(self, [ZNInterpCode class]);
            return;
        }
    }
}

- (void)encodeWithCoder:(NSCoder *)coder {
    if ([coder allowsKeyedCoding]) {
        [coder encodeObject:_languageName forKey:@"languageName"];
        [coder encodeObject:_code forKey:@"code"];
        [coder encodeObject:_auxObject forKey:@"auxObject"];
        [coder encodeBool:_execOnAwake forKey:@"execOnAwake"];
        [coder encodeBool:_showError forKey:@"showError"];
        [coder encodeBool:_showResult forKey:@"showResult"];
        [coder encodeBool:_delayed forKey:@"delayed"];
        return;
    }
    [super encodeWithCoder:coder];
    [coder encodeValuesOfObjCTypes:"cccc", &_execOnAwake, &_showError, &_showResult, &_delayed];
    [coder encodeObject:_auxObject];
}

- (id)imageForViewer {
    return ZNImage_ForClass([self class], nil);
}

- (void)dealloc {
    [NSObject cancelPreviousPerformRequestsWithTarget:self
                                             selector:@selector(executeCode:)
                                               object:self];
    [_auxObject release];
    [_result release];
    [super dealloc];
}

@end
