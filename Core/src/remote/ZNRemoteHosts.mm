// This host's addresses and names, as connections and the host check see
// them.  Addresses are compared as addresses; no name service is asked.
#import <Foundation/Foundation.h>

#include "remote/ZNRemote.h"

#include <KelCore/KelCore.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>
#include <strings.h>

namespace {

// The interface list, freed with its owner.
class InterfaceList {
  public:
    InterfaceList() {
        if (getifaddrs(&list_) != 0)
            list_ = nullptr;
    }
    ~InterfaceList() {
        if (list_)
            freeifaddrs(list_);
    }
    InterfaceList(const InterfaceList &) = delete;
    InterfaceList &operator=(const InterfaceList &) = delete;
    const struct ifaddrs *first() const { return list_; }

  private:
    struct ifaddrs *list_ = nullptr;
};

bool isIPv4Loopback(const struct in_addr &address) { return (ntohl(address.s_addr) >> 24) == 127; }

bool hasIPv4(const struct in_addr &address) {
    if (isIPv4Loopback(address))
        return true;
    InterfaceList interfaces;
    for (const struct ifaddrs *i = interfaces.first(); i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
            ((const struct sockaddr_in *)i->ifa_addr)->sin_addr.s_addr == address.s_addr)
            return true;
    return false;
}

bool hasIPv6(const struct in6_addr &address) {
    if (IN6_IS_ADDR_LOOPBACK(&address))
        return true;
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        struct in_addr v4;
        memcpy(&v4, &address.s6_addr[12], sizeof v4);
        return hasIPv4(v4);
    }
    InterfaceList interfaces;
    for (const struct ifaddrs *i = interfaces.first(); i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET6 &&
            memcmp(&((const struct sockaddr_in6 *)i->ifa_addr)->sin6_addr, &address,
                   sizeof address) == 0)
            return true;
    return false;
}

} // namespace

std::string ZNRemote_LocalAddress(void) {
    InterfaceList interfaces;
    for (const struct ifaddrs *i = interfaces.first(); i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &((const struct sockaddr_in *)i->ifa_addr)->sin_addr, text,
                      sizeof text))
            return text;
    }
    return "127.0.0.1";
}

bool ZNRemote_IsLocalAddress(const char *text) {
    if (!text)
        return false;
    struct in_addr v4;
    if (inet_pton(AF_INET, text, &v4) == 1)
        return hasIPv4(v4);
    struct in6_addr v6;
    if (inet_pton(AF_INET6, text, &v6) == 1)
        return hasIPv6(v6);
    return false;
}

bool ZNRemote_IsLocalHost(NSString *host) {
    if (!host || [host length] == 0)
        return true;
    const char *text = [host UTF8String];
    if (!text)
        return false;
    if (strcasecmp(text, "localhost") == 0)
        return true;
    const char *name = ZNKelSys_HostName();
    if (name && strcasecmp(text, name) == 0)
        return true;
    return ZNRemote_IsLocalAddress(text);
}
