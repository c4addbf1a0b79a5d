// The miscellaneous page of the preferences: indentation, the favourite
// language, the object browser's switches and how much history is saved.
// Each control writes its own value through at once.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNPreferencesPanels.h>
#import <KelAppKit/ZNTextView.h>
#import <KelAppKit/ZNWInteractor.h>
#include <KelAppKit/ZNWindowBuilder.h>

namespace {
NSString *const kBrowserKeys[] = {@"BrowserRegexFilter", @"BrowserHideInspector",
                                  @"BrowserInspectorShowsDescription"};

// The language names as shown: "Py" is shown as "Python".
NSString *shownName(NSString *name) { return [name isEqual:@"Py"] ? @"Python" : name; }
NSString *languageName(NSString *shown) { return [shown isEqual:@"Python"] ? @"Py" : shown; }

void storeInt(NSString *key, int value) {
    [[ZNPreferences sharedPreferences] setObject:[NSString stringWithFormat:@"%d", value]
                                          forKey:key];
}

int storedInt(NSString *key) {
    id value = [[ZNPreferences sharedPreferences] objectForKey:key];
    return [value respondsToSelector:@selector(intValue)] ? [value intValue] : 0;
}

NSControl *senderControl(id sender) {
    // A field's editor sends on behalf of its control.
    if ([sender isKindOfClass:[NSText class]] &&
        [[sender delegate] isKindOfClass:[NSControl class]])
        return [sender delegate];
    return [sender isKindOfClass:[NSControl class]] ? sender : nil;
}
} // namespace

@implementation _ZNMiscPreferences

- (NSString *)title {
    return @"Miscellaneous";
}

- (void)buildView:(NSView *)view {
    Class builder = [ZNWindowBuilder class];
    SEL ok = @selector(ok:);
    [builder labelWithString:@"Indentation:" frame:NSMakeRect(20, 276, 100, 22) inView:view];
    _indentLevel = [builder fieldWithFrame:NSMakeRect(125, 276, 50, 22) inView:view];
    [_indentLevel setTarget:self];
    [_indentLevel setAction:ok];
    _autoIndentSwitch = [builder switchWithTitle:@"Indent automatically"
                                           frame:NSMakeRect(190, 276, 200, 22)
                                          target:self
                                          action:ok
                                          inView:view];
    [builder labelWithString:@"Language:" frame:NSMakeRect(20, 236, 100, 22) inView:view];
    _langPopup = [builder popUpWithTitles:nil
                                    frame:NSMakeRect(125, 236, 160, 24)
                                   target:self
                                   action:ok
                                   inView:view];
    NSString *titles[] = {@"Browser filters by pattern", @"Browser hides the inspector",
                          @"Inspector shows descriptions"};
    NSButton **switches[] = {&_regexSwitch, &_hideInspectorSwitch, &_showDescriptionSwitch};
    for (int i = 0; i < 3; i++)
        *switches[i] = [builder switchWithTitle:titles[i]
                                          frame:NSMakeRect(20, 190 - 30 * i, 300, 22)
                                         target:self
                                         action:ok
                                         inView:view];
    _saveSwitch = [builder switchWithTitle:@"Save history lines:"
                                     frame:NSMakeRect(20, 90, 170, 22)
                                    target:self
                                    action:ok
                                    inView:view];
    _linesField = [builder fieldWithFrame:NSMakeRect(195, 90, 60, 22) inView:view];
    [_linesField setTarget:self];
    [_linesField setAction:ok];
}

- (void)revert:(id)sender {
    (void)sender;
    [_indentLevel setIntValue:[ZNTextView indentWidth]];
    [_autoIndentSwitch setState:[ZNTextView shouldAutoIndent] ? NSOnState : NSOffState];

    [_langPopup removeAllItems];
    [_langPopup addItemWithTitle:@"Unknown"];
    NSArray *names = [ZNInterp availableLanguageNames];
    for (NSUInteger i = 0; i < [names count]; i++)
        [_langPopup addItemWithTitle:shownName([names objectAtIndex:i])];
    NSString *favourite = [ZNInterp favoriteLanguageName];
    NSInteger index = favourite ? [_langPopup indexOfItemWithTitle:shownName(favourite)] : -1;
    [_langPopup selectItemAtIndex:index >= 0 ? index : 0];

    NSButton *switches[] = {_regexSwitch, _hideInspectorSwitch, _showDescriptionSwitch};
    for (int i = 0; i < 3; i++)
        [switches[i] setState:storedInt(kBrowserKeys[i]) ? NSOnState : NSOffState];

    int lines = [ZNWInteractor savesHistory];
    [_saveSwitch setState:lines > 0 ? NSOnState : NSOffState];
    [_linesField setEnabled:lines > 0];
    if (lines > 0)
        [_linesField setIntValue:lines];
}

- (void)ok:(id)sender {
    NSControl *control = senderControl(sender);
    if (control && control == _indentLevel) {
        int width = [_indentLevel intValue];
        storeInt(@"IndentWidth", width < 1 ? 1 : width > 8 ? 8 : width);
        [ZNTextView setIndentWidth:-1];
    } else if (control && control == _autoIndentSwitch) {
        BOOL on = [_autoIndentSwitch state] == NSOnState;
        storeInt(@"AutoIndent", on);
        [ZNTextView setShouldAutoIndent:on];
    } else if (control && control == _langPopup) {
        NSString *name = languageName([_langPopup titleOfSelectedItem]);
        BOOL known = name && [[ZNInterp availableLanguageNames] containsObject:name];
        [ZNInterp setFavoriteLanguageName:known ? name : nil];
    } else if (control && (control == _saveSwitch || control == _linesField)) {
        BOOL on = [_saveSwitch state] == NSOnState;
        int lines = [_linesField intValue];
        // A count typed that is no positive number is refused; revert shows the old one.
        if (!(control == _linesField && lines < 1))
            [ZNWInteractor setSavesHistory:on ? lines : -1];
    } else if (control) {
        NSButton *switches[] = {_regexSwitch, _hideInspectorSwitch, _showDescriptionSwitch};
        for (int i = 0; i < 3; i++)
            if (control == switches[i])
                storeInt(kBrowserKeys[i], [switches[i] state] == NSOnState);
    }
    [self revert:sender];
}

@end
