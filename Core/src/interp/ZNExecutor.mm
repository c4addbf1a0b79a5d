// Executors: code compiled once by its interpreter, local or of another
// process, and run on demand.
#import <Foundation/Foundation.h>

#include "remote/ZNRemote.h"

#include <KelCore/KelCore.h>
#include <objc/runtime.h>
#import <KelCore/ZNExecutor.h>

namespace {

NSString *copyOf(NSString *text) { return [text copy]; }

const char *utf8(id text) {
    const char *c = [text isKindOfClass:[NSString class]] ? [text UTF8String] : nullptr;
    return c ? c : "";
}

NSString *exceptionName(id exception) {
    if ([exception isKindOfClass:[NSException class]])
        return [(NSException *)exception name];
    return NSStringFromClass([exception class]);
}

NSString *exceptionReason(id exception) {
    if ([exception isKindOfClass:[NSException class]])
        return [(NSException *)exception reason];
    return ZNRemote_Describe(exception);
}

// Connections this process opened as a client: kept for the process, as the proxies they serve are.
NSMutableArray *clientConnections() {
    static NSMutableArray *connections = [[NSMutableArray alloc] init];
    return connections;
}

// This machine's receptionists through message ports, another host's through
// the socket name server (only when allowed); `why` says what failed there.
NSConnection *connectTo(NSString *name, NSString *host, NSString **why) {
    *why = nil;
    NSConnection *connection = nil;
    if (ZNRemote_IsLocalHost(host)) {
        NSPort *sendPort = [[NSMessagePortNameServer sharedInstance] portForName:name];
        if (!sendPort)
            return nil;
        connection = [NSConnection connectionWithReceivePort:ZNRemote_ClientReceivePort()
                                                    sendPort:sendPort];
    } else {
        connection = ZNRemote_ConnectToOtherHost(name, host, why);
    }
    if (connection)
        [clientConnections() addObject:connection];
    return connection;
}

} // namespace

@implementation ZNExecutor

- (void)dealloc {
    [self setInterp:nil];
    [_languageName release];
    [_hostName release];
    [_connectionName release];
    [_interpName release];
    [_code release];
    [_sub release];
    [super dealloc];
}

- (id)interp {
    return _interp;
}

- (NSString *)languageName {
    return _interp ? [_interp languageName] : _languageName;
}

#define ZN_COPY_SETTER(setter, ivar)                                                               \
    -(void)setter : (NSString *)name {                                                             \
        NSString *old = ivar;                                                                      \
        ivar = copyOf(name);                                                                       \
        [old release];                                                                             \
    }

ZN_COPY_SETTER(setLanguageName, _languageName)
ZN_COPY_SETTER(setHostName, _hostName)
ZN_COPY_SETTER(setConnectionName, _connectionName)
ZN_COPY_SETTER(setInterpName, _interpName)

- (NSString *)hostName {
    return _hostName;
}

- (NSString *)connectionName {
    return _connectionName;
}

- (NSString *)interpName {
    return _interpName;
}

- (void)setDelegate:(id)delegate {
    _delegate = delegate;
}

- (id)delegate {
    return _delegate;
}

- (void)setSourceCode:(NSString *)code {
    NSString *old = _code;
    _code = copyOf(code);
    [old release];
    [_sub release];
    _sub = nil;
}

- (NSString *)sourceCode {
    return _code;
}

- (id)getInterp {
    if (_interp)
        return _interp;
    if ([_connectionName length]) {
        id remote = [self _getRemoteInterp];
        [self setInterp:remote];
        if (remote) {
            [remote retain];
            _eflags |= ZNExecutorRetainsInterp;
        }
        return _interp;
    }
    id found = nil;
    if (Class cls = [ZNInterp getClassForLanguageName:_languageName])
        found = [cls getDefaultInterp];
    if (found) {
        [self setInterp:found];
        return _interp;
    }
    found = [self _getInterpByQueryingUser];
    if (!found)
        return nil;
    [self setInterp:found];
    if (ZNRemote_IsDistantObject(found)) {
        ZNAssert([_connectionName length] != 0);
        [found retain];
        _eflags |= ZNExecutorRetainsInterp;
    }
    return _interp;
}

