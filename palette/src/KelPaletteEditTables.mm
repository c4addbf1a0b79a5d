// The languages' edit tables: read from the palette's Resources once per
// language, checked whole, kept for the life of the process.
#import <KelPalette/KelPaletteEditTables.h>
#import <KelPalette/ZNInterpNibProxyEdit.h>

#import "KelPalettePrivate.h"

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNFormatCheck.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNRegexCategories.h>

namespace {

// Language name to table, or to NSNull for a table that was skipped.
NSMutableDictionary *tables = nil;

NSString *const kKeys[] = {
    @"Template",      @"ActionTemplate",       @"ActionEdit",           @"ActionFind",
    @"ActionRename",  @"ActionInsertLocation", @"MethodInsertLocation", @"ExtendSelfTemplate",
    @"MethodTemplate"};
// Entries formatted with the action name; the pattern ones compiled with a sample.
NSString *const kFormats[] = {@"ActionTemplate", @"ActionEdit", @"ActionFind", @"ActionRename",
                              @"ActionInsertLocation"};
NSString *const kPatterns[] = {@"ActionEdit", @"ActionFind", @"ActionRename",
                               @"ActionInsertLocation", @"MethodInsertLocation"};

bool isPlainLanguageName(NSString *name) {
    NSUInteger length = [name length];
    if (length == 0 || length > 64)
        return false;
    for (NSUInteger i = 0; i < length; i++) {
        unichar c = [name characterAtIndex:i];
        if (c >= 128 || !(isalnum(c) || c == '_'))
            return false;
    }
    return true;
}

// A format of the table takes up to three objects and nothing else.
bool isObjectFormat(NSString *format, NSString **why) {
    ZNDStrHolder types, err;
    int count = ZNFormat_ArgumentTypes([format UTF8String], 1, &types, &err);
    if (count < 0) {
        *why = [NSString stringWithUTF8String:err.c_str()];
        return false;
    }
    for (int i = 0; i < count; i++)
        if (types.c_str()[i] != '@') {
            *why = @"takes other values than the name";
            return false;
        }
    if (count > 3) {
        *why = @"takes more than three values";
        return false;
    }
    return true;
}

NSString *format(NSString *entry, NSString *argument) {
    return [NSString stringWithFormat:entry, argument, argument, argument];
}

// Why a parsed table cannot be used, or nil.
NSString *tableFault(id table) {
    if (![table isKindOfClass:[NSDictionary class]])
        return @"not a strings table";
    for (NSString *key : kKeys) {
        id entry = [table objectForKey:key];
        if (!entry)
            return [NSString stringWithFormat:@"no entry %@", key];
        if (![entry isKindOfClass:[NSString class]])
            return [NSString stringWithFormat:@"entry %@ is not text", key];
    }
    for (NSString *key : kFormats) {
        NSString *why = nil;
        if (!isObjectFormat([table objectForKey:key], &why))
            return [NSString stringWithFormat:@"entry %@: %@", key, why];
    }
    for (NSString *key : kPatterns) {
        NSString *entry = [table objectForKey:key];
        bool formatted = [key hasPrefix:@"Action"] && ![key isEqual:@"ActionInsertLocation"];
        NSString *pattern = formatted ? format(entry, @"sample:") : entry;
        if ([key isEqual:@"ActionInsertLocation"])
            pattern = format(entry, nil);
        if ([pattern length] && ![pattern isValidRegex])
            return [NSString stringWithFormat:@"entry %@ is not a valid pattern", key];
    }
    return nil;
}

struct Load {
    NSString *path;
    id table;
};

void parseTable(void *context) {
    Load *load = static_cast<Load *>(context);
    NSString *text = [NSString stringWithContentsOfFile:load->path];
    load->table = text ? [text propertyListFromStringsFileFormat] : nil;
}

// The table of the palette's Resources, or nil after one logged line.
NSDictionary *readTable(NSString *language) {
    NSBundle *bundle = [NSBundle bundleForClass:[KelPalette class]];
    ZNAssert(bundle != nil);
    NSString *path = [bundle pathForResource:language ofType:@"strings"];
    if (!path) {
        ZNWarning("KelPalette: no edit table for %s", [language UTF8String]);
        return nil;
    }
    Load load = {path, nil};
    NSString *fault = nil;
    if (id failure = ZNException_Guard(parseTable, &load))
        fault = [failure respondsToSelector:@selector(reason)] ? [failure reason] : @"unreadable";
    else if (!load.table)
        fault = @"unreadable";
    else
        fault = tableFault(load.table);
    if (fault) {
        ZNWarning("KelPalette: skipping the edit table %s: %s", [path UTF8String],
                  [fault UTF8String]);
        return nil;
    }
    return load.table;
}

} // namespace

NSDictionary *KelPalette_EditTable(NSString *languageName) {
    if (!isPlainLanguageName(languageName))
        return nil;
    id table = [tables objectForKey:languageName];
    if (!table) {
        table = readTable(languageName);
        if (table)
            [ZNInterpNibProxy _setEditTable:table forLanguageName:languageName];
        else {
            if (!tables)
                tables = [[NSMutableDictionary alloc] initWithCapacity:3];
            [tables setObject:[NSNull null] forKey:languageName];
        }
    }
    return [table isKindOfClass:[NSDictionary class]] ? table : nil;
}

NSString *KelPalette_EditTableEntry(NSString *languageName, NSString *key) {
    id entry = [KelPalette_EditTable(languageName) objectForKey:key];
    return [entry isKindOfClass:[NSString class]] ? entry : nil;
}

BOOL KelPalette_IsActionName(NSString *name) {
    if (![name isKindOfClass:[NSString class]])
        return NO;
    NSUInteger length = [name length];
    if (length == 0 || length > 255)
        return NO;
    for (NSUInteger i = 0; i < length; i++) {
        unichar c = [name characterAtIndex:i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!(letter || (i > 0 && (digit || c == ':'))))
            return NO;
    }
    return YES;
}

NSString *KelPalette_RegexEscape(NSString *text) {
    NSMutableString *escaped = [NSMutableString stringWithCapacity:[text length]];
    NSUInteger length = [text length];
    for (NSUInteger i = 0; i < length; i++) {
        unichar c = [text characterAtIndex:i];
        if (c < 128 && strchr("\\.[]*+?^$", (char)c))
            [escaped appendString:@"\\"];
        [escaped appendFormat:@"%C", c];
    }
    return escaped;
}

@implementation ZNInterpNibProxy (EditTables)

// A table given here is checked as one read from the Resources: a faulty
// one is refused with a logged line and the stored one stays.
+ (void)_setEditTable:(NSDictionary *)table forLanguageName:(NSString *)name {
    if (!table || !name)
        return;
    bool plain = [name isKindOfClass:[NSString class]] && isPlainLanguageName(name);
    NSString *fault = plain ? tableFault(table) : @"not a language name";
    if (fault) {
        ZNWarning("KelPalette: refusing an edit table for %s: %s", [[name description] UTF8String],
                  [fault UTF8String]);
        return;
    }
    if (!tables)
        tables = [[NSMutableDictionary alloc] initWithCapacity:3];
    if ([[tables objectForKey:name] isKindOfClass:[NSDictionary class]])
        ZNWarning("Replacing edit table for %s", [name UTF8String]);
    // A copy: a table changed later by its giver is not checked again.
    [tables setObject:[[table copy] autorelease] forKey:name];
}

+ (NSDictionary *)editTableForLanguageName:(NSString *)name {
    return KelPalette_EditTable(name);
}

@end
