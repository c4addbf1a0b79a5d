// "functions", "globals", "constants" and "types": the core's C-function
// registry, its typedefs and the C-type tables of the loaded languages; and
// the inspector that shows a datum's declaration and value and writes a
// global only after its whole text converted.
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBDatum.h>

#include "ZNYBElfSymbols.h"
#include "ZNYBCountText.h"

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>
#include <KelCore/ZNValue.h>

#include <objc/runtime.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
const unsigned kCheckFlag = 0x40000;
NSString *const kTitles[] = {@"functions", @"globals", @"constants", @"types"};
NSString *const kImages[] = {@"function", @"global", @"constant", @"type"};
const int kKinds[] = {ZNCFUN_FUNCTION, ZNCFUN_GLOBAL, ZNCFUN_CONSTANT, 0};

NSString *text(const char *c) { return c ? [NSString stringWithUTF8String:c] : @""; }

ZNLang *valueLanguage() {
    id interp = [ZNKelBrowser getDefaultInterp];
    return interp ? [interp _languageTable] : nullptr;
}

Class valueClass() {
    id interp = [ZNKelBrowser getDefaultInterp];
    return interp ? [[interp class] interpValueClass] : Nil;
}

// The encoding with the member name and qualifiers skipped.
const char *bareEncoding(const char *encoding) {
    return encoding ? ZNType_SkipQualifiers(ZNType_SkipName(encoding)) : nullptr;
}

// The encoding a named declaration unparses from.
std::string namedEncoding(const ZNCFunEntry *entry, bool constant) {
    std::string encoding = entry->typeText ? entry->typeText : "";
    std::string quoted = std::string("\"") + entry->name + "\"";
    if (entry->kind == ZNCFUN_FUNCTION) {
        if (encoding.rfind("<\"?\"", 0) == 0)
            encoding.replace(1, 3, quoted);
        else if (encoding.rfind("<", 0) == 0)
            encoding.insert(1, quoted);
        return encoding;
    }
    if (encoding.rfind("\"", 0) != 0)
        encoding = quoted + encoding;
    if (constant && entry->kind == ZNCFUN_CONSTANT) {
        size_t after = encoding.find('"', 1) + 1;
        if (encoding.size() <= after || encoding[after] != 'r')
            encoding.insert(after, "r");
    }
    return encoding;
}

// A type row's encoding: a language type's own, else the typedef's parsed;
// false with the parser's message.
bool typeEncoding(ZNYBCDatum *datum, ZNLang *lang, std::string &encoding) {
    if ([datum datumValue]) {
        encoding = [datum datumValue];
        return true;
    }
    const char *name = [[datum stringValue] UTF8String];
    // A typedef's own entry first: a name with blanks does not parse as C.
    if (const char *known = ZNTypedef_Lookup(name)) {
        encoding = known;
        return true;
    }
    ZNDStrHolder parsed;
    bool ok = ZNCDecl_ParseParams(lang, name, &parsed) == 0;
    encoding = parsed.c_str() ? parsed.c_str() : "";
    return ok;
}

NSString *declarationOf(ZNYBCDatum *datum, bool constant) {
    ZNLang *lang = valueLanguage();
    ZNDStrHolder out, err;
    const char *name = [[datum stringValue] UTF8String];
    if ([datum datumType] < 3) {
        ZNCFunEntry *entry = ZNCFun_Lookup(name, 1, &err);
        if (!entry)
            return [NSString stringWithFormat:@"ERROR: %s", err.c_str()];
        std::string encoding = namedEncoding(entry, constant);
        if (ZNUnparse_Type(lang, encoding.c_str(), &out, 2) != 0) {
            ZNAssert(0);
            return [NSString stringWithFormat:@"ERROR: %s", out.c_str()];
        }
        return text(out.c_str());
    }
    std::string encoding;
    if (!typeEncoding(datum, lang, encoding))
        return [NSString stringWithFormat:@"ERROR: %s", encoding.c_str()];
    if (ZNUnparse_Type(lang, encoding.c_str(), &out, 3) != 0)
        return [NSString stringWithFormat:@"ERROR: %s", out.c_str()];
    if (ZNOpt_Expert == 6)
        return [NSString stringWithFormat:@"ENCODING: %s\n%s", encoding.c_str(), out.c_str()];
    return text(out.c_str());
}

