/*
 * Information and configuration objects for scripts: names of what the
 * running system holds by glob pattern, facts about the platform, options
 * by name, and importing C and Objective-C declarations.
 */
#ifndef KELCORE_ZNINFO_H
#define KELCORE_ZNINFO_H

#import <Foundation/NSObject.h>
#include <KelCore/ZNDefs.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNObject.h>

@class NSArray, NSMutableArray, NSString;

ZN_BEGIN_DECLS
/*
 * The pieces of `text` between separators (an empty piece between two is
 * kept, an empty last one is not); separator NUL: the words between white
 * space.  NULL or empty text: an empty array.
 */
ZN_EXPORT NSMutableArray *ZNString_SplitToArray(const char *text, char separator);
ZN_END_DECLS

/* Each list is of names matching a glob pattern (nil: all). */
@interface ZNInfo : ZNObject
+ (NSMutableArray *)classesWithPattern:(NSString *)pattern;
+ (NSMutableArray *)idsWithPattern:(NSString *)pattern;
+ (NSMutableArray *)protocolsWithPattern:(NSString *)pattern;
+ (NSMutableArray *)typesWithPattern:(NSString *)pattern;
+ (NSMutableArray *)functionsWithPattern:(NSString *)pattern;
+ (NSMutableArray *)globalsWithPattern:(NSString *)pattern;
+ (NSMutableArray *)constantsWithPattern:(NSString *)pattern;
/* Identifiers of the objects that hold the object. */
+ (NSMutableArray *)referencesToObject:(id)object withPattern:(NSString *)pattern;

+ (NSString *)architecture;
+ (NSString *)operatingSystemName;
+ (NSString *)operatingSystemVersion;
+ (NSString *)versionName;
+ (NSString *)copyright;
+ (NSString *)varnel;
@end

/* Options of the core and the bridges (C globals "_cf_<key>") by name, as objects. */
@interface ZNConfig : ZNObject
+ (BOOL)hasKey:(NSString *)key;
+ (id)valueForKey:(NSString *)key;
+ (void)takeValue:(id)value forKey:(NSString *)key;
@end

/* Importing declarations; every failure raises NSGenericException with the component's message. */
@interface ZNInterp (ObjCParse)
+ (void)_cimpFile:(NSString *)path;
+ (void)cimpFile:(NSString *)path;
/* A .cfun file by path, else CFun/<name>.cfun in the library folders, else a bundle's resource. */
+ (void)cimpFromStandardPath:(NSString *)name;
+ (int)_defineFlags;
+ (int)_dumpOnlyFlags;
/* Parses the header itself: the compiler flags are not used and no program is run. */
+ (NSString *)cincludeFile:(NSString *)path cppFlags:(NSString *)cppFlags flags:(int)flags;
+ (NSString *)cincludeFile:(NSString *)path cppFlags:(NSString *)cppFlags;
+ (NSString *)cdefine:(NSString *)text flags:(int)flags;
+ (NSString *)cdefine:(NSString *)text;
/* Declaration text of a protocol, or of the class of an instance, class or metaclass. */
+ (NSString *)unparse:(id)object;
- (NSString *)cincludeFile:(NSString *)path cppFlags:(NSString *)cppFlags;
- (NSString *)cdefine:(NSString *)text;
- (NSString *)unparse:(id)object;
@end

#endif
