/*
 * printf-style format arguments.  A C variadic function or method reads
 * its further arguments as its format's conversions say; a script that
 * passes fewer values than the format takes, or values of other types,
 * would have the callee read past them.  The send engine therefore looks
 * the call up here, reads the format before the call, takes the types of
 * the further values from its conversions and refuses a count the format
 * does not take.
 *
 * Sites are known by selector name (any class) or by C function name: a
 * built-in table of Foundation's and the C library's formatting calls
 * (stringWithFormat:, initWithFormat:, appendFormat:, NSLog, printf, ...),
 * and whatever a program or bridge declares.  Lookups may run on any
 * thread.
 */
#ifndef KELCORE_ZNFORMATCHECK_H
#define KELCORE_ZNFORMATCHECK_H

#include <objc/runtime.h>
#include <KelCore/ZNDStr.h>

ZN_BEGIN_DECLS

/*
 * Where a call's format lies among its values (for methods the receiver
 * and the selector are values 0 and 1): the format value, and the first
 * value that the format consumes.
 */
typedef struct ZNFormatSite {
    int format;
    int firstValue;
} ZNFormatSite;

/* The site of a selector, or of a C function by name: 1 and *site, or 0. */
ZN_EXPORT int ZNFormat_SiteForSelector(SEL selector, ZNFormatSite *site);
ZN_EXPORT int ZNFormat_SiteForFunction(const char *name, ZNFormatSite *site);

/* Counts the declarations so far: what was learnt of a site holds while it stays. */
ZN_EXPORT unsigned ZNFormat_Generation(void);

/*
 * Declares the format argument of a selector name (`function` 0) or a C
 * function name (`function` 1), replacing what was known; a negative
 * `format` declares that the name takes no format.  0, or 1 with "illegal
 * format site ..." when firstValue does not follow format or a method's
 * format would be its receiver or selector.
 */
ZN_EXPORT int ZNFormat_Declare(int function, const char *name, int format, int firstValue,
                               ZNDStr *err);

/*
 * Appends to `types` the encoding each value of `format` is passed as, in
 * order (an int for a '*' width or precision; numbered conversions "%2$d"
 * by their numbers): i or I for int and narrower, q or Q for long and wider,
 * d (D with L) for floating point, * for %s, ^v for %p, @ for %@, which
 * only an Objective-C format (`objects`) knows.  Returns the number of
 * values, or -1 with the reason appended to `err`: an incomplete or
 * unknown conversion, %n (it writes through its argument), wide-character
 * strings, long double in an Objective-C format (GNUstep reads it wrong),
 * numbered conversions mixed with others or leaving a number out.
 */
ZN_EXPORT int ZNFormat_ArgumentTypes(const char *format, int objects, ZNDStr *types, ZNDStr *err);

/*
 * ZNFormat_ArgumentTypes of the format argument of type `type` stored at
 * `address`: an NSString for '@' (Objective-C format), a C string for '*'
 * or '^c'; the format's text is appended to `text` (may be null).  -1
 * with the reason for a null or non-string format, or a type that holds
 * no format.
 */
ZN_EXPORT int ZNFormat_ArgumentTypesAt(const char *type, const void *address, ZNDStr *types,
                                       ZNDStr *text, ZNDStr *err);

ZN_END_DECLS

#endif
