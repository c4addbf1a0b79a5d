// Menu actions of an interpreter: editor windows and sourcing files, for
// one interpreter and, as class methods, for a language's default one.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNLog.h>
#import <KelAppKit/ZNEditWInteractor.h>
#import <KelAppKit/ZNWInteractor.h>
#import <KelCore/ZNInterp.h>

namespace {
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
    [ZNEditWInteractor runForInterp:self];
}

- (void)openEditWInteractor:(id)sender {
    (void)sender;
    [ZNEditWInteractor openFileAndRunForInterp:self];
}

- (void)sourceFile:(id)sender {
    (void)sender;
    sourceFiles(self);
}

+ (void)newEditWInteractor:(id)sender {
    (void)sender;
    [ZNEditWInteractor runForInterp:[self getDefaultInterp]];
}

+ (void)openEditWInteractor:(id)sender {
    (void)sender;
    if (self == [ZNInterp class]) {
        ZNAssert(self != [ZNInterp class]);
        NSBeep();
        return;
    }
    [ZNEditWInteractor openFileAndRunForInterp:[self getDefaultInterp]];
}

+ (void)sourceFile:(id)sender {
    (void)sender;
    id interp = [self getDefaultInterp];
    if (interp)
        sourceFiles(interp);
}

@end
