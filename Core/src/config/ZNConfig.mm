// The core's entry points of the configuration lookup (ZNConfigLookup.h).

#include <KelCore/KelCore.h>

#include "config/ZNConfigLookup.h"

#import <Foundation/Foundation.h>

static_assert(znconfig::kValueMax == ZNCONFIG_VALUE_MAX, "one buffer size for configuration reads");

extern "C" ZN_EXPORT const char *ZNConfig_GetNextRoot(void) { return znconfig::nextRoot(); }
extern "C" ZN_EXPORT const char *ZNConfig_GetDefaultValue(const char *domain, const char *name) {
    return znconfig::defaultValue(domain, name);
}
extern "C" ZN_EXPORT id ZNConfig_VarnelLibraryGuess(void) { return znconfig::rootGuess(); }
extern "C" ZN_EXPORT id ZNConfig_GetEnvDict(void) { return znconfig::settings(); }
extern "C" ZN_EXPORT id ZNConfig_GetVarTable(void) { return znconfig::settings(); }
extern "C" ZN_EXPORT id ZNConfig_GetVarnelLibrary(void) { return znconfig::root(); }
extern "C" ZN_EXPORT id ZNConfig_GetLibraryPath4(const char *relativePath, Class cls) {
    return znconfig::libraryPath(relativePath, cls);
}
extern "C" ZN_EXPORT id ZNConfig_GetPlist(id directory, id name) {
    return znconfig::plist((NSString *)directory, (NSString *)name);
}
extern "C" ZN_EXPORT id NSString_stringByExpandingStringWith(id string, id dictionary) {
    return znconfig::expand((NSString *)string, (NSDictionary *)dictionary);
}

@implementation NSString (ZNExpandString)
- (NSMutableString *)stringByExpandingStringWith:(NSDictionary *)dictionary {
    return NSString_stringByExpandingStringWith(self, dictionary);
}
@end

extern "C" ZN_EXPORT const char *ZNConfig_NextRoot(void) { return ZNConfig_GetNextRoot(); }
extern "C" ZN_EXPORT id ZNConfig_VarnelLibrary(void) { return ZNConfig_GetVarnelLibrary(); }
extern "C" ZN_EXPORT id ZNConfig_EnvDict(void) { return ZNConfig_GetEnvDict(); }
extern "C" ZN_EXPORT id ZNConfig_VarTable(void) { return ZNConfig_GetVarTable(); }
extern "C" ZN_EXPORT id ZNConfig_LibraryPath(const char *relativePath, Class cls) {
    return ZNConfig_GetLibraryPath4(relativePath, cls);
}
extern "C" ZN_EXPORT id ZNConfig_Plist(id directory, id name) {
    return ZNConfig_GetPlist(directory, name);
}
