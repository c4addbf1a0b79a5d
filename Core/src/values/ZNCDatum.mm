// ZNCDatum: a named registry entry or typed memory, fetched, stored,
// called, cast, offset and allocated for scripts.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/ZNCDatum.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNCType.h>

#include "values/ZNCDatumPrivate.h"
#include "ZNRuntime.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const unsigned long kFetchFlags = ZNCONV_CHECK;
const unsigned long kStoreFlags = ZNCONV_CHECK | ZNCONV_CYCLIC_POOL | ZNCONV_OWNED;

// One identifier; with `qualified`, "::" may join identifiers.
bool isIdentifier(const char *text, bool qualified) {
    const char *p = text;
    for (;;) {
        if (!(isalpha((unsigned char)*p) || *p == '_'))
            return false;
        while (isalnum((unsigned char)*p) || *p == '_')
            p++;
        if (!*p)
            return true;
        if (!qualified || p[0] != ':' || p[1] != ':')
            return false;
        p += 2;
    }
}

const char *textOf(id string) {
    return [string isKindOfClass:[NSString class]] ? [(NSString *)string UTF8String] : nullptr;
}

// The one type at the start of `encoding`; raises for a bad one.
std::string oneType(const char *encoding) {
    const char *type = encoding ? ZNType_SkipQualifiers(ZNType_SkipName(encoding)) : nullptr;
    if (!type || !(*type == '?' || ZNType_IsValid(type))) {
        ZNLog("illegal encoding %s", encoding ? encoding : "(null)");
        return std::string();
    }
    return std::string(encoding, (size_t)(ZNType_Skip(encoding) - encoding));
}

const char *kindName(int kind) { return kind == ZNCFUN_FUNCTION ? "function" : "constant"; }

// The element size for offsets and reallocation: 1 for void.
long elementSize(const char *encoding) {
    const char *type = ZNType_SkipQualifiers(ZNType_SkipName(encoding));
    return *type == 'v' ? 1 : ZNType_Size(type);
}

void raiseConversion(ZNDStrHolder &err) {
    ZNRaise(ZNTypeConversionException, &err, @"%s", err.c_str());
}

} // namespace

@implementation ZNCDatum

// ---- Creation ----

- (id)initWithName:(NSString *)name {
    if (!(self = [super init]))
        return nil;
    const char *text = textOf(name);
    _name = strdup(text ? text : "");
    return self;
}

- (id)initWithEncoding:(const char *)encoding atSymbol:(const char *)symbol {
    if (!(self = [super init]))
        return nil;
    std::string one = oneType(encoding);
    if (one.empty()) {
        [self autorelease];
        [NSException raise:NSInvalidArgumentException format:@"illegal encoding"];
    }
    int kind = ZNType_SkipQualifiers(ZNType_SkipName(one.c_str()))[0] == '<' ? ZNCFUN_FUNCTION
                                                                             : ZNCFUN_GLOBAL;
    _info = ZNCFun_NewEntry(kind, nullptr, one.c_str(), symbol, nullptr);
    return self;
}

- (id)initWithEncoding:(const char *)encoding atAddress:(void *)address count:(int)count {
    if (!(self = [self initWithEncoding:encoding atSymbol:nullptr]))
        return nil;
    _info->address = address;
    _count = count;
    return self;
}

- (id)initWithCDatum:(ZNCDatum *)other {
    ZNAssert([other isKindOfClass:[ZNCDatum class]]);
    if (![other isKindOfClass:[ZNCDatum class]]) {
        [self release];
        [NSException raise:NSInvalidArgumentException format:@"not a C datum"];
    }
    if (other->_name)
        return [self initWithName:[NSString stringWithUTF8String:other->_name]];
    ZNCFunEntry *entry = [other _resolveCFun];
    if (entry->symbol && !entry->address)
        return [self initWithEncoding:entry->typeText atSymbol:entry->symbol];
    return [self initWithEncoding:entry->typeText atAddress:entry->address count:other->_count];
}

- (id)copyWithZone:(NSZone *)zone {
    return [[[self class] allocWithZone:zone] initWithCDatum:self];
}

