// The receptionist: published objects by key, handed to other processes
// after their key's authenticator agrees.
#import <Foundation/Foundation.h>

#include "remote/ZNRemote.h"

#include <KelCore/KelCore.h>
#import <KelCore/ZNReceptionist.h>

#include <unistd.h>

namespace {

ZNReceptionist *sharedReceptionist = nil;
// Suffixes of taken names, process-wide: "name/1", "name/2", ...
int nameCounter = 1;
// Attempts before registration gives up (the name server may be failing, not the name taken).
const int kMaxNameAttempts = 10000;

bool isText(id key) { return key && [key isKindOfClass:[NSString class]]; }

NSString *exceptionText(id exception, bool name) {
    if ([exception isKindOfClass:[NSException class]])
        return name ? [(NSException *)exception name] : [(NSException *)exception reason];
    return name ? NSStringFromClass([exception class]) : ZNRemote_Describe(exception);
}

const char *utf8Text(NSString *text) {
    const char *c = [text isKindOfClass:[NSString class]] ? [text UTF8String] : nullptr;
    return c ? c : "";
}

} // namespace

@implementation ZNReceptionist

+ (id)sharedReceptionist {
    if (!sharedReceptionist) {
        if (!KelCore_IsStarted())
            KelCore_Init();
        sharedReceptionist = [[self alloc] init];
        [sharedReceptionist
            setDefaultAuthenticator:[ZNRHostAuthenticator sharedRHostAuthenticator]];
    }
    return sharedReceptionist;
}

+ (id)sharedInstance {
    return [self sharedReceptionist];
}

- (id)init {
    if ((self = [super init])) {
        _objmap = [[NSMutableDictionary allocWithZone:[self zone]] init];
        _authmap = [[NSMutableDictionary allocWithZone:[self zone]] init];
    }
    return self;
}

- (void)dealloc {
    [_connection release];
    [_connectionName release];
    [_objmap release];
    [_authmap release];
    [_checker release];
    [_defaultAuth release];
    [super dealloc];
}

- (void)setObject:(id)object forKey:(NSString *)key authenticator:(id)authenticator {
    if (key && !isText(key))
        [NSException raise:NSInvalidArgumentException
                    format:@"the key of a published object must be a string"];
    ZNDStrHolder err;
    if (object && ZNId_RegisterRaw(object, &err) == ZNID_FAILED)
        ZNAssertFailed(__FILE__, __LINE__);
    NSString *name = ZNId_ToString(object);
    if (!key || [key length] == 0)
        key = name;
    if (object)
        [_objmap setObject:name forKey:key];
    else
        [_objmap removeObjectForKey:key];
    if (authenticator)
        [_authmap setObject:authenticator forKey:key];
    else
        [_authmap removeObjectForKey:key];
}

- (void)setObject:(id)object forKey:(NSString *)key {
    [self setObject:object forKey:key authenticator:nil];
}

- (id)objectForKey:(NSString *)key forClient:(id)client {
    if (!isText(key))
        return nil;
    NSString *name = [_objmap objectForKey:key];
    if (!name)
        return nil;
    id object = ZNId_ParseRegistered([name UTF8String], nullptr);
    if (object == ZNID_FAILED || !object)
        return nil;
    id authenticator = [_authmap objectForKey:key];
    if (!authenticator)
        authenticator = _defaultAuth;
    if (!authenticator)
        return object;
    return [self __authenticateClient:client forObject:object with:authenticator];
}

- (id)objectForKey:(NSString *)key {
    return [self objectForKey:key forClient:nil];
}

- (NSDictionary *)dictionary {
    NSMutableDictionary *all = [NSMutableDictionary dictionary];
    NSArray *keys = [_objmap allKeys];
    for (NSUInteger i = 0; i < [keys count]; i++) {
        id key = [keys objectAtIndex:i];
        if (id object = [self objectForKey:key])
            [all setObject:object forKey:key];
    }
    return all;
}

- (id)sharedApplication {
    return [self objectForKey:@"NSApp"];
}

- (void)setDefaultAuthenticator:(id)authenticator {
    [authenticator retain];
    [_defaultAuth release];
    _defaultAuth = authenticator;
}

- (id)defaultAuthenticator {
    return _defaultAuth;
}

- (void)setConnectionName:(NSString *)name {
    if (!isText(name) || [name length] == 0)
        [NSException raise:NSInvalidArgumentException format:@"illegal connection name"];
    ZNRemote_CheckTemporaryFolder();
    ZNRemote_PlainExceptionsOverConnections();
    NSConnection *connection = _connection;
    if (!connection && ZNRemote_DefaultPortsAreMessagePorts()) {
        // Asked only when its ports are message ports: otherwise it listens on TCP.
        NSConnection *standard = [NSConnection defaultConnection];
        if ([[standard receivePort] isKindOfClass:[NSMessagePort class]] && ![standard rootObject])
            connection = standard;
    }
    if (!connection) {
        // +port and a nil send port would give GNUstep's default port class: TCP when message ports are off.
        NSPort *port = [[[NSMessagePort alloc] init] autorelease];
        connection = [[[NSConnection alloc] initWithReceivePort:port sendPort:port] autorelease];
    }
    if (!_checker)
        _checker = [[ZNRemoteChecker allocWithZone:[self zone]]
            initWithTarget:self
                  protocol:@protocol(ZNReceptionistProtocol)];
    [connection setRootObject:_checker];
    NSPortNameServer *names = [NSMessagePortNameServer sharedInstance];
    NSString *tried = name;
    for (int attempt = 0; ![connection registerName:tried withNameServer:names]; attempt++) {
        if (attempt >= kMaxNameAttempts)
            [NSException raise:NSGenericException
                        format:@"cannot register the connection name %@", name];
        tried = [NSString stringWithFormat:@"%@/%d", name, nameCounter++];
    }
    [_connectionName release];
    _connectionName = [tried copy];
    if (connection != _connection) {
        [_connection release];
        _connection = [connection retain];
    }
}

- (NSString *)connectionName {
    if (!_connection) {
        NSString *name = _connectionName;
        if (!name)
            name =
                [NSString stringWithFormat:@"%@_API_%x", [[NSProcessInfo processInfo] processName],
                                           (unsigned)getpid()];
        [self setConnectionName:name];
    }
    return _connectionName;
}

- (void)_setConnectionName:(NSString *)name {
    if (_connection)
        return;
    [_connectionName release];
    _connectionName = [name copy];
}

- (NSConnection *)connection {
    return _connection;
}

- (id)__authenticateClient:(id)client forObject:(id)object with:(id)authenticator {
    id answer = nil;
    id failure =
        ZNGuard([&] { answer = [authenticator authenticateClient:client forObject:object]; });
    if (failure) {
        ZNLogFunction("authentication failed: object=%s client=%s;\n[%s]: %s\n",
                      utf8Text(ZNRemote_Describe(object)), utf8Text(ZNRemote_Describe(client)),
                      utf8Text(exceptionText(failure, true)),
                      utf8Text(exceptionText(failure, false)));
        return nil;
    }
    if (!answer)
        ZNLogFunction("authentication failed: object=%s client=%s\n",
                      utf8Text(ZNRemote_Describe(object)), utf8Text(ZNRemote_Describe(client)));
    return answer;
}

@end
