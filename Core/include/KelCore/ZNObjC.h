/*
 * The built-in "ObjC" language: a language table whose script values are
 * plain Objective-C objects (NSNumber, NSString, NSArray, ZNCDatum for
 * pointers, ZNNilObject for nil inside arrays), and ZNObjCObject, the
 * interpreter value that wraps one such object.
 *
 * Through ZNLang_ObjC a fetch converter's out value is an `id *`, a store
 * converter's value an `id`.
 */
#ifndef KELCORE_ZNOBJC_H
#define KELCORE_ZNOBJC_H

#include <KelCore/ZNDefs.h>
#include <KelCore/Bridge/ZNLang.h>
#import <KelCore/ZNValue.h>

ZN_BEGIN_DECLS

/* The table; null until ZNLang_CreateObjC has run (KelCore_Init runs it). */
ZN_EXPORT extern ZNLang *ZNLang_ObjC;
/* Creates the table once; later calls return it. */
ZN_EXPORT ZNLang *ZNLang_CreateObjC(void);

ZN_END_DECLS

/*
 * Object-conversion kinds in flags & ZNOBJC_KIND_MASK for
 * -initForObject:flags: and -objectValueWithFlags:.  Kinds 0 to 2 take the
 * object as it is; ZNOBJC_KIND_ILLEGAL is an error.
 */
#define ZNOBJC_KIND_MASK 0x3000000u
#define ZNOBJC_KIND_ILLEGAL 0x3000000u

@interface ZNObjCObject : ZNInterpValue {
    id _object; /* retained */
}
/* The object an identifier names (ZNId_Parse); raises for a bad name. */
+ (id)lookup:(NSString *)identifier;
+ (id)valueWithObjCObjectValue:(id)object;
+ (id)valueWithStringValue:(NSString *)string;
- (id)initWithObjCObjectValue:(id)object;
- (id)objCObjectValue;
/* Replaces the wrapped object; an assertion warning on every use. */
- (void)_setObjCObjectValue:(id)object;
/* The wrapped object's description. */
- (NSString *)stringValue;
- (NSString *)preferredValueType;
- (BOOL)isValidValueType:(NSString *)name;
@end

#endif
