// Reading a dropped object from its pasteboard text "host connection
// identifier": the live object of this process, or a proxy from the
// receptionist of another.  Text that could not have been written by a
// well is refused before any connection is tried.
#include "KelAppKitPrivate.h"
#include "ZNObjectWellPrivate.h"

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNReceptionist.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {
const size_t kMaxText = 4096;
const size_t kMaxConnectionName = 128;
const size_t kMaxIdentifier = 256;

void illegal(const char *text) {
    if (!NSApp)
        return;
    std::string shown(text, strnlen(text, 200));
    for (char &c : shown)
        if (!isprint(static_cast<unsigned char>(c)))
            c = '?';
    ZNDStrHolder message;
    ZNDStr_Appendf(message.get(), "Illegal object {%s}!", shown.c_str());
    KelAppKit_Alert("Drag-drop Error", message.c_str());
}

// A name the receptionist publishes: letters, digits, '.', '_', '-', and
// the "/n" it adds while a name is taken.
bool isConnectionName(const char *name) {
    size_t length = strlen(name);
    if (length == 0 || length > kMaxConnectionName)
        return false;
    for (const char *c = name; *c; c++)
        if (!isalnum(static_cast<unsigned char>(*c)) && !strchr("._-/", *c))
            return false;
    return true;
}

// The identifier forms of the core: a class name, "#Class", "<Class:0xhex>"
// and the like; nothing that is not made of those characters.
bool isIdentifier(const char *text) {
    size_t length = strlen(text);
    if (length == 0 || length > kMaxIdentifier)
        return false;
    for (const char *c = text; *c; c++)
        if (!isalnum(static_cast<unsigned char>(*c)) && !strchr("_#<>:@", *c))
            return false;
    return true;
}

double timeoutSetting() {
    id value = [[NSUserDefaults standardUserDefaults] objectForKey:@"ZNObjectWellTimeout"];
    double seconds = [value respondsToSelector:@selector(doubleValue)] ? [value doubleValue] : 0;
    return seconds > 0 ? seconds : 5.0;
}

bool remoteHostsAllowed() {
    return [[NSUserDefaults standardUserDefaults] boolForKey:@"ZNObjectWellRemoteHosts"];
}

// The connections this process opened for drops, kept as their proxies are.
NSMutableArray *dropConnections() {
    static NSMutableArray *connections = nil;
    if (!connections) {
        ZNUnregisteredScope unregistered;
        connections = [[NSMutableArray alloc] init];
    }
    return connections;
}
} // namespace

id ZNObjectWell_GetReceptionistFor(const char *hosts, const char *connectionName) {
    if (!connectionName)
        return nil;
    bool local = false;
    std::string host;
    const char *text = hosts;
    while (text && isspace(static_cast<unsigned char>(*text)))
        text++;
    if (!text || !*text)
        local = true;
    while (!local && host.empty() && *text) {
        size_t length = strcspn(text, " \t\r\n");
        std::string word(text, length < 199 ? length : 199);
        text += length;
        while (isspace(static_cast<unsigned char>(*text)))
            text++;
        if (ZNObjectWell_HostIsLocal(word.c_str()))
            local = true;
        else
            host = ZNObjectWell_HostName(word.c_str());
    }
    if (!local && host.empty())
        return nil;
    if (!local && !remoteHostsAllowed()) {
        if (NSApp) {
            ZNDStrHolder message;
            ZNDStr_Appendf(message.get(), "Objects of other hosts are not accepted (%s)!",
                           host.c_str());
            KelAppKit_Alert("Drag-drop Error", message.c_str());
        }
        return nil;
    }
    id proxy = nil;
    ZNGuard([&] {
        NSString *name = [NSString stringWithUTF8String:connectionName];
        NSPortNameServer *names = local
                                      ? (NSPortNameServer *)[NSMessagePortNameServer sharedInstance]
                                      : (NSPortNameServer *)[NSSocketPortNameServer sharedInstance];
        NSString *where = local ? @"" : [NSString stringWithUTF8String:host.c_str()];
        NSConnection *connection = [NSConnection connectionWithRegisteredName:name
                                                                         host:where
                                                              usingNameServer:names];
        if (!connection)
            return;
        [connection setRequestTimeout:timeoutSetting()];
        [connection setReplyTimeout:timeoutSetting()];
        proxy = [connection rootProxy];
        if (proxy)
            [dropConnections() addObject:connection];
    });
    return proxy;
}

id ZNObjectWell_GetDroppedObject(id client, const char *text, BOOL isLocal) {
    if (!text || !*text)
        return nil;
    if (strlen(text) > kMaxText) {
        illegal(text);
        return nil;
    }
    int count = 0;
    char **words = nullptr;
    if (ZNDStr_SplitList(text, &count, &words) != 0)
        return nil;
    id object = nil;
    if (count == 1 && strcasecmp(words[0], "nil") == 0) {
        // nil
    } else if (count != 3) {
        illegal(text);
    } else if (strcasecmp(words[2], "nil") == 0) {
        // nil, the host not asked
    } else if (!isConnectionName(words[1]) || !isIdentifier(words[2])) {
        illegal(text);
    } else if (isLocal) {
        id found = ZNId_ParseRegistered(words[2], nullptr);
        object = found == ZNID_FAILED ? nil : found;
    } else if (id receptionist = ZNObjectWell_GetReceptionistFor(words[0], words[1])) {
        NSString *key = [NSString stringWithUTF8String:words[2]];
        ZNGuard([&] { object = [receptionist objectForKey:key forClient:client]; });
    }
    free(words);
    return object;
}
