// Two (and three) real processes: a server program of the test tree
// publishes the fake interpreter; this process is the client.
#import "RemoteFakes.h"
#include "InterpTestSupport.h"

#import <KelCore/ZNExecutor.h>
#import <KelCore/ZNInteractor.h>

#include "ServerProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <vector>

// What the server's fake interpreter has besides an interpreter's messages.
@interface NSObject (RemoteServerArray)
- (id)askedArray;
- (unsigned)asked;
@end

// A client whose reply to the cookie is given by the test.
@interface ScriptedClient : NSObject <ZNAuthenticationClientProtocol> {
  @public
    const char *report;
}
@end

@implementation ScriptedClient
- (NSData *)authenticateForCookie:(NSData *)cookie {
    std::string text = report;
    ZNHostAuth_Mask((const unsigned char *)[cookie bytes], [cookie length],
                    (unsigned char *)&text[0], text.size());
    return [NSData dataWithBytes:text.data() length:text.size()];
}
@end

namespace {

// The fake interpreter's server, started with a connection name.
struct Server : ServerProcess {
    explicit Server(const std::string &name, const char *extra = nullptr,
                    const char *extra2 = nullptr, const char *extra3 = nullptr)
        : ServerProcess(KEL_REMOTE_SERVER, {name.c_str(), extra, extra2, extra3}) {}
};

std::string uniqueName(const char *what) {
    return std::string("kel-test-") + what + "-" + std::to_string(getpid());
}

using Raised = std::pair<std::string, std::string>;

// The socket paths of a process's message ports.
std::vector<std::string> messagePortSockets(pid_t pid) {
    NSString *folder =
        [NSTemporaryDirectory() stringByAppendingPathComponent:@"NSMessagePort/ports"];
    NSArray *names = [[NSFileManager defaultManager] contentsOfDirectoryAtPath:folder error:NULL];
    std::string prefix = std::to_string(pid) + ".";
    std::vector<std::string> paths;
    for (NSUInteger i = 0; i < [names count]; i++) {
        std::string file = str([names objectAtIndex:i]);
        if (file.rfind(prefix, 0) == 0)
            paths.push_back(str(folder) + "/" + file);
    }
    return paths;
}

// Connects to a Unix socket: 0, or the errno of the failure.
int connectTo(const std::string &path, int *fd) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    memcpy(address.sun_path, path.c_str(), path.size());
    *fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (*fd < 0)
        return errno;
    if (connect(*fd, (sockaddr *)&address, sizeof address) != 0) {
        int error = errno;
        close(*fd);
        *fd = -1;
        return error;
    }
    return 0;
}

// The line a client run of the server program prints: how is "run" (an
// executor runs "a" there), "exit" or "raise" (during the challenge).
std::string clientSays(const std::string &name, const char *how) {
    ServerProcess client(KEL_REMOTE_SERVER, {"--client", name.c_str(), how});
    std::string text = client.line();
    client.finish();
    return text;
}

class RemoteProcesses : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        ZNRegistry_Write("Vantor", "ZNAuthenticate", "yes");
    }
    id connect(Server &server, const std::string &name, NSString *key, id client) {
        (void)server;
        return [ZNExecutor connectToRemoteName:[NSString stringWithUTF8String:name.c_str()]
                                    interpName:key
                                      hostName:nil
                                        client:client];
    }
};

TEST_F(RemoteProcesses, ExecutorRunsCodeInTheServer) {
    std::string name = uniqueName("run");
    Server server(name);
    ASSERT_EQ(server.line(), name);
    ZNExecutor *executor = [[[ZNExecutor alloc] init] autorelease];
    [executor setConnectionName:[NSString stringWithUTF8String:name.c_str()]];
    [executor setInterpName:@"KelFakeInterp"];
    [executor setSourceCode:@"a"];
    EXPECT_EQ(str([executor executeCodeWithArgs:[NSArray arrayWithObjects:@"1", @"2", nil]]),
              "compiled:a(1,2)");
    EXPECT_EQ(str([executor executeCodeWithArgs:[NSArray array]]), "compiled:a()");
    EXPECT_EQ(str([executor languageName]), "Perl");
    // An exception of a class only the server has arrives as a plain NSException.
    [executor setSourceCode:@"raise"];
    id failure = ZNGuard([&] { [executor executeCodeWithArgs:nil]; });
    ASSERT_NE(failure, nil);
    EXPECT_EQ(object_getClass(failure), [NSException class]);
    EXPECT_EQ(str([failure name]), "ZNTclException");
    EXPECT_EQ(str([failure reason]), "server failed");
    EXPECT_TRUE(server.alive());
}

