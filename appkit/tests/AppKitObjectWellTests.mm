// The object well: drop texts, hosts, the well's own behaviour, and a live
// object carried from another process.  Alerts are logged
// (KEL_TEST_ALERTS=log); the drag itself is driven through the well's
// dragging methods with a stand-in for the platform's dragging info.
#include <gtest/gtest.h>

#include "AppKitTestDisplay.h"
#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNReceptionist.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

bool ZNObjectWell_HostIsLocal(const char *name);

@interface KelFakePasteboard : NSObject {
  @public
    NSMutableDictionary *strings;
    NSArray *types;
}
@end

@implementation KelFakePasteboard
- (NSInteger)declareTypes:(NSArray *)newTypes owner:(id)owner {
    (void)owner;
    types = [newTypes retain];
    strings = [[NSMutableDictionary alloc] init];
    return 1;
}
- (BOOL)setString:(NSString *)string forType:(NSString *)type {
    [strings setObject:string forKey:type];
    return YES;
}
- (NSString *)stringForType:(NSString *)type {
    return [strings objectForKey:type];
}
- (NSArray *)types {
    return types;
}
@end

// What the platform hands a destination during a drag.
@interface KelFakeDrag : NSObject {
  @public
    id source;
    NSDragOperation mask;
    KelFakePasteboard *pboard;
}
@end

@implementation KelFakeDrag
- (id)draggingSource {
    return source;
}
- (NSDragOperation)draggingSourceOperationMask {
    return mask;
}
- (NSPasteboard *)draggingPasteboard {
    return (NSPasteboard *)pboard;
}
@end

@interface KelDropTarget : NSObject {
  @public
    int drops;
}
- (void)dropped:(id)sender;
@end

@implementation KelDropTarget
- (void)dropped:(id)sender {
    (void)sender;
    drops++;
}
@end

namespace {
class ObjectWell : public testing::Test {
  protected:
    void SetUp() override {
        setenv("KEL_TEST_ALERTS", "log", 1);
        if (!KelTest_HaveApplication())
            GTEST_SKIP() << "no display";
        KelAppKit_Init();
        pool = [[NSAutoreleasePool alloc] init];
    }
    void TearDown() override { [pool release]; }

    // The dropped object and what the alerts said.
    id drop(const std::string &text, BOOL isLocal, std::string *alerts) {
        testing::internal::CaptureStderr();
        id object = ZNObjectWell_GetDroppedObject([ZNRHostAuthenticator sharedRHostAuthenticator],
                                                  text.c_str(), isLocal);
        *alerts = testing::internal::GetCapturedStderr();
        return object;
    }

    std::string connection() { return [[ZNObjectWell connectionName] UTF8String]; }

