// The hosts a dropped object may come from: the local machine (its names
// and every IPv4 and IPv6 address of its interfaces), else a host that the
// resolver knows.  getaddrinfo and getifaddrs only.
#include "ZNObjectWellPrivate.h"

#include <KelCore/KelCore.h>

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
bool sameAddress(const struct sockaddr *a, const struct sockaddr *b) {
    if (!a || !b || a->sa_family != b->sa_family)
        return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in *>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in *>(b)->sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return memcmp(&reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr,
                      &reinterpret_cast<const sockaddr_in6 *>(b)->sin6_addr,
                      sizeof(struct in6_addr)) == 0;
    return false;
}

bool isLoopback(const struct sockaddr *a) {
    if (a->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(a)->sin_addr.s_addr) >> 24) == 127;
    if (a->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr);
    return false;
}

bool isLocalAddress(const struct sockaddr *address) {
    if (!address)
        return false;
    if (isLoopback(address))
        return true;
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (struct ifaddrs *i = list; i && !found; i = i->ifa_next)
        found = sameAddress(i->ifa_addr, address);
    freeifaddrs(list);
    return found;
}

const char *skipBlanks(const char *text) {
    while (text && isspace(static_cast<unsigned char>(*text)))
        text++;
    return text;
}

// The resolver's addresses for a name or a numeric address.
struct addrinfo *resolve(const char *name, bool numericOnly) {
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME | (numericOnly ? AI_NUMERICHOST : 0);
    struct addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0)
        return nullptr;
    return found;
}

bool isNumeric(const char *name) {
    unsigned char buffer[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, name, buffer) == 1 || inet_pton(AF_INET6, name, buffer) == 1;
}
} // namespace

std::string ZNObjectWell_HostName(const char *name) {
    name = skipBlanks(name);
    if (!name || !*name)
        return "";
    struct addrinfo *found = resolve(name, false);
    if (!found)
        return "";
    std::string official = found->ai_canonname ? found->ai_canonname : name;
    freeaddrinfo(found);
    return official;
}

bool ZNObjectWell_HostIsLocal(const char *name) {
    name = skipBlanks(name);
    if (!name || !*name)
        return true;
    char own[256];
    if (gethostname(own, sizeof own) == 0) {
        own[sizeof own - 1] = '\0';
        if (strcasecmp(name, own) == 0)
            return true;
    }
    // A name counts when every address it resolves to is this machine's
    // ("localhost" so too); a numeric address when it is one of them.
    struct addrinfo *found = resolve(name, isNumeric(name));
    if (!found)
        return false;
    bool local = true;
    for (struct addrinfo *a = found; a && local; a = a->ai_next)
        local = isLocalAddress(a->ai_addr);
    freeaddrinfo(found);
    return local;
}

std::string ZNObjectWell_ThisHost(void) {
    struct ifaddrs *list = nullptr;
    std::string text = "localhost";
    if (getifaddrs(&list) != 0)
        return text;
    for (struct ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || isLoopback(i->ifa_addr))
            continue;
        char buffer[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr,
                      buffer, sizeof buffer)) {
            text = buffer;
            break;
        }
    }
    freeifaddrs(list);
    return text;
}