TEST_F(RemoteProcesses, ServerSurvivesBadInput) {
    std::string name = uniqueName("bad");
    Server server(name);
    ASSERT_EQ(server.line(), name);
    std::vector<std::string> sockets = messagePortSockets(server.pid());
    ASSERT_FALSE(sockets.empty());
    auto goodClientConnects = [&] {
        EXPECT_EQ(clientSays(name, "run"), "ok compiled:a()");
        EXPECT_TRUE(server.alive());
    };
    goodClientConnects();

    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char &c : noise)
        c = (char)random();
    const std::pair<const char *, std::string> garbage[] = {
        {"noise", noise},
        {"huge lengths", std::string(256, '\xff')},
        {"zeros", std::string(64, '\0')},
        {"half a header", std::string("\x01\x00", 2)},
    };
    for (const auto &[what, bytes] : garbage) {
        SCOPED_TRACE(what);
        for (const std::string &path : sockets) {
            int fd = -1;
            ASSERT_EQ(connectTo(path, &fd), 0) << path;
            EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
            close(fd);
        }
        goodClientConnects();
    }
    // A client that exits or raises while answering the challenge.
    EXPECT_EQ(clientSays(name, "exit"), "");
    goodClientConnects();
    EXPECT_EQ(clientSays(name, "raise"),
              "error NSGenericException: cannot get interp KelFakeInterp for " + name);
    goodClientConnects();
}

// Another user's process can neither find the names nor reach the sockets.
TEST_F(RemoteProcesses, NobodyCannotConnect) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can run a client as nobody";
    struct passwd *nobody = getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    uid_t uid = nobody->pw_uid;
    gid_t gid = nobody->pw_gid;
    std::string name = uniqueName("nobody");
    Server server(name);
    ASSERT_EQ(server.line(), name);
    std::vector<std::string> sockets = messagePortSockets(server.pid());
    ASSERT_FALSE(sockets.empty());

    // Runs the function in a child as nobody; its standard output is read.
    auto asNobody = [&](auto &&function) {
        int fds[2];
        if (pipe(fds) != 0)
            return std::string("no pipe");
        fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
            function();
            _exit(0);
        }
        close(fds[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, (size_t)n);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return text;
    };
    std::string path = sockets[0];
    EXPECT_EQ(asNobody([&] {
                  int fd = -1;
                  const char *answer = connectTo(path, &fd) == EACCES ? "denied\n" : "reached\n";
                  (void)!write(1, answer, strlen(answer));
              }),
              "denied\n");
    const char *argv[] = {KEL_REMOTE_SERVER, "--client", name.c_str(), "run", nullptr};
    std::string said = asNobody([&] { execv(KEL_REMOTE_SERVER, (char **)argv); });
    EXPECT_EQ(said, "error NSGenericException: cannot connect to " + name + "\n");
    EXPECT_TRUE(server.alive());
    EXPECT_EQ(clientSays(name, "run"), "ok compiled:a()");
}

// No message ports in a temporary folder that lies in a folder others may
// change (writable by all, not sticky): the private folder could be swapped.
TEST_F(RemoteProcesses, NoPortsWhereOthersMayChangeTheTemporaryFolder) {
    std::string open = std::string(getenv("KEL_TEST_HOME")) + "/open-temp";
    std::string mine = open + "/mine";
    mkdir(open.c_str(), 0700);
    mkdir(mine.c_str(), 0700);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const char *saved = getenv("TEMP");
    std::string savedText = saved ? saved : "";
    // GNUstep's temporary folder is TEMP's.
    setenv("TEMP", mine.c_str(), 1);
    Server server(uniqueName("open-temp"));
    if (saved)
        setenv("TEMP", savedText.c_str(), 1);
    else
        unsetenv("TEMP");
    EXPECT_EQ(server.line(), "error the temporary folder " + mine + " lies in " + open +
                                 ", which other users may change");
    server.stop();
    struct stat info;
    EXPECT_NE(stat((mine + "/NSMessagePort/names").c_str(), &info), 0);
    chmod(open.c_str(), 0700);
}

TEST_F(RemoteProcesses, ConnectionErrors) {
    std::string name = uniqueName("errors");
    Server server(name);
    ASSERT_EQ(server.line(), name);
    ZNExecutor *client = [[[ZNExecutor alloc] init] autorelease];
    std::string shown = name;
    EXPECT_EQ(raised([&] { connect(server, name, @"missing", client); }),
              Raised("NSGenericException", "cannot get interp missing for " + shown));
    EXPECT_EQ(raised([&] { connect(server, name, @"plain", client); }),
              Raised("NSGenericException", "object plain:" + shown + " is not an interp"));
    EXPECT_EQ(raised([&] {
                  [ZNExecutor connectToRemoteName:[NSString stringWithUTF8String:name.c_str()]
                                       interpName:@"KelFakeInterp"
                                         hostName:@"localhost"
                                           client:client];
              }).first,
              "");
}

