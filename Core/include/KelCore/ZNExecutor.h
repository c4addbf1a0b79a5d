/*
 * Executors: a piece of source code in one language, compiled once by its
 * interpreter and run on demand with arguments.  The interpreter is the
 * language's default interpreter in this process, or one that another
 * process publishes through its receptionist (ZNReceptionist.h), reached
 * by connection name, interpreter key and host.
 */
#ifndef KELCORE_ZNEXECUTOR_H
#define KELCORE_ZNEXECUTOR_H

#import <Foundation/NSObject.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNObject.h>
#import <KelCore/ZNReceptionist.h>

@class NSArray, NSString;

/*
 * What a client sends to the interpreter of another process: the
 * interpreter protocol and the executor messages, with what must travel
 * as a copy marked so (an array otherwise goes as a proxy, and each
 * element would be fetched back over the connection).
 */
@protocol ZNRemoteInterpProtocol <ZNInterpProtocol>
- (id)compileAndLoad:(bycopy NSString *)source scope:(id)scope otherFlags:(unsigned int)flags;
- (id)invoke:(id)compiled
     arguments:(bycopy NSArray *)arguments
    interactor:(id)interactor
      debugger:(bycopy NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags;
@end

/* Bits of _eflags. */
enum {
    ZNExecutorRetainsInterp = 1u << 0, /* _interp is retained and released when let go */
};

@interface ZNExecutor : ZNObject <NSCoding, ZNAuthenticationClientProtocol> {
    id _interp;
    NSString *_languageName;
    NSString *_hostName;
    NSString *_connectionName; /* nil: a local interpreter */
    NSString *_interpName;
    NSString *_code;
    id _sub; /* the compiled form, retained */
    id _delegate;
    unsigned int _eflags;
    void *_reserved;
}

- (id)interp;
/* The interpreter's language when one is set, else the one given. */
- (NSString *)languageName;
- (void)setLanguageName:(NSString *)name;
- (void)setHostName:(NSString *)name;
- (NSString *)hostName;
- (void)setConnectionName:(NSString *)name;
- (NSString *)connectionName;
- (void)setInterpName:(NSString *)name;
- (NSString *)interpName;
- (void)setDelegate:(id)delegate;
- (id)delegate;

/* New code: the next run compiles again. */
- (void)setSourceCode:(NSString *)code;
- (NSString *)sourceCode;

/* The interpreter in use, found on first need; nil when there is none. */
- (id)getInterp;
- (void)setInterp:(id)interp;
/* The interpreter went away: drops it and the compiled form, then sends interpFreed when understood. */
- (void)interpDidBecomeInvalid;
- (void)_doneWithThisInterp;

- (void)compileCodeIfNeeded;
/* Runs the code; nil for empty code.  Errors are logged and raised again. */
- (id)executeCodeWithArgs:(NSArray *)arguments;

/*
 * The interpreter published under `key` by the receptionist registered as
 * `name` on this machine (host nil, "", "localhost", or one of this host's
 * names or addresses).  The receptionist challenges `client`, which is
 * handed over as an object that passes only -authenticateForCookie:.
 * Raises NSGenericException "illegal connection", "cannot connect to ...",
 * "cannot get interp ..." or "object ... is not an interp".
 */
+ (id)connectToRemoteName:(NSString *)name
               interpName:(NSString *)key
                 hostName:(NSString *)host
                   client:(id)client;
- (id)_getRemoteInterp;
/*
 * Why these remote settings would be refused before any connection is
 * tried, or nil: connection and interpreter names must be plain names
 * (letters, digits and "._-/"), a host a plain host name, and another host
 * needs the setting ZNRemoteHosts.  An empty host means this machine.
 */
+ (NSString *)problemWithRemoteName:(NSString *)name
                         interpName:(NSString *)key
                           hostName:(NSString *)host;
/* nil in the core; a subclass may ask the user. */
- (id)_getInterpByQueryingUser;

/* The shared host authenticator's reply: how an executor answers a challenge. */
- (NSData *)authenticateForCookie:(NSData *)cookie;

- (void)_handleCompilationError:(id)exception;
- (void)_handleExecutionError:(id)exception;
@end

#endif
