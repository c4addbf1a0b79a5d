// Menu actions of an interpreter: editor windows and sourcing files, for
// one interpreter and, as class methods, for a language's default one.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNLog.h>
#import <KelAppKit/ZNWInteractor.h>
#import <KelCore/ZNInterp.h>

namespace {
// The windows come with the interactor classes; until they are there the
// action says so instead of failing.
void runWindow(const char *className, SEL selector, id interp) {
    Class cls = NSClassFromString([NSString stringWithUTF8String:className]);
    if (!cls || ![cls respondsToSelector:selector]) {
        ZNLog("%s: not built yet", sel_getName(selector));
        return;
    }
    [cls performSelector:selector withObject:interp];
}

void sourceFiles(ZNInterp *interp) {
    NSOpenPanel *panel = [NSOpenPanel openPanel];
    [panel setCanChooseDirectories:NO];
    [panel setAllowsMultipleSelection:YES];
    [panel setAccessoryView:nil];
    [panel setPrompt:@"Files: "];
    [panel setTitle:[NSString stringWithFormat:@"Source %@", [(id)interp languageName]]];
    NSArray *types =
        [interp respondsToSelector:@selector(sourceFileTypes)] ? [interp sourceFileTypes] : nil;
    if ([panel runModalForTypes:types] != NSOKButton)
        return;
    NSArray *files = [panel filenames];
    for (NSUInteger i = 0; i < [files count]; i++)
        [interp evalFileReportError:[files objectAtIndex:i]];
}
} // namespace

@implementation ZNInterp (Actions)

- (void)newWInteractor:(id)sender {
    (void)sender;
    [ZNWInteractor runForInterp:self];
}

+ (void)newWInteractor:(id)sender {
    (void)sender;
    [ZNWInteractor runForInterp:[self getDefaultInterp]];
}

- (void)newEditWInteractor:(id)sender {
    (void)sender;
    runWindow("ZNEditWInteractor", @selector(runForInterp:), self);
}

- (void)openEditWInteractor:(id)sender {
    (void)sender;
    runWindow("ZNEditWInteractor", @selector(openFileAndRunForInterp:), self);
}

- (void)sourceFile:(id)sender {
    (void)sender;
    sourceFiles(self);
}

+ (void)newEditWInteractor:(id)sender {
    (void)sender;
    runWindow("ZNEditWInteractor", @selector(runForInterp:), [self getDefaultInterp]);
}

+ (void)openEditWInteractor:(id)sender {
    (void)sender;
    if (self == [ZNInterp class]) {
        ZNAssert(self != [ZNInterp class]);
        NSBeep();
        return;
    }
    runWindow("ZNEditWInteractor", @selector(openFileAndRunForInterp:), [self getDefaultInterp]);
}

+ (void)sourceFile:(id)sender {
    (void)sender;
    id interp = [self getDefaultInterp];
    if (interp)
        sourceFiles(interp);
}

@end