- (ZNCDatum *)cdatumByCastingToCType:(ZNCType *)ctype {
    ZNCFunEntry *entry = [self _resolveCFun];
    ZNCDatum *cast = [[self class] allocWithZone:[self zone]];
    if (entry->symbol && !entry->address)
        cast = [cast initWithEncoding:[ctype encoding] atSymbol:entry->symbol];
    else
        cast = [cast initWithEncoding:[ctype encoding] atAddress:entry->address count:_count];
    return [cast autorelease];
}

+ (id)cdatumWithEncoding:(const char *)encoding atAddress:(void *)address {
    return [[[self alloc] initWithEncoding:encoding atAddress:address count:0] autorelease];
}

+ (id)cdatumWithName:(NSString *)name {
    return [[[self alloc] initWithName:name] autorelease];
}

+ (id)cdatumWithCDatum:(ZNCDatum *)other {
    return [[[self allocWithZone:[other zone]] initWithCDatum:other] autorelease];
}

+ (id)cdatumForObject:(id)object {
    if (!object)
        return [self cdatumWithEncoding:"{?=\"isa\"#}" atAddress:nullptr];
    Class cls = object_getClass(object);
    ZNDStrHolder layout;
    ZNAssert(ZNRt_IsKnownClass(cls));
    if (ZNIvar_StructEncoding(cls, &layout))
        [NSException raise:NSInvalidArgumentException format:@"%s", layout.c_str()];
    return [self cdatumWithEncoding:layout.c_str() atAddress:(void *)object];
}

+ (id)cdatumForString:(NSString *)string {
    if (!string)
        return nil;
    ZNAssert([string isKindOfClass:[NSString class]]);
    const char *text = textOf(string);
    if (!text)
        [NSException raise:NSInvalidArgumentException
                    format:@"expected pointer or function datum but got \"%.50s\"",
                           [[string description] UTF8String]];
    // 1. An object's name.
    if (*text == '@' || *text == '#' || *text == '<' || !strcmp(text, "nil") ||
        !strcmp(text, "Nil") || (isIdentifier(text, false) && ZNClass_LookUp(text))) {
        id object = ZNId_ParseRegistered(text, nullptr);
        if (object != ZNID_FAILED)
            return [self cdatumForObject:object];
    }
    // 2. The null pointer.
    if (!strcmp(text, "NULL"))
        return [self cdatumWithEncoding:"v" atAddress:nullptr];
    // 3. "^type@symbol", "^type@0x...", "<signature>@symbol".
    if ((*text == '^' || *text == '<') && (ZNType_IsValid(text) || text[1] == '?')) {
        const char *type = *text == '^' ? text + 1 : text;
        const char *end = ZNType_Skip(type);
        if (*end == '@') {
            std::string encoding(type, (size_t)(end - type));
            const char *place = end + 1;
            if (isIdentifier(place, true))
                return [[[self alloc] initWithEncoding:encoding.c_str()
                                              atSymbol:place] autorelease];
            const char *after = place;
            if (place[0] == '0' && place[1] == 'x') {
                uintptr_t address = ZNId_ParseHex(place, &after, 1);
                if (after > place + 2 && !*after)
                    return [self cdatumWithEncoding:encoding.c_str() atAddress:(void *)address];
            }
        }
    }
    // 4. A registry name.
    if (isIdentifier(text, false))
        return [self cdatumWithName:string];
    [NSException raise:NSInvalidArgumentException
                format:@"expected pointer or function datum but got \"%.50s\"", text];
    return nil;
}

// ---- Use ----

- (ZNCFunEntry *)_resolveCFun {
    if (_name && (!_info || _checkno != ZNCFun_Generation)) {
        ZNDStrHolder err;
        ZNCFunEntry *entry = ZNCFun_Lookup(_name, 0, &err);
        if (!entry)
            [NSException raise:NSGenericException format:@"no C datum \"%.50s\"", _name];
        _info = entry;
        _checkno = ZNCFun_Generation;
    }
    if (!_info)
        [NSException raise:NSGenericException format:@"illegal datum"];
    if (!_info->address || !_info->parsedType) {
        if (_info->address || _info->symbol || _info->kind == ZNCFUN_CONSTANT || _name) {
            ZNDStrHolder err;
            if (ZNCFun_Resolve(_info, &err))
                ZNRaise(NSGenericException, &err, @"%s", err.c_str());
        }
    }
    return _info;
}