    NSAutoreleasePool *pool = nil;
};

TEST_F(ObjectWell, DropTextsGiveTheObjectOrNil) {
    NSMutableArray *live = [NSMutableArray array];
    ZNId_RegisterRaw(live, nullptr);
    std::string liveId = [ZNId_ToString(live) UTF8String];
    id freed = [[NSObject alloc] init];
    ZNId_RegisterRaw(freed, nullptr);
    std::string freedId = [ZNId_ToString(freed) UTF8String];
    [freed release];
    std::string here = "localhost " + connection() + " ";
    struct Case {
        std::string text;
        BOOL isLocal;
        id expected;
        const char *alert; // part of the alert, or null for none
    } cases[] = {
        {"nil", YES, nil, nullptr},
        {"NiL", NO, nil, nullptr},
        {"", NO, nil, nullptr},
        {"a b", YES, nil, "ALERT: Drag-drop Error: Illegal object {a b}!"},
        {"a b c d", NO, nil, "Illegal object {a b c d}!"},
        // nil in capitals: the host, which cannot be reached, is never asked.
        {"192.0.2.1 nobody NIL", NO, nil, nullptr},
        {here + liveId, YES, live, nullptr},
        {here + freedId, YES, nil, nullptr},
        {here + "<NSObject:0x10>", YES, nil, nullptr},
        {here + "NoSuchClassAnywhere", YES, nil, nullptr},
        // Words no well writes: refused before any connection.
        {"localhost a;b " + liveId, NO, nil, "Illegal object"},
        {"localhost " + std::string(200, 'n') + " " + liveId, NO, nil, "Illegal object"},
        {here + "$(rm)", NO, nil, "Illegal object"},
        {here + std::string(1 << 20, 'x'), NO, nil, "Illegal object"},
    };
    for (const Case &c : cases) {
        std::string alerts;
        EXPECT_EQ(drop(c.text, c.isLocal, &alerts), c.expected) << c.text.substr(0, 80);
        if (c.alert)
            EXPECT_NE(alerts.find(c.alert), std::string::npos) << alerts.substr(0, 200);
        else
            EXPECT_EQ(alerts.find("ALERT"), std::string::npos) << alerts.substr(0, 200);
    }
    // Binary text never crashes the reader.
    std::string binary;
    for (int i = 1; i < 256; i++)
        binary += static_cast<char>(i);
    std::string alerts;
    EXPECT_EQ(drop(binary, NO, &alerts), nil);
    EXPECT_EQ(drop("x y " + binary, NO, &alerts), nil);
}

TEST_F(ObjectWell, TheMachineItsNamesAndAddressesAreLocal) {
    char own[256] = "";
    gethostname(own, sizeof own);
    std::string upper = own;
    for (char &c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> local = {"", "  ", own, upper, "localhost", "127.0.0.1", "::1"};
    struct ifaddrs *list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (struct ifaddrs *i = list; i; i = i->ifa_next) {
        char text[INET6_ADDRSTRLEN];
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
            inet_ntop(AF_INET, &((struct sockaddr_in *)i->ifa_addr)->sin_addr, text, sizeof text))
            local.push_back(text);
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET6 &&
            !IN6_IS_ADDR_LINKLOCAL(&((struct sockaddr_in6 *)i->ifa_addr)->sin6_addr) &&
            inet_ntop(AF_INET6, &((struct sockaddr_in6 *)i->ifa_addr)->sin6_addr, text,
                      sizeof text))
            local.push_back(text);
    }
    freeifaddrs(list);
    for (const std::string &name : local)
        EXPECT_TRUE(ZNObjectWell_HostIsLocal(name.c_str())) << name;
    for (const char *name : {"192.0.2.1", "2001:db8::1", "no-such-host.invalid"})
        EXPECT_FALSE(ZNObjectWell_HostIsLocal(name)) << name;
}

TEST_F(ObjectWell, OtherHostsAreRefusedUnlessAllowed) {
    std::string alerts;
    EXPECT_EQ(drop("192.0.2.1 " + connection() + " NSObject", NO, &alerts), nil);
    EXPECT_NE(alerts.find("ALERT: Drag-drop Error: Objects of other hosts are not accepted"),
              std::string::npos)
        << alerts;
    // Allowed, an unreachable host fails (within the request timeout) and
    // says nothing.
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    [defaults setBool:YES forKey:@"ZNObjectWellRemoteHosts"];
    [defaults setObject:@"1" forKey:@"ZNObjectWellTimeout"];
    EXPECT_EQ(drop("192.0.2.1 " + connection() + " NSObject", NO, &alerts), nil);
    EXPECT_EQ(alerts.find("ALERT"), std::string::npos) << alerts;
    [defaults removeObjectForKey:@"ZNObjectWellRemoteHosts"];
    [defaults removeObjectForKey:@"ZNObjectWellTimeout"];
}

