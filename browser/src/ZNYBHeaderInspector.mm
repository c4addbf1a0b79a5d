// "Header": the header file of the chosen class or protocol.  The loaded
// bundles' Headers and PrivateHeaders folders come first; the platform's
// own classes are found in GNUstep's header folders of each domain.
#import <KelBrowser/ZNYBTextInspectors.h>

#include <objc/runtime.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {
// The folders under a domain's headers folder that hold the platform's classes.
NSString *const kPlatformKits[] = {@"Foundation", @"AppKit", @"GNUstepBase", @"GNUstepGUI"};
NSString *const kDomainKeys[] = {@"GNUSTEP_LOCAL_HEADERS", @"GNUSTEP_NETWORK_HEADERS",
                                 @"GNUSTEP_SYSTEM_HEADERS"};

bool isRegularFile(NSString *path) {
    struct stat info;
    return stat([path fileSystemRepresentation], &info) == 0 && S_ISREG(info.st_mode);
}

// The file's text, at most a little more than the inspector shows (as
// UTF-8, else Latin-1); nil with `error` set when it cannot be read.
NSString *readText(NSString *path, std::string &error) {
    int fd = open([path fileSystemRepresentation], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = strerror(errno);
        return nil;
    }
    const size_t limit = ZNYBInfoText_MaxLength * 4 + 4;
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = strerror(errno);
            close(fd);
            return nil;
        }
        if (n == 0)
            break;
        bytes.append(buffer, (size_t)n);
    }
    close(fd);
    // A cut in the middle of a UTF-8 sequence would make the whole text
    // fail to decode: drop the partial sequence at the end.
    if (bytes.size() >= limit) {
        size_t end = bytes.size();
        while (end > 0 && ((unsigned char)bytes[end - 1] & 0xC0) == 0x80)
            end--;
        if (end > 0 && ((unsigned char)bytes[end - 1] & 0x80))
            end--;
        bytes.resize(end);
    }
    NSString *text = [[[NSString alloc] initWithBytes:bytes.data()
                                               length:bytes.size()
                                             encoding:NSUTF8StringEncoding] autorelease];
    if (!text)
        text = [[[NSString alloc] initWithBytes:bytes.data()
                                         length:bytes.size()
                                       encoding:NSISOLatin1StringEncoding] autorelease];
    return text;
}
} // namespace

@implementation ZNYBHeaderInspector

+ (NSString *)inspectorName {
    return @"Header";
}

+ (NSArray *)platformHeaderFolders {
    static NSArray *folders = nil;
    if (folders)
        return folders;
    NSMutableArray *domains = [NSMutableArray array];
    NSDictionary *config = GNUstepConfig(nil);
    for (NSString *key : kDomainKeys) {
        NSString *folder = [config objectForKey:key];
        if ([folder isKindOfClass:[NSString class]] && [folder isAbsolutePath] &&
            ![domains containsObject:folder])
            [domains addObject:folder];
    }
    // A process given a configuration file of its own may not name the
    // domains: the system domain the framework was built against stands in.
    NSString *built = @KEL_GNUSTEP_SYSTEM_HEADERS;
    if ([built length] && ![domains containsObject:built])
        [domains addObject:built];
    NSMutableArray *list = [NSMutableArray array];
    for (NSUInteger i = 0; i < [domains count]; i++)
        for (NSString *kit : kPlatformKits)
            [list addObject:[[domains objectAtIndex:i] stringByAppendingPathComponent:kit]];
    folders = [list copy];
    return folders;
}

+ (NSString *)pathForHeaderNamed:(NSString *)name forClass:(Class)cls {
    if (!ZNYB_IsPlainFileName(name))
        return nil;
    NSString *file = [name stringByAppendingPathExtension:@"h"];
    NSArray *bundles = ZNYB_DocumentationBundles(cls);
    for (NSUInteger i = 0; i < [bundles count]; i++) {
        NSString *root = [[bundles objectAtIndex:i] bundlePath];
        for (NSString *folder : {@"Headers", @"PrivateHeaders"}) {
            NSString *path =
                [[root stringByAppendingPathComponent:folder] stringByAppendingPathComponent:file];
            if (isRegularFile(path))
                return path;
        }
    }
    NSArray *folders = [self platformHeaderFolders];
    for (NSUInteger i = 0; i < [folders count]; i++) {
        NSString *path = [[folders objectAtIndex:i] stringByAppendingPathComponent:file];
        if (isRegularFile(path))
            return path;
    }
    return nil;
}

- (void)_showInfo {
    Class cls = [self _selectedClass];
    NSString *name = nil;
    if (cls) {
        name = [NSString stringWithUTF8String:class_getName(cls)];
    } else {
        name = [[_classPopup selectedItem] title];
        NSRange blank = [name rangeOfString:@" "];
        if (blank.location != NSNotFound)
            name = [name substringToIndex:blank.location];
    }
    [_descriptionText setRichText:NO];
    NSString *path = [ZNYBHeaderInspector pathForHeaderNamed:name forClass:cls];
    if (!path) {
        [self setText:[NSString stringWithFormat:@"Cannot find header %@.h", name ? name : @""]];
        return;
    }
    std::string error;
    NSString *text = readText(path, error);
    [self setText:text ? text
                       : [NSString
                             stringWithFormat:@"Cannot read header %@: %s", path, error.c_str()]];
}

@end
