// The registry store: string values per domain, kept in GNUstep's
// persistent defaults domains so that every process sees them.

#include <KelCore/KelCore.h>

#include "config/ZNConfigLookup.h"

#import <Foundation/Foundation.h>

namespace {
thread_local char registryBuffer[ZNREGISTRY_VALUE_MAX + 1];
} // namespace

extern "C" ZN_EXPORT const char *ZNRegistry_Read(const char *domain, const char *name) {
    return znconfig::readStored(domain, name, registryBuffer, sizeof registryBuffer);
}

extern "C" ZN_EXPORT const char *ZNRegistry_Read2(const char *domain, const char *name) {
    return ZNRegistry_Read(domain, name);
}

extern "C" ZN_EXPORT BOOL ZNRegistry_Write(const char *domain, const char *name,
                                           const char *value) {
    if (!name || !value)
        return NO;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    [defaults synchronize];
    NSString *domainKey = znconfig::domainName(domain);
    if (!domainKey) {
        [pool release];
        return NO;
    }
    NSMutableDictionary *values = [NSMutableDictionary dictionary];
    if (NSDictionary *old = znconfig::storedDomain(domainKey))
        [values addEntriesFromDictionary:old];
    NSString *key = [NSString stringWithUTF8String:name];
    NSString *text = [NSString stringWithUTF8String:value];
    BOOL ok = NO;
    if (key && text) {
        [values setObject:text forKey:key];
        [defaults setPersistentDomain:values forName:domainKey];
        ok = [defaults synchronize];
    }
    [pool release];
    return ok;
}

extern "C" ZN_EXPORT int ZNRegistry_Write2(const char *domain, const char *name,
                                           const char *value) {
    return ZNRegistry_Write(domain, name, value) ? 1 : 0;
}

extern "C" ZN_EXPORT BOOL ZNDefaults_Synchronize(void) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    BOOL result = [[NSUserDefaults standardUserDefaults] synchronize];
    [pool release];
    return result;
}
