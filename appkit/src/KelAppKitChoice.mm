// Alerts that ask, answered from the environment in tests.
#include <KelAppKit/KelAppKitChoice.h>

#include "KelAppKitPrivate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
NSString *text(const char *s) { return s ? [NSString stringWithUTF8String:s] : nil; }
} // namespace

KelAppKitChoice KelAppKit_Choose(const char *title, const char *message, const char *defaultButton,
                                 const char *alternate, const char *other) {
    const char *mode = getenv("KEL_TEST_ALERTS");
    if (mode && strcmp(mode, "log") == 0) {
        const char *answer = getenv("KEL_TEST_ALERT_CHOICE");
        KelAppKitChoice choice = KelAppKitChoiceDefault;
        if (answer && strcmp(answer, "alternate") == 0 && alternate)
            choice = KelAppKitChoiceAlternate;
        else if (answer && strcmp(answer, "other") == 0 && other)
            choice = KelAppKitChoiceOther;
        fprintf(stderr, "ALERT: %s: %s [%s|%s|%s] %s\n", title ? title : "", message ? message : "",
                defaultButton ? defaultButton : "", alternate ? alternate : "", other ? other : "",
                choice == KelAppKitChoiceDefault     ? "default"
                : choice == KelAppKitChoiceAlternate ? "alternate"
                                                     : "other");
        fflush(stderr);
        return choice;
    }
    ZNPoolScope pool;
    NSInteger answer = NSRunAlertPanel(text(title), @"%@", text(defaultButton), text(alternate),
                                       text(other), message ? text(message) : @"");
    if (answer == NSAlertAlternateReturn)
        return KelAppKitChoiceAlternate;
    if (answer == NSAlertOtherReturn)
        return KelAppKitChoiceOther;
    return KelAppKitChoiceDefault;
}

NSString *KelAppKit_RunPathPanel(id panel, NSArray *types) {
    const char *mode = getenv("KEL_TEST_ALERTS");
    if (mode && strcmp(mode, "log") == 0) {
        const char *path = getenv("KEL_TEST_PANEL_PATH");
        fprintf(stderr, "PANEL: %s\n", [[panel title] UTF8String]);
        fflush(stderr);
        return path && *path ? [NSString stringWithUTF8String:path] : nil;
    }
    if ([panel isKindOfClass:[NSOpenPanel class]]) {
        NSOpenPanel *open = (NSOpenPanel *)panel;
        if ([open runModalForTypes:types] != NSOKButton || [[open filenames] count] == 0)
            return nil;
        return [[open filenames] objectAtIndex:0];
    }
    if ([panel runModal] != NSOKButton)
        return nil;
    return [panel filename];
}
