// The browser window's actions that reach outside the browser: the
// interactor, the information panel and the interpreter inspectors use.

#include <KelCore/ZNException.h>
#import <KelAppKit/ZNPreferencesPanels.h>
#import <KelBrowser/KelBrowser.h>

#include <KelAppKit/KelAppKitChoice.h>
#include <KelAppKit/ZNInterpSelectPanel.h>
#include "ZNYBRegistrationOff.h"

#include <KelAppKit/ZNWInteractor.h>
#include <KelCore/ZNConfig.h>
#include <KelCore/ZNInterp.h>

@implementation ZNKelBrowser (Actions)

- (void)showInteractor:(id)sender {
    if ([NSApp respondsToSelector:@selector(showInteractor:)]) {
        [NSApp performSelector:@selector(showInteractor:) withObject:sender];
        return;
    }
    ZNWInteractor *interactor = [[ZNWInteractor allocWithZone:[self zone]] init];
    if (!interactor)
        return;
    // A released-when-closed interactor owns itself from here on.
    [interactor setReleasedWhenClosed:YES];
    [interactor run:sender];
}

- (void)showInfoPanel:(id)sender {
    [NSApp sendAction:@selector(showVantorInfoPanel:) to:nil from:sender];
}

// The favourite language's default interpreter, else the one the user picks
// (offering once to make its language the favourite); nil when none.
+ (id)getDefaultInterp {
    ZNYBRegistrationOff off;
    id interp = nil;
    ZNGuard([&] {
        NSString *favourite = [ZNInterp favoriteLanguageName];
        if ([favourite length] && [ZNInterp loadLanguageName:favourite])
            interp = [ZNInterp getDefaultInterpForLanguageName:favourite];
    });
    if (interp)
        return interp;
    ZNGuard([&] {
        interp = [_ZNInterpSelectPanel getInterpByRunningModalWithTitle:@"Language for browser..."
                                                              forClient:nil];
    });
    if (!interp)
        return nil;
    NSString *language =
        [interp respondsToSelector:@selector(languageName)] ? [interp languageName] : nil;
    if ([language length] && !ZNRegistry_Read2("Vantor", "FavoriteLanguage")) {
        ZNRegistry_Write("Vantor", "FavoriteLanguage", "Asked");
        NSString *message =
            [NSString stringWithFormat:@"Do you want to make \"%@\" be your favorite language?\n\n"
                                       @"(You may change this preference in the Vantor "
                                       @"preferences panel.)",
                                       language];
        if (KelAppKit_Choose("Language Preference", [message UTF8String], "Make it favorite", "No",
                             nullptr) == KelAppKitChoiceDefault) {
            [ZNInterp setFavoriteLanguageName:language];
            [(_ZNPreferencesPanel *)[_ZNPreferencesPanel sharedInstance] update];
        }
    }
    return interp;
}

@end
