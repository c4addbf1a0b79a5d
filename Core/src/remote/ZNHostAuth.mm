// The host authenticator: a challenge whose reply must come from this
// user on this machine, decided on the transport rather than on what the
// client says of itself.
#import <Foundation/Foundation.h>

#include "remote/ZNRemote.h"

#include <KelCore/KelCore.h>
#import <KelCore/ZNReceptionist.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/random.h>

#include <string>

namespace {

ZNRHostAuthenticator *sharedAuthenticator = nil;

// Longest reply read: an address, a blank and a user name.
const size_t kMaxReply = 1024;
// How long a client may take to answer the cookie.
const NSTimeInterval kChallengeTimeout = 30.0;

void refuse(const char *message) {
    fputs(message, stdout);
    fflush(stdout);
}

bool userCheckWaived() {
    const char *value = ZNRegistry_Read("Vantor", "ZNAuthenticate");
    return value && strcasecmp(value, "no") == 0;
}

// The connection's reply timeout for the challenge, put back afterwards.
class ChallengeTimeout {
  public:
    explicit ChallengeTimeout(NSConnection *connection)
        : connection_(connection), saved_([connection replyTimeout]) {
        if (saved_ > kChallengeTimeout)
            [connection_ setReplyTimeout:kChallengeTimeout];
    }
    ~ChallengeTimeout() { [connection_ setReplyTimeout:saved_]; }
    ChallengeTimeout(const ChallengeTimeout &) = delete;
    ChallengeTimeout &operator=(const ChallengeTimeout &) = delete;

  private:
    NSConnection *connection_;
    NSTimeInterval saved_;
};

bool isLocalData(id object) {
    return object && !ZNRemote_IsDistantObject(object) && [object isKindOfClass:[NSData class]];
}

} // namespace

extern "C" void ZNHostAuth_MakeCookie(unsigned char cookie[ZNAUTH_COOKIE_LENGTH]) {
    size_t filled = 0;
    while (filled < ZNAUTH_COOKIE_LENGTH) {
        ssize_t n = getrandom(cookie + filled, ZNAUTH_COOKIE_LENGTH - filled, 0);
        if (n > 0)
            filled += (size_t)n;
        else if (n < 0 && errno != EINTR)
            ZNPanic("no random source for the authentication cookie: %s", strerror(errno));
    }
    cookie[0] = 0;
    for (size_t i = 1; i < ZNAUTH_COOKIE_LENGTH; i++)
        cookie[i] |= 0x80;
}

extern "C" void ZNHostAuth_Mask(const unsigned char *cookie, size_t cookieLength,
                                unsigned char *bytes, size_t length) {
    if (!cookie || cookieLength < 2)
        return;
    for (size_t i = 0; i < length; i++)
        bytes[i] ^= cookie[1 + i % (cookieLength - 1)];
}

@implementation ZNRHostAuthenticator

+ (id)sharedRHostAuthenticator {
    if (!sharedAuthenticator)
        sharedAuthenticator = [[self alloc] init];
    return sharedAuthenticator;
}

- (id)authenticateClient:(id)client forObject:(id)object {
    // Only a proxy can be a client of another process.
    if (!ZNRemote_IsDistantObject(client)) {
        refuse("bad client\n");
        return nil;
    }
    // Message ports live in this user's private folder: only this user's
    // and root's processes reach them.  Any other transport is refused.
    NSConnection *connection = [client connectionForProxy];
    if (![[connection sendPort] isKindOfClass:[NSMessagePort class]] ||
        ![[connection receivePort] isKindOfClass:[NSMessagePort class]]) {
        refuse("bad client(3)\n");
        return nil;
    }
    // GNUstep's protocol checker cannot answer a request for a signature.
    [client setProtocolForProxy:@protocol(ZNAuthenticationClientProtocol)];
    unsigned char cookie[ZNAUTH_COOKIE_LENGTH];
    ZNHostAuth_MakeCookie(cookie);
    id reply;
    {
        ChallengeTimeout timeout(connection);
        reply = [client authenticateForCookie:[NSData dataWithBytes:cookie length:sizeof cookie]];
    }
    if (!isLocalData(reply)) {
        refuse("bad client\n");
        return nil;
    }
    NSData *data = reply;
    if ([data length] > kMaxReply) {
        refuse("bad client(2)\n");
        return nil;
    }
    std::string report((const char *)[data bytes], [data length]);
    ZNHostAuth_Mask(cookie, sizeof cookie, (unsigned char *)&report[0], report.size());
    size_t blank = report.find(' ');
    if (blank == std::string::npos) {
        refuse("bad client(2)\n");
        return nil;
    }
    std::string address = report.substr(0, blank);
    std::string user = report.substr(blank + 1);
    const char *localUserText = [NSUserName() UTF8String];
    std::string localUser = localUserText ? localUserText : "";
    std::string localAddress = ZNRemote_LocalAddress();
    const char *hostName = ZNKelSys_HostName();
    if (!hostName)
        hostName = "localhost";

    bool addressOk =
        address.find('\0') == std::string::npos && ZNRemote_IsLocalAddress(address.c_str());
    bool accepted = addressOk && (user == localUser || userCheckWaived());
    if (ZNOpt_Expert) {
        ZNTraceLog("Authenticate %s@%s (local=%s@%s): %s", user.c_str(), address.c_str(),
                   localUser.c_str(), hostName, accepted ? "OK!" : "FAILED!");
        ZNTraceLog("lip=%s, loc=%s;", localAddress.c_str(), address.c_str());
    }
    if (!addressOk) {
        refuse("bad client(3)\n");
        return nil;
    }
    return accepted ? object : nil;
}

- (NSData *)authenticateForCookie:(NSData *)cookie {
    if (!isLocalData(cookie))
        return nil;
    const char *user = [NSUserName() UTF8String];
    std::string report = ZNRemote_LocalAddress() + " " + (user ? user : "");
    ZNHostAuth_Mask((const unsigned char *)[cookie bytes], [cookie length],
                    (unsigned char *)&report[0], report.size());
    return [NSData dataWithBytes:report.data() length:report.size()];
}

@end
