// The per-language history files and the options that govern them.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNHistoryFile.h>
#include <KelCore/ZNException.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
NSString *const kSavesHistoryKey = @"SavesHistory";
bool preferenceRead = false;
NSMutableSet *claimedAtQuit = nil;

void setOptions(int n) {
    ZNOpt_SaveHistory = n > 0;
    if (n > 0)
        ZNOpt_MaxHistory = n;
}
} // namespace

BOOL KelAppKit_WritePrivateFile(NSString *path, NSData *data) {
    if (![path isKindOfClass:[NSString class]] || ![data isKindOfClass:[NSData class]])
        return NO;
    std::string target = [path fileSystemRepresentation];
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : target.substr(0, slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || name.empty()) {
        if (dirFd >= 0)
            close(dirFd);
        return NO;
    }
    // A new file beside the target, its user's only from the start, renamed
    // over the target once it is whole.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        temporary =
            "." + name + ".saving." + std::to_string(getpid()) + "." + std::to_string(attempt);
        fd = openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        close(dirFd);
        return NO;
    }
    bool ok = fchmod(fd, 0600) == 0;
    const char *bytes = static_cast<const char *>([data bytes]);
    size_t left = [data length];
    while (ok && left > 0) {
        ssize_t n = write(fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok) {
            bytes += n;
            left -= (size_t)n;
        }
    }
    ok = close(fd) == 0 && ok;
    ok = ok && renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) == 0;
    if (!ok)
        unlinkat(dirFd, temporary.c_str(), 0);
    close(dirFd);
    return ok;
}

NSString *KelAppKit_HistoryFile(NSString *language) {
    if (![language isKindOfClass:[NSString class]] || [language length] == 0)
        return nil;
    // The platform's home comes from the password file only; HOME first, as
    // the languages' own shells do.
    const char *env = getenv("HOME");
    NSString *home = env && *env ? [NSString stringWithUTF8String:env] : NSHomeDirectory();
    NSString *name = [NSString stringWithFormat:@".%@_history", [language lowercaseString]];
    return [home stringByAppendingPathComponent:name];
}

int KelAppKit_SavesHistory(void) {
    if (!preferenceRead) {
        preferenceRead = true;
        id stored = [[ZNPreferences sharedPreferences] objectForKey:kSavesHistoryKey];
        if ([stored respondsToSelector:@selector(intValue)])
            setOptions([stored intValue]);
    }
    return ZNOpt_SaveHistory ? ZNOpt_MaxHistory : -1;
}

void KelAppKit_SetSavesHistory(int n) {
    preferenceRead = true;
    setOptions(n);
    [[ZNPreferences sharedPreferences] setObject:[NSString stringWithFormat:@"%d", n]
                                          forKey:kSavesHistoryKey];
}

NSArray *KelAppKit_LoadHistory(NSString *path) {
    if (![path isKindOfClass:[NSString class]])
        return nil;
    BOOL directory = NO;
    if (![[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&directory] || directory)
        return nil;
    NSData *data = [NSData dataWithContentsOfFile:path];
    if (!data)
        return nil;
    ZNUnregisteredScope unregistered;
    NSString *text = [[[NSString alloc] initWithData:data
                                            encoding:NSUTF8StringEncoding] autorelease];
    if (!text)
        return nil;
    id list = nil;
    // A file that is no property list raises in the parser.
    id raised = ZNGuard([&] { list = [text propertyList]; });
    if (raised || ![list isKindOfClass:[NSArray class]])
        return nil;
    for (NSUInteger i = 0; i < [list count]; i++)
        if (![[list objectAtIndex:i] isKindOfClass:[NSString class]])
            return nil;
    return list;
}

BOOL KelAppKit_SaveHistory(NSString *path, NSArray *history) {
    int keep = KelAppKit_SavesHistory();
    if (keep <= 0 || ![path isKindOfClass:[NSString class]] ||
        ![history isKindOfClass:[NSArray class]])
        return NO;
    NSUInteger count = [history count];
    NSUInteger first = count > (NSUInteger)keep ? count - keep : 0;
    NSMutableArray *entries = [NSMutableArray arrayWithCapacity:count - first];
    for (NSUInteger i = first; i < count; i++) {
        id entry = [history objectAtIndex:i];
        if ([entry isKindOfClass:[NSString class]])
            [entries addObject:entry];
    }
    // Commands may hold passwords and tokens: the file is its user's only.
    BOOL written = NO;
    id raised = ZNGuard([&] {
        NSData *data =
            [NSPropertyListSerialization dataFromPropertyList:entries
                                                       format:NSPropertyListOpenStepFormat
                                             errorDescription:nullptr];
        written = KelAppKit_WritePrivateFile(path, data);
    });
    return !raised && written;
}

BOOL KelAppKit_ClaimHistoryAtQuit(NSString *language) {
    if (![language isKindOfClass:[NSString class]])
        return NO;
    if (!claimedAtQuit) {
        ZNUnregisteredScope unregistered;
        claimedAtQuit = [[NSMutableSet alloc] init];
    }
    if ([claimedAtQuit containsObject:language])
        return NO;
    ZNUnregisteredScope unregistered;
    [claimedAtQuit addObject:[[language copy] autorelease]];
    return YES;
}
