// Reads of stored settings: string values per domain, kept in GNUstep's
// persistent defaults domains so that every process sees them.
#include "ZNConfigLookup.h"

#include <string.h>

namespace {
thread_local char valueBuffer[znconfig::kValueMax + 1];
} // namespace

// A domain names a file of the defaults folder: nothing that leaves it.
NSString *znconfig::domainName(const char *domain) {
    if (!domain)
        return @"System";
    if (!*domain || domain[0] == '.' || strchr(domain, '/'))
        return nil;
    return [NSString stringWithUTF8String:domain];
}

// Read from the defaults file itself: -synchronize would also save this
// process's pending defaults as a side effect of a read.
NSDictionary *znconfig::storedDomain(NSString *domain) {
    NSString *folder = GSDefaultsRootForUser(NSUserName());
    NSString *file =
        [folder stringByAppendingPathComponent:[domain stringByAppendingPathExtension:@"plist"]];
    return [NSDictionary dictionaryWithContentsOfFile:file];
}

const char *znconfig::readStored(const char *domain, const char *name, char *buffer, size_t size) {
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

const char *znconfig::defaultValue(const char *domain, const char *name) {
    return readStored(domain, name, valueBuffer, sizeof valueBuffer);
}
