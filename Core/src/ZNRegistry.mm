// The registry store: string values per domain, kept in GNUstep's
// persistent defaults domains so that every process sees them.

#include <KelCore/KelCore.h>

#import <Foundation/Foundation.h>

#include <string.h>

namespace {

// A domain names a file of the defaults folder: nothing that leaves it.
NSString *domainName(const char *domain) {
    if (!domain)
        return @"System";
    if (!*domain || domain[0] == '.' || strchr(domain, '/'))
        return nil;
    return [NSString stringWithUTF8String:domain];
}

// The domain as stored now, by whichever process wrote it last.  Read from
// the defaults file itself: -synchronize would also save this process's
// pending defaults as a side effect of a read.
NSDictionary *storedDomain(NSString *domain) {
    NSString *folder = GSDefaultsRootForUser(NSUserName());
    NSString *file = [folder stringByAppendingPathComponent:[domain stringByAppendingPathExtension:@"plist"]];
    return [NSDictionary dictionaryWithContentsOfFile:file];
}

// Reads the value into `buffer` (zeroed first); null when missing, not a
// string, or too long for the buffer.
const char *readInto(const char *domain, const char *name, char *buffer, size_t size) {
    memset(buffer, 0, size);
    if (!name)
        return nullptr;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    const char *result = nullptr;
    NSString *domainKey = domainName(domain);
    NSString *key = [NSString stringWithUTF8String:name];
    id value = domainKey && key ? [storedDomain(domainKey) objectForKey:key] : nil;
    if ([value isKindOfClass:[NSString class]]) {
        const char *text = [(NSString *)value UTF8String];
        if (text && strlen(text) < size) {
            strcpy(buffer, text);
            result = buffer;
        }
    }
    [pool release];
    return result;
}

thread_local char configBuffer[ZNCONFIG_VALUE_MAX + 1];
thread_local char registryBuffer[ZNREGISTRY_VALUE_MAX + 1];

} // namespace

extern "C" ZN_EXPORT const char *ZNConfig_GetDefaultValue(const char *domain, const char *name) {
    return readInto(domain, name, configBuffer, sizeof configBuffer);
}

extern "C" ZN_EXPORT const char *ZNRegistry_Read(const char *domain, const char *name) {
    return readInto(domain, name, registryBuffer, sizeof registryBuffer);
}

extern "C" ZN_EXPORT const char *ZNRegistry_Read2(const char *domain, const char *name) {
    return ZNRegistry_Read(domain, name);
}

extern "C" ZN_EXPORT BOOL ZNRegistry_Write(const char *domain, const char *name, const char *value) {
    if (!name || !value)
        return NO;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    [defaults synchronize];
    NSString *domainKey = domainName(domain);
    if (!domainKey) {
        [pool release];
        return NO;
    }
    NSMutableDictionary *values = [NSMutableDictionary dictionary];
    if (NSDictionary *old = storedDomain(domainKey))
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

extern "C" ZN_EXPORT int ZNRegistry_Write2(const char *domain, const char *name, const char *value) {
    return ZNRegistry_Write(domain, name, value) ? 1 : 0;
}

extern "C" ZN_EXPORT BOOL ZNDefaults_Synchronize(void) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    BOOL result = [[NSUserDefaults standardUserDefaults] synchronize];
    [pool release];
    return result;
}
