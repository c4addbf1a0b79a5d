/*
 * ZNCDatum: one piece of C data for scripts: a global, function or
 * constant of the C-function registry by name, or typed memory at an
 * address, with fetch, store, call, cast, pointer arithmetic and
 * allocation.  The class object also answers class messages named like
 * registered C functions ("printf:_:_:" calls printf with three
 * arguments).  Failures raise NSExceptions.
 */
#ifndef KELCORE_ZNCDATUM_H
#define KELCORE_ZNCDATUM_H

#include <KelCore/ZNDefs.h>
#import <KelCore/ZNObject.h>

struct ZNCFunEntry;
@class NSArray, NSString, ZNCType;

@interface ZNCDatum : ZNObject {
    char *_name;               /* a named datum's registry name, or NULL */
    struct ZNCFunEntry *_info; /* the description in use (type text, address) */
    int _count;                /* elements of an array in memory; 0 = one value */
    unsigned int _flags;       /* always 0 */
    int _checkno;              /* registry generation when _info was looked up */
}
/* A datum standing for the registry entry `name`, looked up on use. */
- (id)initWithName:(NSString *)name;
/*
 * A datum of the one type `encoding` (after an element name and
 * qualifiers "?" or a valid encoding; "<...>" makes a function) at a
 * symbol resolved on first use.  A bad encoding logs "illegal encoding
 * %s" and raises NSInvalidArgumentException "illegal encoding".
 */
- (id)initWithEncoding:(const char *)encoding atSymbol:(const char *)symbol;
/* The same at `address`, `count` elements (0 = a single value). */
- (id)initWithEncoding:(const char *)encoding atAddress:(void *)address count:(int)count;
- (id)initWithCDatum:(ZNCDatum *)other;
- (ZNCDatum *)cdatumByCastingToCType:(ZNCType *)ctype;
/* Autoreleased, count 0. */
+ (id)cdatumWithEncoding:(const char *)encoding atAddress:(void *)address;
+ (id)cdatumWithName:(NSString *)name;
+ (id)cdatumWithCDatum:(ZNCDatum *)other;
/* A datum over the object's own memory (its instance layout); nil's "isa" alone. */
+ (id)cdatumForObject:(id)object;
/*
 * A datum from its text: an object name, "NULL", "^type@symbol",
 * "^type@0x...", "<signature>@symbol", or a registry name; nil for nil.
 * Other text raises NSInvalidArgumentException "expected pointer or
 * function datum but got \"%.50s\"".
 */
+ (id)cdatumForString:(NSString *)text;

/* The entry in use, looked up again after a redefinition in the registry and resolved. */
- (struct ZNCFunEntry *)_resolveCFun;
- (void *)address;
- (const char *)encoding;
- (ZNCType *)ctype;
- (NSString *)typeString;
- (long)sizeOf;
- (unsigned long)addrOf;
- (NSUInteger)count; /* the element count (0: one value) */
- (NSString *)name;
- (id)fetch;
- (void)store:(id)value;
/* By path: dotted components (the conversion engine's path steps), or the index of an array datum. */
- (id)valueForKey:(NSString *)key;
- (void)takeValue:(id)value forKey:(NSString *)key;
- (id)_fetchPath:(id)path;
- (void)_store:(id)value path:(id)path;
/*
 * A function called with `count` objects of `arguments`; a global set
 * from one argument (nil result) or, like a constant, read with none.
 */
- (id)callWithCount:(int)count arguments:(NSArray *)arguments;
- (id)_call:(id)first, ...;
/*
 * Releases the block at the address and clears it: a block from
 * -datumMalloc: or -datumRealloc: goes back to the temporary zone, another
 * address to the C library; an address inside such a block, a block freed
 * before and an object's address are refused.
 */
- (void)datumFree;
- (void)datumOffset:(int)count;
- (void)datumRealloc:(int)count;
- (void)defineDatumName:(NSString *)name;
- (NSString *)objcRepresentation;
@end

ZN_BEGIN_DECLS
/* Each returns its first argument, at register width; nothing calls them. */
ZN_EXPORT long ZNCDatum_Identity1(long a);
ZN_EXPORT long ZNCDatum_Identity2(long a, long b);
ZN_EXPORT long ZNCDatum_Identity3(long a, long b, long c);
ZN_EXPORT long ZNCDatum_Identity4(long a, long b, long c, long d);
ZN_EXPORT long ZNCDatum_Identity5(long a, long b, long c, long d, long e);
ZN_EXPORT long ZNCDatum_Identity6(long a, long b, long c, long d, long e, long f);
ZN_EXPORT long ZNCDatum_Identity7(long a, long b, long c, long d, long e, long f, long g);
ZN_END_DECLS

#endif