ZNYBCDatum *newDatum(ZNYBCell *parent, int type, NSString *title) {
    ZNYBCDatum *cell = [[[ZNYBCDatum allocWithZone:[parent zone]] init] autorelease];
    [cell setBrowser:[parent browser]];
    [cell setDatumType:type];
    [cell setStringValue:title];
    return cell;
}

struct Listing {
    int kind;
    std::vector<NSString *> names;
};

int collectEntry(void *context, ZNCFunEntry *entry, void *) {
    auto *listing = static_cast<Listing *>(context);
    if (entry->name && entry->kind == listing->kind && strncmp(entry->name, "_cf_", 4) != 0)
        listing->names.push_back(text(entry->name));
    return 0;
}

int collectTypedef(void *context, const char *key, void *) {
    if (key)
        static_cast<Listing *>(context)->names.push_back(text(key));
    return 0;
}

void appendSorted(NSMutableArray *rows, ZNYBCell *parent, int type, Listing &listing,
                  NSUInteger start) {
    for (NSString *name : listing.names)
        ZNYB_SortedInsertCellIntoArray(newDatum(parent, type, name), rows, (int)start);
}

NSTextView *textView(NSView *parent, NSRect frame) {
    NSScrollView *scroll = [[[NSScrollView alloc] initWithFrame:frame] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    NSTextView *view = [[[NSTextView alloc]
        initWithFrame:NSMakeRect(0, 0, [scroll contentSize].width, [scroll contentSize].height)]
        autorelease];
    [view setAutoresizingMask:NSViewWidthSizable];
    [view setRichText:NO];
    [scroll setDocumentView:view];
    [parent addSubview:scroll];
    return view;
}
} // namespace

void ZNYB_AddDatumCategories(NSMutableArray *categories) {
    for (int type = 0; type < 4; type++) {
        ZNYBCCDatum *category = [[[ZNYBCCDatum allocWithZone:[categories zone]] init] autorelease];
        [category setDatumType:type];
        [categories addObject:category];
    }
}

@implementation ZNYBCCDatum
- (void)setDatumType:(int)type {
    _flags = (unsigned)type & 3;
}
- (int)datumType {
    return (int)(_flags & 3);
}
- (NSString *)stringValue {
    int type = [self datumType];
    return kTitles[type];
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    int type = [self datumType];
    NSUInteger start = [rows count];
    Listing listing{kKinds[type], {}};
    if (type < 3)
        ZNCFun_Enumerate(&listing, collectEntry, nullptr);
    else
        ZNTypedef_Enumerate(&listing, collectTypedef, nullptr);
    appendSorted(rows, parent, type, listing, start);
    int counted = (int)([rows count] - start);
    if (type == 3) {
        for (ZNLang *lang = ZNLang_First(); lang; lang = ZNLang_Next(lang)) {
            if (!lang->name || strcmp(lang->name, "ObjC") == 0)
                continue;
            NSUInteger section = [rows count];
            ZNHashSearch search;
            for (ZNHashEntry *entry = ZNHash_FirstEntry(&lang->typesByName, &search); entry;
                 entry = ZNHash_NextEntry(&search)) {
                auto *record = static_cast<ZNCTypeRecord *>(ZNHash_GetValue(entry));
                if (!record || !record->name)
                    continue;
                ZNYBCDatum *cell = newDatum(parent, 3, text(record->name));
                [cell setDatumValue:record->encoding];
                ZNYB_SortedInsertCellIntoArray(cell, rows, (int)section);
            }
            ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:[rows zone]] init] autorelease];
            const char *shown = strlen(lang->name) > 3 ? lang->name + 3 : lang->name;
            [label setStringValue:ZNYB_CountText((int)([rows count] - section),
                                                 [NSString stringWithFormat:@"%s types", shown])];
            [rows insertObject:label atIndex:section];
        }
    }
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:[rows zone]] init] autorelease];
    [label setStringValue:ZNYB_CountText(counted, [self stringValue])];
    [rows insertObject:label atIndex:start];
}
@end