- (void)setInterp:(id)interp {
    if (interp == _interp)
        return;
    if (_interp) {
        id held = (_eflags & ZNExecutorRetainsInterp) ? _interp : nil;
        (void)ZNGuard([&] { [self _doneWithThisInterp]; });
        (void)ZNGuard([&] { [held autorelease]; });
        _interp = nil;
    }
    if (interp) {
        [[NSNotificationCenter defaultCenter] addObserver:self
                                                 selector:@selector(interpDidBecomeInvalid)
                                                     name:ZNInterpRemovedNotification
                                                   object:interp];
        NSString *language = [interp languageName];
        if (language != _languageName)
            [self setLanguageName:language];
    }
    _interp = interp;
}

- (void)interpDidBecomeInvalid {
    [self _doneWithThisInterp];
    if ([self respondsToSelector:@selector(interpFreed)])
        [self performSelector:@selector(interpFreed)];
}

- (void)_doneWithThisInterp {
    [_sub release];
    _sub = nil;
    if (_interp)
        [[NSNotificationCenter defaultCenter] removeObserver:self
                                                        name:ZNInterpRemovedNotification
                                                      object:_interp];
    _eflags &= ~ZNExecutorRetainsInterp;
    _interp = nil;
}

- (void)compileCodeIfNeeded {
    if (![_code length] || _sub)
        return;
    id interp = [self getInterp];
    if (!interp)
        [NSException raise:NSGenericException format:@"cannot compile code --- no interpreter"];
    NSString *code = _code;
    id compiled = nil;
    id failure = ZNGuard([&] { compiled = [interp compileAndLoad:code scope:nil otherFlags:0]; });
    if (failure) {
        _sub = nil;
        [self _handleCompilationError:failure];
    }
    _sub = [compiled retain];
}

- (id)executeCodeWithArgs:(NSArray *)arguments {
    [self compileCodeIfNeeded];
    id interp = [self getInterp];
    if (!interp)
        [NSException raise:NSGenericException format:@"cannot execute code --- no interpreter"];
    if (!_sub)
        return nil;
    id result = nil;
    id compiled = _sub;
    id failure = ZNGuard([&] {
        result = [interp invoke:compiled
                      arguments:arguments
                     interactor:nil
                       debugger:nil
                          scope:nil
                     otherFlags:0];
    });
    if (failure)
        [self _handleExecutionError:failure];
    return result;
}

+ (id)connectToRemoteName:(NSString *)name
               interpName:(NSString *)key
                 hostName:(NSString *)host
                   client:(id)client {
    if (![name isKindOfClass:[NSString class]] || ![name length] ||
        ![key isKindOfClass:[NSString class]] || ![key length])
        [NSException raise:NSGenericException format:@"illegal connection"];
    if (host && ![host isKindOfClass:[NSString class]])
        [NSException raise:NSGenericException format:@"illegal connection"];
    // Names reach name servers and other processes: plain ones only.
    if (!ZNRemote_IsPlainName(name) || !ZNRemote_IsPlainName(key) ||
        ([host length] && !ZNRemote_IsPlainHostName(host)))
        [NSException raise:NSGenericException format:@"illegal connection"];
    const char *at = [host length] ? "@" : "";
    NSString *shownHost = host ? host : @"";
    ZNRemote_PlainExceptionsOverConnections();
    NSString *why = nil;
    NSConnection *connection = connectTo(name, host, &why);
    id proxy = nil;
    id failure = ZNGuard([&] { proxy = [connection rootProxy]; });
    if (!proxy && failure && !why)
        why = exceptionReason(failure);
    if (!proxy && why)
        [NSException raise:NSGenericException
                    format:@"cannot connect to %@%s%@ (%@)", name, at, shownHost, why];
    if (!proxy)
        [NSException raise:NSGenericException
                    format:@"cannot connect to %@%s%@", name, at, shownHost];
    [proxy setProtocolForProxy:@protocol(ZNReceptionistProtocol)];
    // The server gets an object that answers the challenge and nothing else.
    id checker = [[[ZNRemoteChecker alloc] initWithTarget:client
                                                 protocol:@protocol(ZNAuthenticationClientProtocol)]
        autorelease];
    id interp = nil;
    // The protocol set above stands for asking whether the root responds.
    interp = [proxy objectForKey:key forClient:client ? checker : nil];
    if (!interp)
        [NSException raise:NSGenericException
                    format:@"cannot get interp %@ for %@%s%@", key, name, at, shownHost];
    if (![interp conformsToProtocol:@protocol(ZNInterpProtocol)])
        [NSException raise:NSGenericException
                    format:@"object %@:%@%s%@ is not an interp", key, name, at, shownHost];
    if (ZNRemote_IsDistantObject(interp))
        [interp setProtocolForProxy:@protocol(ZNRemoteInterpProtocol)];
    return interp;
}

