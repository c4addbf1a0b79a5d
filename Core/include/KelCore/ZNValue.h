/*
 * Interpreter values: a value of a script language seen as an Objective-C
 * object (what evaluation returns, what variables hold, what interactors
 * print).  Each language's value class subclasses ZNInterpValue; a plain
 * NSString may stand wherever a value is expected.
 */
#ifndef KELCORE_ZNVALUE_H
#define KELCORE_ZNVALUE_H

#import <Foundation/NSString.h>
#include <KelCore/ZNDefs.h>
#import <KelCore/ZNObject.h>

@class NSDictionary;

/*
 * What every language's value class implements.  The flags are those of
 * the C value conversion (ZNCONV_* in ZNLang.h); the object-conversion
 * kind of -initForObject:flags: sits in flags & 0x3000000.
 */
@protocol ZNInterpValueProtocol
- (id)initForObject:(id)object flags:(unsigned int)flags;
- (id)objectValueWithFlags:(unsigned int)flags;
- (id)initForString:(NSString *)string;
/* The value's text in the language's own syntax. */
- (NSString *)representation;
- (id)initForDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags;
/* Stores the value as C data of `type` at `address`; raises on failure. */
- (void)storeAsDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags;
@end

/*
 * ZNValue keeps, per class, a registry of named value types (name ->
 * signature text).  Registrations are made by value classes at start-up
 * and never removed.
 */
@interface ZNValue : ZNObject
/* Enters the pair in the receiving class's own dictionary. */
+ (void)addValueType:(NSString *)name signature:(NSString *)signature;
/*
 * New dictionary of the receiver's value types and those of its
 * superclasses, added from the receiver upwards: an entry of a superclass
 * replaces one of the same name added before it.
 */
+ (NSDictionary *)valueTypes;
/* New dictionary with the entries of every class. */
+ (NSDictionary *)allValueTypes;
- (NSDictionary *)valueTypes;
/* nil here; value classes override it. */
- (NSString *)preferredValueType;
/* NO here; value classes override it. */
- (BOOL)isValidValueType:(NSString *)name;
@end

/*
 * The abstract value class.  The methods of ZNInterpValueProtocol raise
 * NSInvalidArgumentException "*** Subclass responsibility: -[%@ %s]".
 */
@interface ZNInterpValue : ZNValue <ZNInterpValueProtocol>
/* -objectValueWithFlags: 0. */
- (id)objectValue;
/* alloc, the matching initialiser, autorelease. */
+ (id)valueForObject:(id)object flags:(unsigned int)flags;
+ (id)valueForString:(NSString *)string;
+ (id)valueForDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags;
@end

/*
 * A string serves as a value: it represents itself and is never made from
 * an object (+valueForObject:flags: and -initForObject:flags: give nil).
 */
@interface NSString (ZNStringValue)
- (NSString *)representation;
- (id)objectValueWithFlags:(unsigned int)flags;
- (id)objectValue;
- (id)initForString:(NSString *)string;
+ (id)valueForString:(NSString *)string;
- (id)initForObject:(id)object flags:(unsigned int)flags;
+ (id)valueForObject:(id)object flags:(unsigned int)flags;
@end

ZN_BEGIN_DECLS

/*
 * The image for a class: the image registered under `name` (the class's
 * description when nil), else "<name>.tiff" from the class's bundle,
 * loaded and registered under the name.  nil without the file or when
 * AppKit is not loaded (NSImage is looked up by name; the core does not
 * link AppKit).
 */
ZN_EXPORT id ZNImage_ForClass(Class cls, NSString *name);

ZN_END_DECLS

#endif
