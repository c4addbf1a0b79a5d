// Reads of stored settings: string values per domain, kept in GNUstep's
// persistent defaults domains so that every process sees them.
#include "config/ZNConfigLookup.h"

#include <string.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>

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

namespace {

// Under the files lock: the defaults folder is looked up once.
NSString *fileOf(NSString *domain) {
    static NSString *folder = [GSDefaultsRootForUser(NSUserName()) copy];
    return [folder stringByAppendingPathComponent:[domain stringByAppendingPathExtension:@"plist"]];
}

// A domain's file as read last: its bytes, parsed once a look-up needs it
// (GNUstep's property-list parser takes a fifth of a bridge's start-up to
// set itself up).  Read again when the file changed: another process may
// have stored values meanwhile.
struct DomainFile {
    struct stat seen = {};
    NSString *path = nil;
    NSData *bytes = nil;
    id parsed = nil; // NSNull once found to be no dictionary
};

std::mutex filesLock;
// Never destroyed: settings may be read while the process exits.
std::map<std::string, DomainFile> &files = *new std::map<std::string, DomainFile>;

bool sameFile(const struct stat &a, const struct stat &b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The domain's file as it is now; nil bytes when there is none.  Under the lock.
DomainFile &current(NSString *domain) {
    NSString *path = fileOf(domain);
    const char *name = [domain UTF8String];
    DomainFile &file = files[name ? name : ""];
    struct stat now = {};
    bool present = stat([path fileSystemRepresentation], &now) == 0;
    if (present && file.bytes && sameFile(file.seen, now))
        return file;
    [file.path release];
    [file.bytes release];
    [file.parsed release];
    file = DomainFile();
    if (present) {
        file.seen = now;
        file.path = [path copy];
        file.bytes = [[NSData alloc] initWithContentsOfFile:path];
    }
    return file;
}

// The bytes as a dictionary; a text in another encoding than UTF-8 (which
// the parser of bytes does not read) as the dictionary reads its file.
NSDictionary *parse(NSData *bytes, NSString *path) {
    id list = bytes ? [NSPropertyListSerialization propertyListWithData:bytes
                                                                options:NSPropertyListImmutable
                                                                 format:nullptr
                                                                  error:nullptr]
                    : nil;
    if (!list && bytes)
        list = [NSDictionary dictionaryWithContentsOfFile:path];
    return [list isKindOfClass:[NSDictionary class]] ? list : nil;
}

NSDictionary *parsedOf(DomainFile &file) {
    if (!file.parsed) {
        NSDictionary *values = parse(file.bytes, file.path);
        file.parsed = values ? [values retain] : [NSNull new];
    }
    return [file.parsed isKindOfClass:[NSDictionary class]] ? file.parsed : nil;
}

// Whether the file's text may hold `key`: a property list in text (XML or
// the OpenStep form, in UTF-8) or in binary form writes an ASCII key as
// its bytes; any other encoding is parsed to know.
bool mayHold(NSData *bytes, NSString *key) {
    const char *wanted = [key UTF8String];
    const char *data = static_cast<const char *>([bytes bytes]);
    size_t length = [bytes length];
    if (!wanted || !data)
        return false;
    bool binary = length >= 6 && memcmp(data, "bplist", 6) == 0;
    if (!binary && memchr(data, 0, length))
        return true; // UTF-16 or UTF-32
    for (const char *c = wanted; *c; c++)
        if ((unsigned char)*c >= 0x80)
            return true;
    return memmem(data, length, wanted, strlen(wanted)) != nullptr;
}

} // namespace

// Read from the defaults file itself: -synchronize would also save this
// process's pending defaults as a side effect of a read.
NSDictionary *znconfig::storedDomain(NSString *domain) {
    std::lock_guard<std::mutex> guard(filesLock);
    NSDictionary *values = parsedOf(current(domain));
    return values ? [[values retain] autorelease] : nil;
}

znconfig::StoredDomain::StoredDomain(NSString *domain) {
    if (!domain)
        return;
    std::lock_guard<std::mutex> guard(filesLock);
    DomainFile &file = current(domain);
    bytes_ = [file.bytes retain];
    path_ = [file.path retain];
    name_ = [domain copy];
}

znconfig::StoredDomain::~StoredDomain() {
    [bytes_ release];
    [path_ release];
    [name_ release];
}

id znconfig::StoredDomain::objectForKey(NSString *key) {
    if (!bytes_ || !key || !mayHold(bytes_, key))
        return nil;
    std::lock_guard<std::mutex> guard(filesLock);
    const char *name = [name_ UTF8String];
    DomainFile &file = files[name ? name : ""];
    // Parsed from the bytes read when this was made, unless the file is
    // still those bytes (as it is, but for a write meanwhile).
    NSDictionary *values = file.bytes == bytes_ ? parsedOf(file) : parse(bytes_, path_);
    return [[[values objectForKey:key] retain] autorelease];
}

const char *znconfig::readStored(const char *domain, const char *name, char *buffer, size_t size) {
    memset(buffer, 0, size);
    if (!name)
        return nullptr;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    const char *result = nullptr;
    NSString *domainKey = domainName(domain);
    NSString *key = [NSString stringWithUTF8String:name];
    id value = domainKey && key ? StoredDomain(domainKey).objectForKey(key) : nil;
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