- (void *)address {
    return [self _resolveCFun]->address;
}

- (const char *)encoding {
    return [self _resolveCFun]->typeText;
}

- (ZNCType *)ctype {
    return [ZNCType ctypeWithEncoding:[self encoding]];
}

- (NSString *)typeString {
    ZNDStrHolder text;
    if (ZNType_ToCText(ZNLang_ObjC, [self encoding], &text))
        [NSException raise:NSGenericException format:@"%s", text.c_str()];
    return [NSString stringWithUTF8String:text.c_str()];
}

- (long)sizeOf {
    return ZNType_Size([self encoding]);
}

- (unsigned long)addrOf {
    return (unsigned long)[self address];
}

- (NSUInteger)count {
    return (NSUInteger)_count;
}

- (NSString *)name {
    return _name ? [NSString stringWithUTF8String:_name] : nil;
}

- (id)fetch {
    return [self _fetchPath:nil];
}

- (void)store:(id)value {
    [self _store:value path:nil];
}

- (id)valueForKey:(NSString *)key {
    return [self _fetchPath:key];
}

- (void)takeValue:(id)value forKey:(NSString *)key {
    [self _store:value path:key];
}

// The checks of fetch and store; the element address of an array datum
// into *address, the dotted components (empty for none) into `components`.
- (const char *)_prepareAccess:(id)path
                       storing:(BOOL)storing
                       address:(void **)address
                    components:(std::vector<std::string> *)components {
    ZNCFunEntry *entry = [self _resolveCFun];
    if (entry->kind == ZNCFUN_FUNCTION)
        [NSException raise:NSGenericException format:@"cannot fetch function datum, use call"];
    const char *type = entry->typeText;
    const char *bare = type ? ZNType_SkipQualifiers(ZNType_SkipName(type)) : nullptr;
    if (!bare || *bare == 'v' || !*bare)
        [NSException raise:NSGenericException format:@"cannot dereference void pointer"];
    if (!entry->address)
        [NSException
             raise:NSGenericException
            format:storing ? @"cannot store NULL pointer" : @"cannot dereference NULL pointer"];
    *address = entry->address;
    if (path) {
        NSArray *parts = [[path description] componentsSeparatedByString:@"."];
        for (NSUInteger i = 0; i < [parts count]; i++)
            components->push_back([[parts objectAtIndex:i] UTF8String]);
    }
    if (_count) {
        const char *index = components->size() == 1 ? (*components)[0].c_str() : nullptr;
        char *end = nullptr;
        long n = index && *index ? strtol(index, &end, 10) : 0;
        if (!index || !*index || *end)
            [NSException raise:NSInvalidArgumentException format:@"illegal path \"%@\"", path];
        if (n < 0 || n >= _count)
            [NSException raise:NSInvalidArgumentException
                        format:storing ? @"STORE index %ld out of range [0:%d]"
                                       : @"FETCH index %ld out of range [0:%d]",
                               n, _count - 1];
        long size = ZNType_Size(type);
        if (size <= 0)
            [NSException raise:NSGenericException format:@"unknown type size for \"%.50s\"", type];
        *address = (char *)entry->address + n * size;
        components->clear();
    }
    return type;
}

- (id)_fetchPath:(id)path {
    void *address = nullptr;
    std::vector<std::string> components;
    const char *type = [self _prepareAccess:path
                                    storing:NO
                                    address:&address
                                 components:&components];
    std::vector<const char *> steps;
    for (const std::string &c : components)
        steps.push_back(c.c_str());
    steps.push_back(nullptr);
    id value = nil;
    ZNDStrHolder err;
    if (ZNCValue_FetchPath(&err, ZNLang_ObjC, &value, address, type, kFetchFlags, steps.data()))
        raiseConversion(err);
    return value;
}

