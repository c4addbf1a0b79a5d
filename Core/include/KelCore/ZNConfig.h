/*
 * Configuration: the library root VARNEL_LIBRARY and the settings it is
 * read from, dollar expansion of configuration text, framework folders
 * under the root, platform information property lists, the small registry
 * store of settings, and user-defaults synchronisation.
 *
 * The registry store keeps string values per domain in GNUstep's
 * persistent defaults domains: the registry domain D is the defaults
 * domain D ("NSGlobalDomain" holds the library root; a null domain is
 * "System").  Values written by one process are read by the next read in
 * any process.  Read buffers are per thread and overwritten by the next
 * read; a value longer than the buffer reads as null.
 *
 * The settings dictionary is built on first use and never refreshed.
 */
#ifndef KELCORE_ZNCONFIG_H
#define KELCORE_ZNCONFIG_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* Longest values that can be read: the configuration lookup and the registry read. */
#define ZNCONFIG_VALUE_MAX 499
#define ZNREGISTRY_VALUE_MAX 199

/* The platform's root directory (NSOpenStepRootDirectory) as a C string. */
ZN_EXPORT const char *ZNConfig_GetNextRoot(void);
/* The registry value of the domain (null: "System") read for the configuration; null when missing or too long. */
ZN_EXPORT const char *ZNConfig_GetDefaultValue(const char *domain, const char *name);
/* The default library root (NSString): GNUstep's Local domain Library folder. */
ZN_EXPORT id ZNConfig_VarnelLibraryGuess(void);
/*
 * The settings (NSMutableDictionary of NSStrings): "VARNEL_LIBRARY" from
 * the registry domain "NSGlobalDomain" or the default root, then every
 * environment variable, so that the environment wins.
 */
ZN_EXPORT id ZNConfig_GetEnvDict(void);
ZN_EXPORT id ZNConfig_GetVarTable(void);
/* The settings entry "VARNEL_LIBRARY" with a leading tilde expanded, or nil. */
ZN_EXPORT id ZNConfig_GetVarnelLibrary(void);
/*
 * The folder `relativePath` ("Frameworks/KelTcl.framework") under the
 * library root, else under the folder that holds the core's own
 * Frameworks folder (so a build tree serves as a root), else, with a
 * class, the class's bundle path with advice on standard error; nil
 * without a class.  Traces on standard error when the setting
 * VARNEL_LIBRARY_DEBUG is "YES" or "yes" (and for the advice when
 * DYLD_PRINT_LIBRARIES is set).
 */
ZN_EXPORT id ZNConfig_GetLibraryPath4(const char *relativePath, Class cls);
/*
 * The property list "<dir>/Resources/<name>-linux.plist", else
 * "...-gnustep.plist" (name null: "Info"); nil when neither exists or the
 * file cannot be read or parsed (logged).
 */
ZN_EXPORT id ZNConfig_GetPlist(id directory, id name);

/* Entry points for other deliverables; each forwards to the function above. */
ZN_EXPORT const char *ZNConfig_NextRoot(void);
ZN_EXPORT id ZNConfig_VarnelLibrary(void);
ZN_EXPORT id ZNConfig_EnvDict(void);
ZN_EXPORT id ZNConfig_VarTable(void);
ZN_EXPORT id ZNConfig_LibraryPath(const char *relativePath, Class cls);
ZN_EXPORT id ZNConfig_Plist(id directory, id name);

/*
 * Expands "$NAME" and "${NAME}" (NAME: letters, digits, '_') with the
 * dictionary's values; an unknown name expands to nothing, an unterminated
 * "${" drops the rest of the text.  A new NSMutableString (autoreleased),
 * or nil when the string has no C string.
 */
ZN_EXPORT id NSString_stringByExpandingStringWith(id string, id dictionary);

/* The registry value (null domain: "System"); null when missing or longer than ZNREGISTRY_VALUE_MAX. */
ZN_EXPORT const char *ZNRegistry_Read(const char *domain, const char *name);
ZN_EXPORT const char *ZNRegistry_Read2(const char *domain, const char *name);
/* Stores a string value; YES on success. */
ZN_EXPORT BOOL ZNRegistry_Write(const char *domain, const char *name, const char *value);
ZN_EXPORT int ZNRegistry_Write2(const char *domain, const char *name, const char *value);

/* Synchronises the standard user defaults inside its own autorelease pool; the result of -synchronize. */
ZN_EXPORT BOOL ZNDefaults_Synchronize(void);

ZN_END_DECLS

#ifdef __OBJC__
#import <Foundation/NSString.h>
@class NSDictionary;

@interface NSString (ZNExpandString)
/* NSString_stringByExpandingStringWith with the receiver. */
- (NSMutableString *)stringByExpandingStringWith:(NSDictionary *)dictionary;
@end
#endif

#endif
