/*
 * ZNCDatum: a typed piece of C data at an address, as the ObjC language
 * hands pointers to scripts.
 */
#ifndef KELCORE_ZNCDATUM_H
#define KELCORE_ZNCDATUM_H

#include <KelCore/ZNDefs.h>
#import <KelCore/ZNObject.h>

struct ZNCFunEntry;

@interface ZNCDatum : ZNObject {
    char *_name;               /* a named datum's registry name, or NULL */
    struct ZNCFunEntry *_info; /* the description in use (type text, address) */
    int _count;                /* elements of an array in memory; 0 = one value */
    unsigned int _flags;       /* always 0 */
    int _checkno;              /* registry generation when _info was looked up */
}
/*
 * A datum of the one type `encoding` (after an element name and
 * qualifiers "?" or a valid encoding) at `address`, `count` elements
 * (0 = a single value).  A bad encoding logs "illegal encoding %s" and
 * raises NSInvalidArgumentException "illegal encoding".
 */
- (id)initWithEncoding:(const char *)encoding atAddress:(void *)address count:(int)count;
/* Autoreleased, count 0. */
+ (id)cdatumWithEncoding:(const char *)encoding atAddress:(void *)address;
/* The datum's type text and address. */
- (const char *)encoding;
- (void *)address;
@end

#endif
