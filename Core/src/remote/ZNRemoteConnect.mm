// Client connections to a receptionist on another host: allowed only by the
// setting, names checked before anything is sent, and every wait bounded.
#import <Foundation/Foundation.h>

#include "remote/ZNRemote.h"

#include <KelCore/KelCore.h>

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// Names the name servers take (theirs stop at 255 bytes).
const size_t kMaxName = 200;
const size_t kMaxHost = 253;
const NSTimeInterval kDefaultTimeout = 5.0;
// The socket name server's own port (the "gdomap" service).
const char *const kNameServerPort = "538";

bool isPlain(NSString *text, size_t max, const char *extra) {
    if (![text isKindOfClass:[NSString class]])
        return false;
    const char *c = [text UTF8String];
    size_t length = c ? strlen(c) : 0;
    if (length == 0 || length > max)
        return false;
    for (; *c; c++)
        if (!isalnum(static_cast<unsigned char>(*c)) && !strchr(extra, *c))
            return false;
    return true;
}

// A socket closed with its owner.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0)
            close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// The addresses of a host, freed with their owner.
class Addresses {
  public:
    Addresses(const char *host, const char *port) {
        struct addrinfo hints;
        memset(&hints, 0, sizeof hints);
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        if (getaddrinfo(host, port, &hints, &list_) != 0)
            list_ = nullptr;
    }
    ~Addresses() {
        if (list_)
            freeaddrinfo(list_);
    }
    Addresses(const Addresses &) = delete;
    Addresses &operator=(const Addresses &) = delete;
    const struct addrinfo *first() const { return list_; }

  private:
    struct addrinfo *list_ = nullptr;
};

double secondsLeft(NSDate *limit) { return [limit timeIntervalSinceNow]; }

// Whether a TCP connection to one address opens before the limit.
bool opens(const struct addrinfo *address, NSDate *limit) {
    Socket s(socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address->ai_protocol));
    if (s.fd() < 0)
        return false;
    if (connect(s.fd(), address->ai_addr, address->ai_addrlen) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    for (;;) {
        double left = secondsLeft(limit);
        if (left <= 0)
            return false;
        struct pollfd p = {s.fd(), POLLOUT, 0};
        int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        return getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
}

} // namespace

bool ZNRemote_IsPlainName(NSString *name) { return isPlain(name, kMaxName, "._-/"); }

bool ZNRemote_IsPlainHostName(NSString *host) { return isPlain(host, kMaxHost, ".-:"); }

bool ZNRemote_OtherHostsAllowed(void) {
    const char *value = ZNRegistry_Read("Vantor", "ZNRemoteHosts");
    return value && (strcasecmp(value, "yes") == 0 || strcmp(value, "1") == 0);
}

NSTimeInterval ZNRemote_Timeout(void) {
    const char *value = ZNRegistry_Read("Vantor", "ZNRemoteTimeout");
    double seconds = value ? strtod(value, nullptr) : 0;
    return seconds > 0 && seconds <= 600 ? seconds : kDefaultTimeout;
}

NSConnection *ZNRemote_ConnectToOtherHost(NSString *name, NSString *host, NSString **why) {
    *why = nil;
    if (!ZNRemote_OtherHostsAllowed()) {
        *why = @"connections to other hosts are off (setting ZNRemoteHosts)";
        return nil;
    }
    if (!ZNRemote_IsPlainHostName(host)) {
        *why = @"illegal host name";
        return nil;
    }
    NSTimeInterval timeout = ZNRemote_Timeout();
    // The name server would wait 20 s for a host that does not answer: its
    // port is tried here first, within the timeout.
    NSDate *limit = [NSDate dateWithTimeIntervalSinceNow:timeout];
    Addresses addresses([host UTF8String], kNameServerPort);
    if (!addresses.first()) {
        *why = @"unknown host";
        return nil;
    }
    bool reached = false;
    for (const struct addrinfo *a = addresses.first(); a && !reached; a = a->ai_next)
        reached = opens(a, limit);
    if (!reached) {
        *why = [NSString stringWithFormat:@"no name server answered within %g s", timeout];
        return nil;
    }
    NSPort *sendPort = nil;
    ZNGuard(
        [&] { sendPort = [[NSSocketPortNameServer sharedInstance] portForName:name onHost:host]; });
    if (!sendPort) {
        *why = @"the name is not registered there";
        return nil;
    }
    NSConnection *connection = [NSConnection connectionWithReceivePort:[NSSocketPort port]
                                                              sendPort:sendPort];
    [connection setRequestTimeout:timeout];
    [connection setReplyTimeout:timeout];
    return connection;
}
