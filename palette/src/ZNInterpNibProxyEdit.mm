// Action handlers in an interpreter object's code, through its language's
// edit table.  Names are checked before they reach a template or a pattern.
#import <KelPalette/KelPaletteEditTables.h>
#import <KelPalette/ZNCodeIBEditor.h>
#import <KelPalette/ZNInterpNibProxyEdit.h>

#import "KelPalettePrivate.h"
#include <KelAppKit/KelAppKitChoice.h>

#import <InterfaceBuilder/IBDocuments.h>
#import <KelAppKit/KelAppKit.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNRegexCategories.h>

@interface NSObject (KelPaletteEditSenders)
- (id)nibImplementation:(BOOL)create;
- (BOOL)isConnecting;
- (void)stopConnecting;
@end

namespace {

bool checkedName(NSString *name) {
    if (KelPalette_IsActionName(name))
        return true;
    NSString *shown = [name isKindOfClass:[NSString class]] ? name : [name description];
    ZNWarning("KelPalette: \"%s\" is not an action name",
              [[shown stringByReplacingOccurrencesOfString:@"\n" withString:@"\\n"] UTF8String]);
    return false;
}

NSString *formatted(NSString *entry, NSString *argument) {
    return entry ? [NSString stringWithFormat:entry, argument, argument, argument] : nil;
}

void stopConnecting(void) {
    if ([NSApp respondsToSelector:@selector(stopConnecting)])
        [(id)NSApp stopConnecting];
}

void showRange(id editor, NSRange range) {
    stopConnecting();
    [editor setSelectedRange:range];
    [editor scrollRangeToVisible:range];
}

} // namespace

@implementation ZNInterpNibProxy (Edit)

- (NSDictionary *)editTable {
    return [ZNInterpNibProxy editTableForLanguageName:[self languageName]];
}

// The editor of the proxy in the active document, opened and activated.
- (id)_openCodeEditor {
    id document = KelPalette_ActiveDocument();
    id<IBEditors> editor = [document respondsToSelector:@selector(openEditorForObject:)]
                               ? [document openEditorForObject:self]
                               : nil;
    ZNAssert(editor != nil);
    [editor activate];
    return editor;
}

- (NSString *)_sourceCode {
    id holder = [self respondsToSelector:@selector(nibImplementation:)]
                    ? [self nibImplementation:NO]
                    : self;
    NSString *code = holder == self ? [self sourceCode] : [holder sourceCode];
    if ([code length])
        return code;
    NSDictionary *table = [self editTable];
    NSString *entry = [table objectForKey:@"Template"];
    ZNAssert(table == nil || entry != nil);
    return entry ? entry : @"";
}

- (void)_setSourceCode:(NSString *)code {
    id holder = [self respondsToSelector:@selector(nibImplementation:)]
                    ? [self nibImplementation:YES]
                    : self;
    ZNAssert(holder != nil);
    if (holder == self)
        [self setSourceCode:code];
    else
        [holder setSourceCode:code];
}

- (NSString *)_actionEntry:(NSString *)key name:(NSString *)name escaped:(BOOL)escape {
    if (!checkedName(name))
        return nil;
    NSString *entry = [[self editTable] objectForKey:key];
    return formatted(entry, escape ? KelPalette_RegexEscape(name) : name);
}

- (NSString *)_getTemplateForActionName:(NSString *)name {
    return [self _actionEntry:@"ActionTemplate" name:name escaped:NO];
}

- (NSString *)_getEditRegexForActionName:(NSString *)name {
    return [self _actionEntry:@"ActionEdit" name:name escaped:YES];
}

- (NSString *)_getFindRegexForActionName:(NSString *)name {
    return [self _actionEntry:@"ActionFind" name:name escaped:YES];
}

- (NSString *)_getRenameRegexForActionName:(NSString *)name {
    return [self _actionEntry:@"ActionRename" name:name escaped:YES];
}

- (long)_getInsertLocation {
    NSString *code = [self _sourceCode];
    NSString *pattern = formatted([[self editTable] objectForKey:@"ActionInsertLocation"], nil);
    if (![pattern length])
        return (long)[code length];
    NSRange found = [code rangeOfRegex:pattern];
    return found.location == NSNotFound ? (long)[code length] : (long)found.location;
}

