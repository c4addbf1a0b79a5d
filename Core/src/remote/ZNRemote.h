// Shared by the sources of remote access: the receptionist, the host
// check and the client side of executors.
#ifndef KELCORE_ZNREMOTE_H
#define KELCORE_ZNREMOTE_H

#import <Foundation/Foundation.h>

#include <string>

#define ZN_HIDDEN __attribute__((visibility("hidden")))

/*
 * The text of this host's first address (dotted decimal): the first IPv4
 * address of an interface that is up and not the loopback, else
 * "127.0.0.1".  No name service is asked.
 */
ZN_HIDDEN std::string ZNRemote_LocalAddress(void);

/*
 * Whether `text` is an IPv4 or IPv6 address of this host (an interface's
 * address or a loopback address), compared as addresses.
 */
ZN_HIDDEN bool ZNRemote_IsLocalAddress(const char *text);

/*
 * Whether a host given to a connection names this machine: nil, "",
 * "localhost", this host's name (either case) or one of its addresses.
 */
ZN_HIDDEN bool ZNRemote_IsLocalHost(NSString *host);

/*
 * Whether the process's default ports are message ports: GNUstep's user
 * default NSPortIsMessagePort, YES when it is not set.
 */
ZN_HIDDEN bool ZNRemote_DefaultPortsAreMessagePorts(void);

/*
 * The folder GNUstep keeps message-port names and sockets in must belong
 * to this user and grant nothing to group or others; else raises
 * NSGenericException.
 */
ZN_HIDDEN void ZNRemote_CheckTemporaryFolder(void);

/* The receive port of every connection this process opens as a client (kept for the process). */
ZN_HIDDEN NSPort *ZNRemote_ClientReceivePort(void);

/*
 * Exceptions leave this process over a connection as plain NSExceptions
 * (name, reason, user information): the receiving process need not have
 * the class of a subclass.  Idempotent.
 */
ZN_HIDDEN void ZNRemote_PlainExceptionsOverConnections(void);

/* Whether the object is a proxy for an object of another process (asks no message). */
ZN_HIDDEN bool ZNRemote_IsDistantObject(id object);

/* A description of the object that sends it no message when it is a proxy. */
ZN_HIDDEN NSString *ZNRemote_Describe(id object);

/*
 * A protocol checker that answers its connection's questions: whether it
 * responds to a message and its signature, both from its protocol only
 * (GNUstep's own checker cannot answer a remote signature request).
 */
ZN_HIDDEN
@interface ZNRemoteChecker : NSProtocolChecker
@end

/* Connection and interpreter names: letters, digits and "._-/", at most 200 bytes. */
ZN_HIDDEN bool ZNRemote_IsPlainName(NSString *name);

/* Host names and addresses: letters, digits and ".-:", at most 253 bytes. */
ZN_HIDDEN bool ZNRemote_IsPlainHostName(NSString *host);

/* Whether clients may connect to other hosts: the setting ZNRemoteHosts ("yes"; off by default). */
ZN_HIDDEN bool ZNRemote_OtherHostsAllowed(void);

/* Seconds any wait of a connection to another host may take: ZNRemoteTimeout, else 5. */
ZN_HIDDEN NSTimeInterval ZNRemote_Timeout(void);

/*
 * A connection to the name registered on another host through the socket
 * name server, with request and reply timeouts; nil with the reason in
 * `why` when other hosts are off, the host does not answer within the
 * timeout or the name is not registered there.
 */
ZN_HIDDEN NSConnection *ZNRemote_ConnectToOtherHost(NSString *name, NSString *host, NSString **why);

#endif
