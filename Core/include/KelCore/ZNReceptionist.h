/*
 * The receptionist: the one object through which a process hands its
 * published objects, by key, to other processes over distributed objects,
 * and the host authenticator that decides which clients may have them.
 *
 * Connections use GNUstep's message ports and their name server whatever
 * the defaults say: Unix sockets in the user's private temporary folder,
 * which only this user's (and root's) processes can reach.  The core runs
 * no run loop: requests are served while the owner's run loop runs.
 */
#ifndef KELCORE_ZNRECEPTIONIST_H
#define KELCORE_ZNRECEPTIONIST_H

#import <Foundation/NSObject.h>
#include <KelCore/ZNDefs.h>
#import <KelCore/ZNObject.h>

#include <stddef.h>

@class NSConnection, NSData, NSDictionary, NSMutableDictionary, NSProtocolChecker, NSString;

/* What a receptionist answers to other processes (its connection's root lets nothing else through). */
@protocol ZNReceptionistProtocol
- (id)objectForKey:(bycopy NSString *)key forClient:(id)client;
@end

/*
 * What a client answers to the host authenticator's challenge: the
 * cookie's reply.  Executors hand the server an object that passes only
 * this message.
 */
@protocol ZNAuthenticationClientProtocol
- (bycopy NSData *)authenticateForCookie:(bycopy NSData *)cookie;
@end

@interface ZNReceptionist : ZNObject <ZNReceptionistProtocol> {
    NSConnection *_connection;
    NSString *_connectionName;
    NSMutableDictionary *_objmap;  /* key -> identifier text of the object */
    NSMutableDictionary *_authmap; /* key -> authenticator */
    NSProtocolChecker *_checker;   /* the connection's root object */
    id _delegate;                  /* not used by the core */
    id _defaultAuth;
}

/* The process's receptionist, its default authenticator the shared host authenticator. */
+ (id)sharedReceptionist;
+ (id)sharedInstance;

/*
 * Publishes an object under a key (an empty or nil key: the object's
 * identifier text); nil removes the key.  The object is entered in the
 * object registry, not retained: once freed, its key gives nil.  A nil
 * authenticator leaves the key to the default one.
 */
- (void)setObject:(id)object forKey:(NSString *)key authenticator:(id)authenticator;
- (void)setObject:(id)object forKey:(NSString *)key;
/* The object of a key when its authenticator lets the client have it, else nil. */
- (id)objectForKey:(NSString *)key forClient:(id)client;
- (id)objectForKey:(NSString *)key;
/* Key -> object of every key that objectForKey: gives. */
- (NSDictionary *)dictionary;
- (id)sharedApplication;

- (void)setDefaultAuthenticator:(id)authenticator;
- (id)defaultAuthenticator;

/*
 * Registers the receptionist under the name, or "name/1", "name/2", ...
 * while the name is taken.  Raises NSGenericException when the folder of
 * message-port names is not private to this user, or no name can be had.
 */
- (void)setConnectionName:(NSString *)name;
/* The registered name; registers under "<process name>_API_<process number in hex>" first when none is. */
- (NSString *)connectionName;
/* Stores the name for a later registration while no connection exists. */
- (void)_setConnectionName:(NSString *)name;
- (NSConnection *)connection;

/* The authenticator's answer; a refusal or an exception is logged and gives nil. */
- (id)__authenticateClient:(id)client forObject:(id)object with:(id)authenticator;
@end

/*
 * The host authenticator: challenges a client with a random cookie and
 * hands the object only to a proxy on a message-port connection of this
 * process (so a process of this user or root on this machine) whose reply
 * names this host's address and this user.  The registry value
 * ZNAuthenticate of domain "Vantor" set to "no" waives the user
 * comparison, never the transport check.
 */
@interface ZNRHostAuthenticator : ZNObject
+ (id)sharedRHostAuthenticator;
- (id)authenticateClient:(id)client forObject:(id)object;
/* The client's side: "<address> <user>" masked with the cookie. */
- (NSData *)authenticateForCookie:(NSData *)cookie;
@end

ZN_BEGIN_DECLS

/* Cookie size: byte 0 is zero, bytes 1 to 29 random with the top bit set. */
#define ZNAUTH_COOKIE_LENGTH 30

/* Fills a cookie from the system's random source. */
ZN_EXPORT void ZNHostAuth_MakeCookie(unsigned char cookie[ZNAUTH_COOKIE_LENGTH]);
/*
 * Masks (and unmasks) `length` bytes in place: XOR with cookie bytes 1 to
 * cookieLength - 1 in turn, then again from byte 1.  A cookie shorter than
 * two bytes leaves the bytes as they are.
 */
ZN_EXPORT void ZNHostAuth_Mask(const unsigned char *cookie, size_t cookieLength,
                               unsigned char *bytes, size_t length);

ZN_END_DECLS

#endif
