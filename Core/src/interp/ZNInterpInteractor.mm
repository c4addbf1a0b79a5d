// Printing and reading through the interactor that drives an interpreter,
// the viewer conveniences and publication to other processes.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNValue.h>

#import <KelCore/ZNReceptionist.h>

#include <stdio.h>

// What the interpreter sends to its interactor and to the interactor's window.
@protocol ZNInterpInteractorMessages
- (void)printOut:(NSString *)string;
- (NSString *)readLineWithPrompt:(NSString *)prompt
                             and:(NSString *)other
                     defaultText:(NSString *)text;
- (id)window;
- (void)displayIfNeeded;
@end

@implementation ZNInterp (ZNInteractorStuff)

- (id)_setInteractor:(id)interactor {
    _interactor = interactor;
    return self;
}

- (id)_interactor {
    return _interactor;
}

- (void)printString:(NSString *)string {
    id<ZNInterpInteractorMessages> interactor = _interactor;
    if (interactor) {
        [interactor printOut:string];
        if ([(id)interactor respondsToSelector:@selector(window)])
            [(id<ZNInterpInteractorMessages>)[interactor window] displayIfNeeded];
    } else {
        const char *text = [string lossyCString];
        printf("%s", text ? text : "");
    }
}

- (void)printf:(NSString *)format, ... {
    va_list arguments;
    va_start(arguments, format);
    NSString *string = [[NSString alloc] initWithFormat:format arguments:arguments];
    va_end(arguments);
    [self printString:string];
    [string release];
}

- (NSString *)inputString:(NSString *)prompt {
    id<ZNInterpInteractorMessages> interactor = _interactor;
    if (!interactor)
        [NSException raise:NSGenericException format:@"cannot inputString: no interactor"];
    return [interactor readLineWithPrompt:prompt and:@"" defaultText:@""];
}

@end

@implementation ZNInterp (ZNAppKitStuff)

+ (NSString *)keyNamePrefix {
    return @"var";
}

+ (id)imageForViewer {
    return ZNImage_ForClass(self, nil);
}

@end

@implementation ZNInterp (Remote)

- (void)vend {
    [[ZNReceptionist sharedReceptionist]
        setObject:self
           forKey:[NSString stringWithFormat:@"Kel%@Interp", [self languageName]]];
}

@end