- (void)_store:(id)value path:(id)path {
    void *address = nullptr;
    std::vector<std::string> components;
    const char *type = [self _prepareAccess:path
                                    storing:YES
                                    address:&address
                                 components:&components];
    std::vector<const char *> steps;
    for (const std::string &c : components)
        steps.push_back(c.c_str());
    steps.push_back(nullptr);
    ZNDStrHolder err;
    if (ZNCValue_StorePath(&err, ZNLang_ObjC, value, address, type, kStoreFlags, steps.data()))
        raiseConversion(err);
}

- (id)callWithCount:(int)count arguments:(NSArray *)arguments {
    if (count < 0 || (NSUInteger)count > [arguments count])
        ZNRaise(ZNTypeConversionException, nullptr, @"illegal argument count %d", count);
    std::vector<id> values((size_t)count + 1, nil);
    for (int i = 0; i < count; i++)
        values[(size_t)i] = [arguments objectAtIndex:(NSUInteger)i];
    return [self _callWithCount:count values:values.data()];
}

// The call with the arguments as a C array (nil allowed).
- (id)_callWithCount:(int)count values:(id *)arguments {
    ZNCFunEntry *entry = [self _resolveCFun];
    ZNDStrHolder err;
    const char *type = entry->parsedType ? entry->parsedType : entry->typeText;
    switch (entry->kind) {
    case ZNCFUN_FUNCTION: {
        ZNMethodDesc desc = {(SEL)entry->name, entry->parsedType, (IMP)entry->address, 0};
        id result = nil, exception = nil;
        if (ZNSend_Call(&err, ZNLang_ObjC, ZNSEND_FUNCTION, nullptr, &desc, count,
                        (void **)arguments, &result, &exception, 0, 0)) {
            if (exception)
                ZNException_Reraise(exception);
            raiseConversion(err);
        }
        return result;
    }
    case ZNCFUN_GLOBAL:
    case ZNCFUN_CONSTANT:
        if (count == 1 && entry->kind == ZNCFUN_GLOBAL) {
            if (ZNCValue_Store(&err, ZNLang_ObjC, arguments[0], entry->address, type, kStoreFlags))
                raiseConversion(err);
            return nil;
        }
        if (count < 1) {
            id value = nil;
            if (ZNCValue_Fetch(&err, ZNLang_ObjC, &value, entry->address, type, kFetchFlags))
                raiseConversion(err);
            return value;
        }
        ZNRaise(ZNTypeConversionException, nullptr, @"too many arguments");
    default: ZNAssert(!"datum kind"); ZNRaise(ZNTypeConversionException, nullptr, @"illegal datum");
    }
}

- (id)_call:(id)first, ... {
    ZNCFunEntry *entry = [self _resolveCFun];
    int n = entry->kind == ZNCFUN_FUNCTION && entry->parsedType
                ? ZNType_CountTypes(entry->parsedType) - 1
                : 1;
    if (n < 0)
        n = 0;
    std::vector<id> arguments((size_t)n + 1, nil);
    va_list ap;
    va_start(ap, first);
    for (int i = 0; i < n; i++)
        arguments[(size_t)i] = i == 0 ? first : va_arg(ap, id);
    va_end(ap);
    return [self _callWithCount:n values:arguments.data()];
}

// The checks shared by free, offset and realloc.
- (ZNCFunEntry *)_memoryEntry:(const char *)verb {
    if (_name)
        [NSException raise:NSInvalidArgumentException
                    format:@"cannot %s global \"%s\"", verb, _name];
    ZNCFunEntry *entry = [self _resolveCFun];
    if (entry->kind != ZNCFUN_GLOBAL)
        [NSException raise:NSInvalidArgumentException
                    format:@"cannot %s %s", verb, kindName(entry->kind)];
    return entry;
}

- (void)datumFree {
    ZNCFunEntry *entry = [self _memoryEntry:"free"];
    if (const char *problem = ZNAddr_Check(entry->typeText, entry->address))
        [NSException raise:NSGenericException
                    format:@"cannot free datum %@: %s", [self description], problem];
    ZNDStrHolder err;
    if (ZNCData_Release(entry->address, &err))
        [NSException raise:NSGenericException
                    format:@"cannot free datum %@: %s", [self description], err.c_str()];
    entry->address = nullptr;
}

