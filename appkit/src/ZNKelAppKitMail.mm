// E-mail, platform services and URLs, each run from an argument vector:
// nothing here ever goes through a shell.
#include "KelAppKitPrivate.h"
#include "ZNMailComposeWindow.h"

#import <KelAppKit/ZNPanels.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// Header values end at a line break; a NUL would cut them short.
bool isHeaderSafe(NSString *value) {
    if (!value)
        return false;
    NSCharacterSet *bad = [NSCharacterSet characterSetWithCharactersInString:@"\r\n"];
    if ([value rangeOfCharacterFromSet:bad].location != NSNotFound)
        return false;
    return
        [value rangeOfString:[NSString stringWithFormat:@"%C", (unichar)0]].location == NSNotFound;
}

NSString *programFromEnvironment(const char *option, const char *const *candidates) {
    const char *chosen = getenv(option);
    if (chosen && *chosen)
        return [NSString stringWithUTF8String:chosen];
    for (const char *const *c = candidates; *c; c++)
        if (access(*c, X_OK) == 0)
            return [NSString stringWithUTF8String:*c];
    return nil;
}

// A standard input holding the data: an anonymous file, so that a
// program that never reads it cannot make the writer wait or die.
NSFileHandle *inputHoldingData(NSData *data) {
    int fd = memfd_create("kel-input", MFD_CLOEXEC);
    if (fd < 0)
        return nil;
    const char *bytes = static_cast<const char *>([data bytes]);
    size_t left = [data length];
    while (left > 0) {
        ssize_t written = write(fd, bytes, left);
        if (written <= 0) {
            close(fd);
            return nil;
        }
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    lseek(fd, 0, SEEK_SET);
    return [[[NSFileHandle alloc] initWithFileDescriptor:fd closeOnDealloc:YES] autorelease];
}

// The process's environment as it is now (NSProcessInfo keeps the one the
// process started with).
NSDictionary *currentEnvironment() {
    NSMutableDictionary *env = [NSMutableDictionary dictionary];
    for (char **e = environ; *e; e++) {
        const char *equals = strchr(*e, '=');
        if (!equals)
            continue;
        NSString *name = [[[NSString alloc] initWithBytes:*e
                                                   length:static_cast<NSUInteger>(equals - *e)
                                                 encoding:NSUTF8StringEncoding] autorelease];
        NSString *value = [NSString stringWithUTF8String:equals + 1];
        if (name && value)
            [env setObject:value forKey:name];
    }
    return env;
}

// Runs the program to its end; YES when it exited with status 0.
BOOL runProgram(NSString *program, NSArray *arguments, NSFileHandle *input) {
    if (!program || ![[NSFileManager defaultManager] isExecutableFileAtPath:program])
        return NO;
    ZNUnregisteredScope unregistered;
    NSTask *task = [[[NSTask alloc] init] autorelease];
    [task setLaunchPath:program];
    [task setArguments:arguments];
    [task setEnvironment:currentEnvironment()];
    if (input)
        [task setStandardInput:input];
    id raised = ZNGuard([&] {
        [task launch];
        [task waitUntilExit];
    });
    if (raised)
        return NO;
    return [task terminationStatus] == 0;
}
} // namespace

@implementation NSMailDelivery

+ (BOOL)deliverMessage:(NSString *)body subject:(NSString *)subject to:(NSString *)to {
    if (!isHeaderSafe(to) || !isHeaderSafe(subject) || [to length] == 0 || [to hasPrefix:@"-"])
        return NO;
    static const char *const candidates[] = {"/usr/sbin/sendmail", "/usr/lib/sendmail", nullptr};
    NSString *program = programFromEnvironment("KEL_SENDMAIL", candidates);
    if (!program)
        return NO;
    ZNPoolScope pool;
    NSString *message =
        [NSString stringWithFormat:@"To: %@\nSubject: %@\nMIME-Version: 1.0\n"
                                   @"Content-Type: text/plain; charset=UTF-8\n\n%@\n",
                                   to, subject, body ? body : @""];
    NSFileHandle *input = inputHoldingData([message dataUsingEncoding:NSUTF8StringEncoding]);
    if (!input)
        return NO;
    return runProgram(program, [NSArray arrayWithObjects:@"-t", @"-oi", nil], input);
}

@end

@implementation ZNKelAppKit (Services)

+ (BOOL)sendEmailTo:(NSString *)to subject:(NSString *)subject body:(NSString *)body {
    // A tool has no application (sharedApplication needs a display here):
    // the message then goes at once.
    if (!NSApp)
        return KelAppKit_DeliverOrAlert(to, subject, body);
    return [_ZNEmailPanel sendEmailTo:to subject:subject body:body];
}

+ (BOOL)invokeService:(NSString *)service with:(NSString *)text {
    if (!service || !text)
        return NO;
    NSPasteboard *pboard = [NSPasteboard pasteboardWithUniqueName];
    [pboard declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
    [pboard setString:text forType:NSStringPboardType];
    BOOL ran = NO;
    id raised = ZNGuard([&] { ran = NSPerformService(service, pboard); });
    [pboard releaseGlobally];
    return raised ? NO : ran;
}

+ (BOOL)openURL:(NSString *)url {
    if (![url isKindOfClass:[NSString class]])
        return NO;
    NSString *lower = [url lowercaseString];
    NSArray *schemes =
        [NSArray arrayWithObjects:@"http://", @"https://", @"file:", @"mailto:", nil];
    BOOL allowed = [url hasPrefix:@"/"];
    for (NSUInteger i = 0; !allowed && i < [schemes count]; i++)
        allowed = [lower hasPrefix:[schemes objectAtIndex:i]];
    if (!allowed || !isHeaderSafe(url))
        return NO;
    static const char *const candidates[] = {"/usr/bin/xdg-open", nullptr};
    NSString *program = programFromEnvironment("KEL_URL_OPENER", candidates);
    return runProgram(program, [NSArray arrayWithObject:url], nil);
}

@end