TEST_F(ObjectWell, WritesTheTextThatReadsBack) {
    ZNObjectWell *well =
        [[[ZNObjectWell alloc] initWithFrame:NSMakeRect(0, 0, 40, 40)] autorelease];
    EXPECT_FALSE([well isBordered]);
    EXPECT_EQ(std::string([[well title] UTF8String]), "OW");
    // Shown as the wells' image, not as its title.
    EXPECT_TRUE([well image] && [[[well image] name] isEqual:@"ZNObjectWell"] &&
                [[well image] isValid]);
    EXPECT_EQ([well imagePosition], NSImageOnly);
    EXPECT_TRUE([well dragSource] && [well dragDestination] && [well isLocal]);
    EXPECT_FALSE([well acceptsFirstResponder]);
    NSMutableDictionary *object = [NSMutableDictionary dictionary];
    [well setDragObject:object];
    KelFakePasteboard *pboard = [[[KelFakePasteboard alloc] init] autorelease];
    EXPECT_TRUE([well writeDragDataForEvent:nil pboard:(NSPasteboard *)pboard]);
    NSString *text = [pboard stringForType:ZNObjectPboardType];
    NSArray *words = [text componentsSeparatedByString:@" "];
    ASSERT_EQ([words count], 3u) << [text UTF8String];
    EXPECT_EQ(std::string([[words objectAtIndex:1] UTF8String]), connection());
    EXPECT_TRUE([[pboard stringForType:NSStringPboardType] isEqual:ZNId_ToString(object)]);
    std::string alerts;
    EXPECT_EQ(drop([text UTF8String], YES, &alerts), object);
    // Without a drag object the text names nil.
    [well setDragObject:nil];
    [well writeDragDataForEvent:nil pboard:(NSPasteboard *)pboard];
    EXPECT_TRUE([[pboard stringForType:ZNObjectPboardType] hasSuffix:@" nil"]);
    EXPECT_TRUE([[pboard stringForType:NSStringPboardType] isEqual:@"nil"]);
}

