// ZNCType: one C type, its encoding and its C spelling.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/ZNCDatum.h>
#include <KelCore/ZNCType.h>

#include "parser/ZNParseCText.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

bool isTypeName(const char *text) {
    if (!text || !(isalpha((unsigned char)*text) || *text == '_'))
        return false;
    for (const char *p = text + 1; *p; p++)
        if (!(isalnum((unsigned char)*p) || *p == '_'))
            return false;
    return true;
}

NSString *spelled(const char *encoding, int flags) {
    std::string text, error;
    if (znparse::TypeToCText(ZNLang_ObjC, encoding, flags, &text, &error))
        [NSException raise:NSGenericException format:@"%s", error.c_str()];
    return [NSString stringWithUTF8String:text.c_str()];
}

} // namespace

@implementation ZNCType

- (id)initWithEncoding:(const char *)encoding {
    if (!(self = [super init]))
        return nil;
    bool ok = encoding && (strcmp(encoding, "?") == 0 ||
                           (ZNType_IsValid(encoding) && *encoding && !*ZNType_Skip(encoding)));
    if (!ok) {
        ZNLog("illegal type encoding \"%s\"", encoding ? encoding : "(null)");
        [self autorelease];
        [NSException raise:NSInvalidArgumentException
                    format:@"illegal type encoding\"%s\"", encoding ? encoding : "(null)"];
    }
    _encoding = strdup(encoding);
    free(_type);
    _type = nullptr;
    return self;
}

- (id)initWithTypeString:(NSString *)text {
    if (!(self = [super init]))
        return nil;
    ZNAssert([text isKindOfClass:[NSString class]]);
    const char *source = [text isKindOfClass:[NSString class]] ? [text UTF8String] : nullptr;
    ZNDStrHolder parsed;
    if (!source || ZNCDecl_ParseParams(ZNLang_ObjC, source, &parsed)) {
        ZNLog("illegal type: %s", parsed.c_str());
        [self autorelease];
        [NSException raise:NSInvalidArgumentException
                    format:@"illegal type \"%s\"", parsed.c_str()];
    }
    _encoding = strdup(parsed.c_str());
    _type = strdup(source);
    return self;
}

+ (id)ctypeWithEncoding:(const char *)encoding {
    return [[[self alloc] initWithEncoding:encoding] autorelease];
}

+ (id)ctypeWithTypeString:(NSString *)text {
    return [[[self alloc] initWithTypeString:text] autorelease];
}

- (const char *)encoding {
    return _encoding;
}

- (NSString *)typeString {
    if (!_type) {
        ZNDStrHolder text;
        if (ZNType_ToCText(ZNLang_ObjC, _encoding, &text))
            [NSException raise:NSGenericException format:@"%s", text.c_str()];
        _type = strdup(text.c_str());
    }
    return [NSString stringWithUTF8String:_type];
}

- (NSString *)description {
    return [self typeString];
}

- (NSString *)objcRepresentation {
    return [self typeString];
}

- (NSString *)expandedTypeString {
    return spelled(_encoding, 3);
}

- (NSString *)prettyTypeString {
    return spelled(_encoding, 2);
}

- (long)typeSize {
    return ZNType_Size(_encoding);
}

- (int)typeAlignment {
    return ZNType_Alignment(_encoding);
}

- (ZNCDatum *)datumMalloc:(int)count {
    if (count < 0)
        [NSException raise:NSInvalidArgumentException format:@"illegal malloc count"];
    const char *type = ZNType_SkipQualifiers(ZNType_SkipName(_encoding));
    long size = *type == 'v' && count > 0        ? 1
                : (*type == 'v' || *type == '?') ? -1
                                                 : ZNType_Size(type);
    if (size <= 0)
        [NSException raise:NSInvalidArgumentException
                    format:@"cannot malloc; type size \"%s\" is not known", _encoding];
    ZNDStrHolder err;
    void *block = ZNCData_Allocate((size_t)size, (size_t)count, &err);
    if (!block)
        [NSException raise:NSMallocException format:@"%s", err.c_str()];
    return [[[ZNCDatum alloc] initWithEncoding:_encoding atAddress:block count:count] autorelease];
}

- (void)defineTypeName:(NSString *)name {
    ZNAssert([name isKindOfClass:[NSString class]]);
    const char *text = [name isKindOfClass:[NSString class]] ? [name UTF8String] : nullptr;
    if (!isTypeName(text))
        [NSException raise:NSGenericException
                    format:@"bad type name \"%s\"", text ? text : "(null)"];
    ZNDStrHolder err;
    if (ZNTypedef_Define(text, _encoding, 2, &err))
        [NSException raise:NSGenericException format:@"%s", err.c_str()];
}

- (void)dealloc {
    free(_type);
    free(_encoding);
    [super dealloc];
}

@end