- (BOOL)_canDoRegex {
    NSString *code = [self _sourceCode];
    if ([code canBeConvertedToEncoding:NSASCIIStringEncoding])
        return YES;
    if (KelAppKit_Choose("", "Code contains non-ascii characters.  Convert to plain ascii text?",
                         "Convert", "No", nullptr) != KelAppKitChoiceDefault)
        return NO;
    NSData *plain = [code dataUsingEncoding:NSASCIIStringEncoding allowLossyConversion:YES];
    NSString *converted = [[[NSString alloc] initWithData:plain
                                                 encoding:NSASCIIStringEncoding] autorelease];
    if (!converted)
        return NO;
    [self _setSourceCode:converted];
    // Asked once: code that still is not plain text (not stored) is not searched.
    return [[self _sourceCode] canBeConvertedToEncoding:NSASCIIStringEncoding];
}

- (BOOL)addActionName:(NSString *)name {
    NSString *handler = [self _getTemplateForActionName:name];
    ZNAssert(handler != nil || !KelPalette_IsActionName(name));
    if (![handler length])
        return NO;
    NSString *code = [self _sourceCode];
    long location = [self _getInsertLocation];
    if (location < 0 || location > (long)[code length])
        location = (long)[code length];
    NSMutableString *changed = [[code mutableCopy] autorelease];
    [changed insertString:handler atIndex:(NSUInteger)location];
    [self _setSourceCode:changed];

    NSString *edit = [self _getEditRegexForActionName:name];
    if (![edit length])
        return NO;
    NSRange inserted = NSMakeRange((NSUInteger)location, [handler length]);
    NSRange found = [changed rangeOfRegex:edit range:inserted];
    if (found.location == NSNotFound)
        return [self selectActionName:name];
    showRange([self _openCodeEditor], found);
    return YES;
}

- (BOOL)selectActionName:(NSString *)name {
    if (![self _canDoRegex])
        return NO;
    NSString *find = [self _getFindRegexForActionName:name];
    if (![find length])
        return NO;
    NSString *code = [self _sourceCode];
    NSRange found = [code rangeOfRegex:find];
    if (found.location == NSNotFound)
        return NO;
    Class language = [ZNInterp getClassForLanguageName:[self languageName]];
    if ([language respondsToSelector:@selector(expressionRange:forRange:)])
        found = [language expressionRange:code forRange:found];
    showRange([self _openCodeEditor], found);
    return YES;
}

- (void)renameActionName:(NSString *)oldName toName:(NSString *)newName {
    if (!checkedName(newName) || ![self _canDoRegex])
        return;
    NSString *rename = [self _getRenameRegexForActionName:oldName];
    if (![rename length])
        return;
    NSString *code = [self _sourceCode];
    NSUInteger count = [code numOfRegex:rename];
    if (count < 1)
        return;
    [self _openCodeEditor];
    stopConnecting();
    NSString *question =
        [NSString stringWithFormat:@"Replace %lu occurences of \"%@\" with \"%@\"?",
                                   (unsigned long)count, oldName, newName];
    if (KelAppKit_Choose("", [question UTF8String], "Replace", "No", nullptr) !=
        KelAppKitChoiceDefault)
        return;
    NSString *renamed = [code stringByReplacingEveryOccurrenceOfRegex:rename withString:newName];
    if (!renamed)
        return;
    [self _setSourceCode:renamed];
    [self selectActionName:newName];
}

- (void)removeActionName:(NSString *)name {
    if (![self selectActionName:name])
        return;
    NSString *message =
        [NSString stringWithFormat:@"You may also want to remove implementation for \"%@\".", name];
    KelAppKit_Alert("", [message UTF8String]);
}

- (void)editActionName:(NSString *)name forObject:(id)sender {
    if (!checkedName(name) || ![self _canDoRegex])
        return;
    NSString *handler = formatted([[self editTable] objectForKey:@"ActionTemplate"], @"");
    if (![handler length])
        return;
    id<IBEditors> editor = [self _openCodeEditor];
    if (![self selectActionName:name]) {
        BOOL create;
        if ([sender respondsToSelector:@selector(action)]) {
            NSString *question = [NSString
                stringWithFormat:@"No action implementation for \"%@\".  Create it?", name];
            create = KelAppKit_Choose("", [question UTF8String], "Create", "No", nullptr) ==
                     KelAppKitChoiceDefault;
        } else {
            NSString *question = [NSString
                stringWithFormat:
                    @"Object %@ \"%@\" does not perform actions.  Create action implementation "
                    @"anyway?",
                    [KelPalette nameForObject:sender], name];
            create = KelAppKit_Choose("", [question UTF8String], "No", "Create", nullptr) ==
                     KelAppKitChoiceAlternate;
        }
        if (create && [self addActionName:name])
            [editor activate];
    }
    stopConnecting();
}

@end