TEST_F(ObjectWell, DragsAreAcceptedFromOthersOnly) {
    ZNObjectWell *well =
        [[[ZNObjectWell alloc] initWithFrame:NSMakeRect(0, 0, 40, 40)] autorelease];
    KelFakeDrag *info = [[[KelFakeDrag alloc] init] autorelease];
    struct Case {
        id source;
        NSDragOperation mask;
        BOOL destination;
        NSDragOperation expected;
    } cases[] = {
        {well, NSDragOperationEvery, YES, NSDragOperationNone},
        {nil, NSDragOperationEvery, NO, NSDragOperationNone},
        {nil, NSDragOperationEvery, YES, NSDragOperationGeneric},
        {nil, NSDragOperationCopy | NSDragOperationLink, YES, NSDragOperationCopy},
        {nil, NSDragOperationLink, YES, NSDragOperationNone},
    };
    for (const Case &c : cases) {
        info->source = c.source;
        info->mask = c.mask;
        [well setDragDestination:c.destination];
        EXPECT_EQ([well draggingEntered:(id<NSDraggingInfo>)info], c.expected);
    }
    // The drop: a plain string is not taken; the object text is, and the
    // action follows.
    KelDropTarget *target = [[[KelDropTarget alloc] init] autorelease];
    [well setTarget:target];
    [well setAction:@selector(dropped:)];
    ZNObjectWell *source =
        [[[ZNObjectWell alloc] initWithFrame:NSMakeRect(0, 0, 40, 40)] autorelease];
    NSMutableArray *object = [NSMutableArray array];
    [source setDragObject:object];
    info->pboard = [[[KelFakePasteboard alloc] init] autorelease];
    [info->pboard declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
    EXPECT_FALSE([well performDragOperation:(id<NSDraggingInfo>)info]);
    [source writeDragDataForEvent:nil pboard:(NSPasteboard *)info->pboard];
    info->source = source;
    EXPECT_TRUE([well performDragOperation:(id<NSDraggingInfo>)info]);
    EXPECT_EQ([well droppedObject], object);
    EXPECT_TRUE([well isLocal]);
    EXPECT_EQ(target->drops, 1);
}

TEST_F(ObjectWell, ImageOnlyWellsDragFromTheirImage) {
    ZNObjectWell *well =
        [[[ZNObjectWell alloc] initWithFrame:NSMakeRect(0, 0, 40, 40)] autorelease];
    NSImage *image = [[[NSImage alloc] initWithSize:NSMakeSize(10, 10)] autorelease];
    [well setImage:image];
    [well setImagePosition:NSImageOnly];
    NSPoint origin;
    EXPECT_EQ([well _dragImageAt:NSMakePoint(2, 2) origin:&origin], nil);
    EXPECT_EQ([well _dragImageAt:NSMakePoint(20, 20) origin:&origin], image);
    EXPECT_EQ(origin.x, 15);
    EXPECT_EQ(origin.y, 15);
    [well setImagePosition:NSImageLeft];
    EXPECT_NE([well _dragImageAt:NSMakePoint(2, 2) origin:&origin], nil);
}

// The count the setup code keeps, read back as text.
std::string runs(ZNInterp *tcl) {
    [tcl evalString:@"set ::wellRunsText \"n=$::wellRuns\""];
    std::string text = [[[tcl evalString:@"set ::wellRunsText"] description] UTF8String];
    size_t at = text.find("n=");
    return at == std::string::npos ? text : text.substr(at + 2, 1);
}

TEST_F(ObjectWell, SetupCodeRunsOnlyForWellsMadeInCode) {
    ZNInterp *tcl = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
    ASSERT_NE(tcl, nil);
    [tcl evalString:@"set ::wellRuns 0"];
    ZNObjectWell *well =
        [[[ZNObjectWell alloc] initWithFrame:NSMakeRect(0, 0, 40, 40)] autorelease];
    [well setLanguageName:@"Tcl"];
    [well setSetupCode:@"incr ::wellRuns"];
    [well setDragObject:[NSArray array]];
    [well setDragObject:nil];
    EXPECT_EQ(runs(tcl), "2");
    // A version-510 archive has no executor: loading it runs nothing.
    [well setDragSource:NO];
    NSData *archive = [NSArchiver archivedDataWithRootObject:well];
    ZNObjectWell *loaded = [NSUnarchiver unarchiveObjectWithData:archive];
    ASSERT_NE(loaded, nil);
    EXPECT_FALSE([loaded dragSource]);
    EXPECT_TRUE([loaded dragDestination]);
    EXPECT_EQ([[loaded setupCode] length], 0u);
    [loaded setDragObject:[NSArray array]];
    EXPECT_EQ(runs(tcl), "2");
    // Code that does not run is shown, never raised.
    [well setSetupCode:@"error {setup failed}"];
    testing::internal::CaptureStderr();
    [well setDragObject:well];
    std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_NE(alerts.find("ALERT: Tcl Error: setup failed"), std::string::npos) << alerts;
    EXPECT_EQ([well dragObject], well);
}

// A live object of another process: a proxy through its receptionist,
// changed here and seen there; then the process goes away.
TEST_F(ObjectWell, CarriesALiveObjectFromAnotherProcess) {
    FILE *server = popen(KEL_WELL_SERVER, "r");
    ASSERT_NE(server, nullptr);
    char line[1024] = "";
    ASSERT_NE(fgets(line, sizeof line, server), nullptr);
    std::string text = line;
    ASSERT_EQ(text.rfind("TEXT: ", 0), 0u) << text;
    text = text.substr(6, text.size() - 7);
    std::string alerts;
    id proxy = drop(text, NO, &alerts);
    ASSERT_NE(proxy, nil) << text << alerts;
    [proxy addObject:@"from the other side"];
    ASSERT_NE(fgets(line, sizeof line, server), nullptr);
    EXPECT_EQ(std::string(line), "SEEN: from the other side\n");
    pclose(server);
    // The receptionist is gone: a new fetch gives nil, nothing raised.
    EXPECT_EQ(drop(text, NO, &alerts), nil);
}
} // namespace
