/*
 * ZNCType: one C type for scripts, its encoding and its C spelling.
 */
#ifndef KELCORE_ZNCTYPE_H
#define KELCORE_ZNCTYPE_H

#include <KelCore/ZNDefs.h>
#import <KelCore/ZNObject.h>

@class NSString, ZNCDatum;

@interface ZNCType : ZNObject {
    char *_encoding; /* exactly one type */
    char *_type;     /* its C spelling, made on demand */
}
/* NSInvalidArgumentException "illegal type encoding\"%s\"" unless "?" or one valid type. */
- (id)initWithEncoding:(const char *)encoding;
/* C declaration text; NSInvalidArgumentException "illegal type \"%s\"" with the parser's text. */
- (id)initWithTypeString:(NSString *)text;
+ (id)ctypeWithEncoding:(const char *)encoding;
+ (id)ctypeWithTypeString:(NSString *)text;
- (const char *)encoding;
- (NSString *)typeString;
- (NSString *)objcRepresentation;
- (NSString *)expandedTypeString;
- (NSString *)prettyTypeString;
- (long)typeSize;
- (int)typeAlignment;
/* A zero-filled block of max(count, 1) elements as a datum of this type (count 0: one value). */
- (ZNCDatum *)datumMalloc:(int)count;
/* Defines the identifier `name` as a typedef of this type. */
- (void)defineTypeName:(NSString *)name;
@end

#endif