TEST_F(RemoteProcesses, AProxySaysWhatItIsOncePerKind) {
    std::string name = uniqueName("kinds");
    Server server(name);
    ASSERT_EQ(server.line(), name);
    ZNExecutor *client = [[[ZNExecutor alloc] init] autorelease];
    id interp = connect(server, name, @"KelFakeInterp", client);
    id array = [interp askedArray];
    // The runtime sees only the proxy.
    ASSERT_TRUE(ZNId_IsKindOf(array, [NSDistantObject class]));
    EXPECT_FALSE(ZNId_IsKindOf(array, [NSArray class]));
    unsigned before = [array asked];
    for (int k = 0; k < 3; k++) {
        EXPECT_TRUE(ZNId_ClaimsKindOf(array, [NSArray class]));
        EXPECT_FALSE(ZNId_ClaimsKindOf(array, [NSMutableArray class]));
    }
    EXPECT_EQ([array asked] - before, 2u);
    // An object of this process is asked nothing.
    EXPECT_TRUE(ZNId_ClaimsKindOf([NSMutableArray array], [NSArray class]));
    EXPECT_FALSE(ZNId_ClaimsKindOf(nil, [NSArray class]));
}

TEST_F(RemoteProcesses, ThreeProcessesShareOneName) {
    std::string name = uniqueName("shared");
    Server first(name);
    ASSERT_EQ(first.line(), name);
    Server second(name);
    EXPECT_EQ(second.line(), name + "/1");
    Server third(name);
    EXPECT_EQ(third.line(), name + "/2");
}

TEST_F(RemoteProcesses, RefusedReplies) {
    std::string name = uniqueName("refused");
    Server server(name);
    ASSERT_EQ(server.line(), name);
    ScriptedClient *client = [[[ScriptedClient alloc] init] autorelease];
    std::string address = "127.0.0.1";
    std::string self = str(NSUserName());
    Raised refused("NSGenericException", "cannot get interp KelFakeInterp for " + name);

    client->report = "noblank";
    EXPECT_EQ(raised([&] { connect(server, name, @"KelFakeInterp", client); }), refused);
    EXPECT_EQ(server.line(), "bad client(2)");

    std::string far = "192.0.2.1 " + self;
    client->report = far.c_str();
    EXPECT_EQ(raised([&] { connect(server, name, @"KelFakeInterp", client); }), refused);
    EXPECT_EQ(server.line(), "bad client(3)");

    std::string other = address + " someone-else";
    client->report = other.c_str();
    EXPECT_EQ(raised([&] { connect(server, name, @"KelFakeInterp", client); }), refused);
    ZNRegistry_Write("Vantor", "ZNAuthenticate", "No");
    EXPECT_NE(connect(server, name, @"KelFakeInterp", client), nil);
    // A nil client is refused too.
    EXPECT_EQ(raised([&] { connect(server, name, @"KelFakeInterp", nil); }), refused);
    EXPECT_EQ(server.line(), "bad client");
    EXPECT_TRUE(server.alive());
}

TEST_F(RemoteProcesses, RootThroughTcpIsRefused) {
    std::string name = uniqueName("tcp");
    Server server(name, "tcp");
    ASSERT_EQ(server.line(), name);
    int number = atoi(server.line().c_str());
    ASSERT_GT(number, 0);
    ZNRegistry_Write("Vantor", "ZNAuthenticate", "no");
    NSPort *send = [NSSocketPort portWithNumber:(uint16_t)number
                                         onHost:[NSHost hostWithAddress:@"127.0.0.1"]
                                   forceAddress:nil
                                       listener:NO];
    NSPort *receive = [NSSocketPort portWithNumber:0
                                            onHost:nil
                                      forceAddress:@"127.0.0.1"
                                          listener:YES];
    NSConnection *connection = [NSConnection connectionWithReceivePort:receive sendPort:send];
    id root = [connection rootProxy];
    ASSERT_NE(root, nil);
    [root setProtocolForProxy:@protocol(ZNReceptionistProtocol)];
    ZNExecutor *client = [[[ZNExecutor alloc] init] autorelease];
    EXPECT_EQ([root objectForKey:@"KelFakeInterp" forClient:client], nil);
    EXPECT_EQ(server.line(), "bad client(3)");
    [connection invalidate];
}