@implementation ZNYBCDatum
- (void)setDatumType:(int)type {
    _flags = (unsigned)type & 3;
}
- (int)datumType {
    return (int)(_flags & 3);
}
- (void)setDatumValue:(const char *)encoding {
    free(_value);
    _value = encoding ? strdup(encoding) : nullptr;
}
- (const char *)datumValue {
    return _value;
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)category;
    [names addObject:@"ZNYBDatumInspector"];
    return @"ZNYBDatumInspector";
}
- (NSImage *)getCellImage {
    int type = [self datumType];
    return [ZNKelBrowser getImageNamed:kImages[type]];
}
- (NSString *)descriptionForInspector {
    return declarationOf(self, false);
}
- (void)dealloc {
    free(_value);
    [super dealloc];
}
@end

@interface ZNYBDatumInspector (Store)
- (void)_store:(NSString *)textValue as:(const char *)bare at:(void *)address name:(NSString *)name;
@end

@implementation ZNYBDatumInspector
+ (NSString *)inspectorName {
    return @"C Datum/Type";
}
- (BOOL)wantsButtons {
    return YES;
}
// Without its nib the inspector lays its views out in code.
- (id)init {
    if (!(self = [super init]))
        return nil;
    if ([self loadNib:@"ZNYBDatumInspector"] && window)
        return self;
    // The declaration keeps its height at the top; the value takes the rest
    // above the inspector window's OK and Revert buttons.
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 292, 260)
                                         styleMask:NSTitledWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:YES];
    [window setMinSize:NSMakeSize(240, 220)];
    NSView *content = [window contentView];
    _nameField = [[[NSTextField alloc] initWithFrame:NSMakeRect(8, 232, 276, 20)] autorelease];
    [_nameField setEditable:NO];
    [_nameField setBordered:NO];
    [_nameField setDrawsBackground:NO];
    [_nameField setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [content addSubview:_nameField];
    _descriptionText = textView(content, NSMakeRect(8, 132, 276, 92));
    [[_descriptionText enclosingScrollView]
        setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [_descriptionText setEditable:NO];
    _valueText = textView(content, NSMakeRect(8, 40, 276, 86));
    [_valueText setDelegate:self];
    return self;
}
- (NSTextField *)nameField {
    return _nameField;
}
- (NSTextView *)descriptionText {
    return _descriptionText;
}
- (NSTextView *)valueText {
    return _valueText;
}
- (ZNYBCDatum *)_datum {
    if (![info isKindOfClass:[ZNYBCDatum class]]) {
        ZNAssert(info == nil);
        return nil;
    }
    return info;
}
- (NSString *)_valueFor:(ZNYBCDatum *)datum entry:(ZNCFunEntry *)entry editable:(BOOL *)editable {
    *editable = NO;
    if ([datum datumType] == 3) {
        std::string encoding;
        if (!typeEncoding(datum, valueLanguage(), encoding))
            return [NSString stringWithFormat:@"ERROR: %s", encoding.c_str()];
        return text(encoding.c_str());
    }
    if (!entry)
        return @"?";
    if (entry->kind == ZNCFUN_FUNCTION)
        return [NSString stringWithFormat:@"address=%p", entry->address];
    if (!entry->address)
        return @"[NULL pointer]";
    const char *bare = bareEncoding(entry->typeText);
    if (!bare || *bare == 'v')
        return @"[cannot dereference void pointer]";
    Class values = valueClass();
    if (!values)
        return @"[no scripting language for values]";
    NSString *shown = nil;
    id raised = ZNGuard([&] {
        shown = [[values valueForDatumType:bare atAddress:entry->address
                                     flags:kCheckFlag] representation];
    });
    if (raised)
        return [NSString stringWithFormat:@"%@: %@", [datum stringValue],
                                          [raised isKindOfClass:[NSException class]]
                                              ? [raised reason]
                                              : [raised description]];
    *editable = entry->kind == ZNCFUN_GLOBAL;
    return shown ? shown : @"";
}
- (NSString *)_declarationLine:(ZNYBCDatum *)datum entry:(ZNCFunEntry *)entry {
    const char *name = [[datum stringValue] UTF8String];
    static const char prefixes[] = {'&', '$', '='};
    if ([datum datumType] == 3) {
        // Every blank of the name as '~', so the line reads back as the same name.
        std::string encoding, key = name;
        if (!typeEncoding(datum, valueLanguage(), encoding))
            return nil;
        for (char &c : key)
            if (c == ' ')
                c = '~';
        return [NSString stringWithFormat:@"%%%s %s", key.c_str(), encoding.c_str()];
    }
    if (!entry)
        return nil;
    int kind = [datum datumType];
    char prefix = prefixes[kind];
    const char *type = entry->typeText ? entry->typeText : "";
    if (entry->kind == ZNCFUN_CONSTANT) {
        ZNAssert(entry->symbol != nullptr);
        return [NSString
            stringWithFormat:@"%c%s %s %s", prefix, name, type, entry->symbol ? entry->symbol : ""];
    }
    if (entry->symbol && strcmp(entry->symbol, name) != 0)
        return [NSString stringWithFormat:@"%c%s %s %s", prefix, name, type, entry->symbol];
    return [NSString stringWithFormat:@"%c%s %s", prefix, name, type];
}
- (void)revert:(id)sender {
    ZNYBCDatum *datum = [self _datum];
    if (!datum) {
        [super revert:sender];
        return;
    }
    ZNCFunEntry *entry = nullptr;
    if ([datum datumType] < 3) {
        ZNDStrHolder err;
        entry = ZNCFun_Lookup([[datum stringValue] UTF8String], 1, &err);
    }
    BOOL editable = NO;
    NSString *value = [self _valueFor:datum entry:entry editable:&editable];
    NSString *declaration = declarationOf(datum, true);
    NSString *line = ZNOpt_Expert ? [self _declarationLine:datum entry:entry] : nil;
    [_valueText setEditable:editable];
    [_valueText setBackgroundColor:editable ? [NSColor whiteColor] : [NSColor lightGrayColor]];
    [_valueText setString:value];
    [_descriptionText
        setString:line ? [NSString stringWithFormat:@"%@\n\n%@", declaration, line] : declaration];
    [_nameField setStringValue:[datum stringValue]];
    [super revert:sender];
}
// A global is written only when the text converts as a whole; other kinds
// are never written.
- (void)ok:(id)sender {
    ZNYBCDatum *datum = [self _datum];
    if (datum && [datum datumType] == 1) {
        ZNDStrHolder err;
        ZNCFunEntry *entry = ZNCFun_Lookup([[datum stringValue] UTF8String], 1, &err);
        const char *bare = entry ? bareEncoding(entry->typeText) : nullptr;
        Class values = valueClass();
        if (!entry || entry->kind != ZNCFUN_GLOBAL)
            KelAppKit_Alert("", err.c_str());
        else if (!entry->address)
            KelAppKit_Alert("", "Cannot set at NULL pointer");
        else if (!bare || *bare == 'v')
            KelAppKit_Alert("", "Cannot store at void pointer");
        else if (!values)
            KelAppKit_Alert("", "No scripting language for values");
        else
            [self _store:[_valueText string] as:bare at:entry->address name:[datum stringValue]];
    }
    [super ok:sender];
    [self revert:sender];
}
- (void)_store:(NSString *)textValue
            as:(const char *)bare
            at:(void *)address
          name:(NSString *)name {
    Class values = valueClass();
    long size = ZNType_Size(bare);
    if (size <= 0 || ZNYB_IsReadOnlyImageMemory(address, (size_t)size)) {
        KelAppKit_Alert("", [[NSString stringWithFormat:@"Refusing to write %@: %s", name,
                                                        size <= 0 ? "its size is unknown"
                                                                  : "it is read-only"] UTF8String]);
        return;
    }
    // Converted into a copy first: memory changes only when all of it converted.
    std::vector<unsigned char> buffer((size_t)size);
    memcpy(buffer.data(), address, (size_t)size);
    id raised = ZNGuard([&] {
        id value = [values valueForString:textValue];
        if (!value)
            [NSException raise:NSInvalidArgumentException format:@"no value for \"%@\"", textValue];
        [value storeAsDatumType:bare atAddress:buffer.data() flags:kCheckFlag];
    });
    if (!raised)
        memcpy(address, buffer.data(), (size_t)size);
    if (raised) {
        NSString *reason =
            [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
        KelAppKit_Alert(
            "", [[NSString stringWithFormat:@"Error setting %@: %@", name, reason] UTF8String]);
    }
}
- (void)dealloc {
    [_valueText setDelegate:nil];
    [super dealloc];
}
@end