- (id)_getRemoteInterp {
    return [[self class] connectToRemoteName:_connectionName
                                  interpName:_interpName
                                    hostName:_hostName
                                      client:self];
}

- (id)_getInterpByQueryingUser {
    return nil;
}

- (NSData *)authenticateForCookie:(NSData *)cookie {
    return [[ZNRHostAuthenticator sharedRHostAuthenticator] authenticateForCookie:cookie];
}

- (void)_handleCompilationError:(id)exception {
    ZNLogFunction("[%s]: %s (while compiling %s)", utf8(exceptionName(exception)),
                  utf8(exceptionReason(exception)), utf8(_code));
    ZNException_Reraise(exception);
}

- (void)_handleExecutionError:(id)exception {
    ZNLogFunction("[%s]: %s\n", utf8(exceptionName(exception)), utf8(exceptionReason(exception)));
    ZNException_Reraise(exception);
}

- (void)encodeWithCoder:(NSCoder *)coder {
    [coder encodeObject:_languageName];
    [coder encodeObject:_hostName];
    [coder encodeObject:_connectionName];
    [coder encodeObject:_interpName];
    [coder encodeObject:_code];
    [coder encodeConditionalObject:_interp];
    [coder encodeConditionalObject:_delegate];
    [coder encodeValueOfObjCType:@encode(unsigned int) at:&_eflags];
}

- (id)initWithCoder:(NSCoder *)coder {
    if (!(self = [super init]))
        return nil;
    _languageName = [[coder decodeObject] retain];
    _hostName = [[coder decodeObject] retain];
    _connectionName = [[coder decodeObject] retain];
    _interpName = [[coder decodeObject] retain];
    _code = [[coder decodeObject] retain];
    _sub = nil;
    id interp = [coder decodeObject];
    [self setInterp:interp];
    _delegate = [coder decodeObject];
    unsigned int flags = 0;
    [coder decodeValueOfObjCType:@encode(unsigned int) at:&flags];
    // Ownership of the interpreter is this object's own, not the archive's.
    _eflags = flags & ~ZNExecutorRetainsInterp;
    if (_interp && (flags & ZNExecutorRetainsInterp)) {
        [_interp retain];
        _eflags |= ZNExecutorRetainsInterp;
    }
    return self;
}

+ (NSString *)problemWithRemoteName:(NSString *)name
                         interpName:(NSString *)key
                           hostName:(NSString *)host {
    if (!ZNRemote_IsPlainName(name))
        return @"illegal connection name";
    if (!ZNRemote_IsPlainName(key))
        return @"illegal interpreter name";
    if (host && ![host isKindOfClass:[NSString class]])
        return @"illegal host name";
    if (![host length])
        return nil;
    if (!ZNRemote_IsPlainHostName(host))
        return @"illegal host name";
    if (!ZNRemote_IsLocalHost(host) && !ZNRemote_OtherHostsAllowed())
        return @"connections to other hosts are off (setting ZNRemoteHosts)";
    return nil;
}

@end
