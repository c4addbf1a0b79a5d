// Ports of remote access: message ports whatever the defaults say, the
// private folder they live in, and telling proxies from local objects.
#import <Foundation/Foundation.h>

#include "ZNPlatformTempFiles.h"
#include "remote/ZNRemote.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>
#include <sys/stat.h>
#include <unistd.h>

bool ZNRemote_DefaultPortsAreMessagePorts(void) {
    id value = [[NSUserDefaults standardUserDefaults] objectForKey:@"NSPortIsMessagePort"];
    if (!value)
        return true;
    if (![value respondsToSelector:@selector(boolValue)])
        return false;
    return [value boolValue];
}

namespace {
// A folder of this user that grants nothing to group or others.
bool isPrivate(NSString *path) {
    struct stat info;
    const char *text = [path fileSystemRepresentation];
    if (!text || stat(text, &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}
} // namespace

void ZNRemote_CheckTemporaryFolder(void) {
    // GNUstep refuses (nil) a folder that another user made.
    NSString *folder = NSTemporaryDirectory();
    if (!folder)
        [NSException raise:NSGenericException
                    format:@"no private temporary folder for message ports"];
    if (!isPrivate(folder))
        [NSException raise:NSGenericException
                    format:@"the temporary folder %@ is not private to this user", folder];
    // In a folder that another user may change, the private folder itself
    // can be swapped for another between two uses.
    NSString *parent = [folder stringByDeletingLastPathComponent];
    if (!ZNPlat_FolderIsSafe([parent fileSystemRepresentation]))
        [NSException raise:NSGenericException
                    format:@"the temporary folder %@ lies in %@, which other users may change",
                           folder, parent];
    NSString *ports = [folder stringByAppendingPathComponent:@"NSMessagePort"];
    if ([[NSFileManager defaultManager] fileExistsAtPath:ports] && !isPrivate(ports))
        [NSException raise:NSGenericException
                    format:@"the message-port folder %@ is not private to this user", ports];
}

NSPort *ZNRemote_ClientReceivePort(void) {
    static NSPort *port = nil;
    if (!port || ![port isValid]) {
        [port release];
        port = [[NSMessagePort alloc] init]; // +port would give the default port class
    }
    return port;
}

bool ZNRemote_IsDistantObject(id object) {
    if (!object)
        return false;
    Class distant = [NSDistantObject class];
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == distant)
            return true;
    return false;
}

NSString *ZNRemote_Describe(id object) {
    if (!object || ZNRemote_IsDistantObject(object))
        return ZNId_ToString(object);
    NSString *text = nil;
    id failure = ZNGuard([&] { text = [object description]; });
    if (failure || ![text isKindOfClass:[NSString class]])
        return ZNId_ToString(object);
    return text;
}

@implementation ZNRemoteChecker

- (BOOL)respondsToSelector:(SEL)selector {
    if (sel_isEqual(selector, @selector(methodSignatureForSelector:)))
        return YES;
    struct objc_method_description description =
        protocol_getMethodDescription([self protocol], selector, YES, YES);
    return description.name != nullptr;
}

- (NSMethodSignature *)methodSignatureForSelector:(SEL)selector {
    // What a peer may ask of the checker itself before it sends.
    if (sel_isEqual(selector, @selector(respondsToSelector:)) ||
        sel_isEqual(selector, @selector(conformsToProtocol:)))
        return [NSObject instanceMethodSignatureForSelector:selector];
    struct objc_method_description description =
        protocol_getMethodDescription([self protocol], selector, YES, YES);
    if (!description.name || !description.types)
        return nil;
    return [NSMethodSignature signatureWithObjCTypes:description.types];
}

@end