// Inodes of the TCP sockets in the LISTEN state (IPv4 and IPv6).
std::set<std::string> listeningInodes() {
    std::set<std::string> inodes;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "0A")
                inodes.insert(inode + " " + local);
        }
    }
    return inodes;
}

int nameServerProcesses() {
    int count = 0;
    NSArray *processes = [[NSFileManager defaultManager] contentsOfDirectoryAtPath:@"/proc"
                                                                             error:NULL];
    for (NSUInteger i = 0; i < [processes count]; i++) {
        std::ifstream comm("/proc/" + str([processes objectAtIndex:i]) + "/comm");
        std::string command;
        std::getline(comm, command);
        count += command == "gdomap";
    }
    return count;
}

TEST_F(RemoteProcesses, MessagePortsWhateverTheDefaults) {
    int nameServers = nameServerProcesses();
    std::string name = uniqueName("noport");
    Server server(name, "plain", "-NSPortIsMessagePort", "NO");
    ASSERT_EQ(server.line(), name);
    ZNExecutor *executor = [[[ZNExecutor alloc] init] autorelease];
    [executor setConnectionName:[NSString stringWithUTF8String:name.c_str()]];
    [executor setInterpName:@"KelFakeInterp"];
    [executor setSourceCode:@"a"];
    EXPECT_EQ(str([executor executeCodeWithArgs:[NSArray array]]), "compiled:a()");
    // None of the server's sockets listens on TCP.
    std::set<std::string> listening = listeningInodes();
    std::string fdDir = "/proc/" + std::to_string(server.pid()) + "/fd";
    NSArray *fds = [[NSFileManager defaultManager]
        contentsOfDirectoryAtPath:[NSString stringWithUTF8String:fdDir.c_str()]
                            error:NULL];
    ASSERT_GT([fds count], 0u);
    for (NSUInteger i = 0; i < [fds count]; i++) {
        std::string link = fdDir + "/" + str([fds objectAtIndex:i]);
        char target[256];
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        std::string text(target, (size_t)n);
        if (text.rfind("socket:[", 0) == 0) {
            std::string inode = text.substr(8, text.size() - 9);
            for (const std::string &entry : listening)
                EXPECT_NE(entry.substr(0, entry.find(' ')), inode) << entry;
        }
    }
    // No name server was started.
    EXPECT_EQ(nameServerProcesses(), nameServers);
}

TEST_F(RemoteProcesses, RemoteInteractorReconnects) {
    std::string name = uniqueName("interact");
    NSString *connectionName = [NSString stringWithUTF8String:name.c_str()];
    auto server = std::make_unique<Server>(name);
    ASSERT_EQ(server->line(), name);
    ZNInteractor *interactor = [ZNInteractor interactor];
    [interactor setConnectionName:connectionName];
    [interactor setInterpName:@"KelFakeInterp"];

    NSString *in = testFile(("remote-in-" + std::to_string(getpid()) + ".txt").c_str(), @"one\n");
    NSString *out = testFile(("remote-out-" + std::to_string(getpid()) + ".txt").c_str(), nil);
    auto run = [&]() {
        fflush(stdout);
        int savedIn = dup(0), savedOut = dup(1);
        int i = open([in fileSystemRepresentation], O_RDONLY);
        int o = open([out fileSystemRepresentation], O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(i, 0);
        dup2(o, 1);
        close(i);
        close(o);
        clearerr(stdin);
        id failure = ZNGuard([&] { [interactor runModal:YES]; });
        fflush(stdout);
        dup2(savedIn, 0);
        dup2(savedOut, 1);
        close(savedIn);
        close(savedOut);
        clearerr(stdin);
        std::ifstream file([out fileSystemRepresentation]);
        std::stringstream text;
        text << file.rdbuf();
        return text.str() + (failure ? "<" + str([failure reason]) + ">" : "");
    };
    EXPECT_EQ(run(), "connected to KelFakeInterp:" + name + "\n=one (3)\n");
    EXPECT_EQ(str([interactor _promptString:NO]), "[KelFakeInterp:" + name + "]fake% ");

    server.reset(new Server(name));
    ASSERT_EQ(server->line(), name);
    EXPECT_EQ(run(), "trying to reconnect to " + name + "...\nconnected to KelFakeInterp:" + name +
                         "\n=one (3)\n");

    [@"dead\nnext\n" writeToFile:in atomically:NO];
    EXPECT_EQ(run(), "dying\n<interpreter died during interaction>");
}
} // namespace