- (void)datumOffset:(int)count {
    ZNCFunEntry *entry = [self _memoryEntry:"offset"];
    if (const char *problem = ZNAddr_Check(entry->typeText, entry->address))
        [NSException raise:NSGenericException
                    format:@"cannot offset datum %@: %s", [self description], problem];
    long size = elementSize(entry->typeText);
    if (size < 0)
        [NSException raise:NSGenericException
                    format:@"type size \"%s\" is not known", entry->typeText];
    entry->address = (char *)entry->address + (long)count * size;
}

- (void)datumRealloc:(int)count {
    if (count < 0)
        [NSException raise:NSInvalidArgumentException format:@"invalid realloc count %d", count];
    ZNCFunEntry *entry = [self _memoryEntry:"realloc"];
    if (entry->address)
        if (const char *problem = ZNAddr_Check(entry->typeText, entry->address))
            [NSException raise:NSGenericException
                        format:@"cannot realloc %@: %s", [self description], problem];
    long size = elementSize(entry->typeText);
    if (size <= 0)
        [NSException raise:NSGenericException
                    format:@"type size \"%s\" is not known", entry->typeText];
    ZNDStrHolder err;
    if (entry->address && !ZNCData_IsBlockStart(entry->address))
        [NSException raise:NSGenericException
                    format:@"cannot realloc %@: %s", [self description], "not a block of C data"];
    void *block = ZNCData_Reallocate(entry->address, (size_t)size, (size_t)count, &err);
    if (!block)
        [NSException raise:NSMallocException format:@"%s", err.c_str()];
    entry->address = block;
    _count = count;
}

- (void)defineDatumName:(NSString *)name {
    ZNCFunEntry *entry = [self _resolveCFun];
    ZNAssert([name isKindOfClass:[NSString class]]);
    const char *text = textOf(name);
    if (text && _name && !strcmp(text, _name))
        return;
    if (!text || !isIdentifier(text, false))
        [NSException raise:NSGenericException
                    format:@"bad identifier name \"%.50s\"", text ? text : "(null)"];
    ZNDStrHolder err;
    if (!ZNCFun_Define(entry->kind, text, entry->typeText, entry->symbol, entry->address, &err))
        ZNRaise(NSGenericException, &err, @"%s", err.c_str());
}

- (NSString *)description {
    if (_name)
        return [NSString stringWithFormat:@"<%@: %s>", NSStringFromClass([self class]), _name];
    const char *type = _info && _info->typeText ? _info->typeText : "?";
    std::string shown;
    if (_info && _info->kind == ZNCFUN_FUNCTION)
        shown = *type == '<' ? type : std::string("<") + type + ">";
    else
        shown = std::string("^") + type;
    char place[32];
    const char *where = _info && _info->symbol ? _info->symbol : place;
    snprintf(place, sizeof place, "0x%lx", (unsigned long)(_info ? _info->address : nullptr));
    if (_count)
        return [NSString stringWithFormat:@"<%@: %s@%s%s[%d]>", NSStringFromClass([self class]),
                                          shown.c_str(), where, "", _count];
    return [NSString stringWithFormat:@"<%@: %s@%s%s>", NSStringFromClass([self class]),
                                      shown.c_str(), where, ""];
}

- (NSString *)objcRepresentation {
    return [self description];
}

- (void)dealloc {
    if (!_name)
        ZNCFun_FreeEntry(_info);
    free(_name);
    [super dealloc];
}

@end

extern "C" long ZNCDatum_Identity1(long a) { return a; }
extern "C" long ZNCDatum_Identity2(long a, long) { return a; }
extern "C" long ZNCDatum_Identity3(long a, long, long) { return a; }
extern "C" long ZNCDatum_Identity4(long a, long, long, long) { return a; }
extern "C" long ZNCDatum_Identity5(long a, long, long, long, long) { return a; }
extern "C" long ZNCDatum_Identity6(long a, long, long, long, long, long) { return a; }
extern "C" long ZNCDatum_Identity7(long a, long, long, long, long, long, long) { return a; }
