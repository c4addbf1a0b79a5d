// The receptionist and the host check within one process: publishing by
// key, authenticators, the cookie and its mask, and the refusals that
// need no second process.
#include "InterpTestSupport.h"
#include "LogCapture.h"

#import <KelCore/ZNReceptionist.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

@interface ReceptionistTestAuth : NSObject {
  @public
    id answer;
    BOOL raise;
    int asked;
}
@end

@implementation ReceptionistTestAuth
- (id)authenticateClient:(id)client forObject:(id)object {
    (void)client;
    asked++;
    if (raise)
        [NSException raise:@"AuthBroke" format:@"no way"];
    return answer ? answer : object;
}
@end

namespace {

// What the code writes to standard output while an instance lives.
class StdoutCapture {
  public:
    StdoutCapture() {
        fflush(stdout);
        path_ = [testFile(("stdout-" + std::to_string(getpid()) + ".txt").c_str(), nil)
            fileSystemRepresentation];
        saved_ = dup(1);
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    ~StdoutCapture() { restore(); }
    std::string text() {
        restore();
        std::ifstream file(path_);
        std::stringstream s;
        s << file.rdbuf();
        return s.str();
    }

  private:
    void restore() {
        if (saved_ < 0)
            return;
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

class Receptionists : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        receptionist = [[[ZNReceptionist alloc] init] autorelease];
    }
    ZNReceptionist *receptionist = nil;
};

TEST_F(Receptionists, PublishesByKeyWithoutAuthenticator) {
    NSObject *object = [[[NSObject alloc] init] autorelease];
    [receptionist setObject:object forKey:@"k"];
    EXPECT_EQ([receptionist objectForKey:@"k"], object);
    EXPECT_EQ([receptionist objectForKey:@"other"], nil);
    [receptionist setObject:object forKey:@""];
    NSString *identifier = ZNId_ToString(object);
    EXPECT_EQ([receptionist objectForKey:identifier], object);
    EXPECT_EQ([[receptionist dictionary] count], 2u);
    [receptionist setObject:nil forKey:@"k"];
    EXPECT_EQ([receptionist objectForKey:@"k"], nil);
}

TEST_F(Receptionists, FreedObjectGivesNil) {
    NSObject *object = [[NSObject alloc] init];
    [receptionist setObject:object forKey:@"gone"];
    [object release];
    EXPECT_EQ([receptionist objectForKey:@"gone"], nil);
    EXPECT_EQ([[receptionist dictionary] count], 0u);
}

TEST_F(Receptionists, PerKeyAndDefaultAuthenticators) {
    NSObject *object = [[[NSObject alloc] init] autorelease];
    ReceptionistTestAuth *perKey = [[[ReceptionistTestAuth alloc] init] autorelease];
    ReceptionistTestAuth *standard = [[[ReceptionistTestAuth alloc] init] autorelease];
    [receptionist setDefaultAuthenticator:standard];
    [receptionist setObject:object forKey:@"mine" authenticator:perKey];
    [receptionist setObject:object forKey:@"plain"];
    EXPECT_EQ([receptionist objectForKey:@"mine"], object);
    EXPECT_EQ([receptionist objectForKey:@"plain"], object);
    EXPECT_EQ(perKey->asked, 1);
    EXPECT_EQ(standard->asked, 1);

    LogCapture log;
    standard->answer = nil;
    standard->raise = YES;
    EXPECT_EQ([receptionist objectForKey:@"plain"], nil);
    EXPECT_TRUE(log.contains("[AuthBroke]: no way")) << log.text();
    standard->raise = NO;
    standard->answer = (id)[NSNull null];
    EXPECT_EQ([receptionist objectForKey:@"plain"], [NSNull null]);
}

TEST_F(Receptionists, SharedReceptionistRefusesLocalAsking) {
    ZNReceptionist *shared = [ZNReceptionist sharedReceptionist];
    EXPECT_EQ(shared, [ZNReceptionist sharedInstance]);
    NSObject *object = [[[NSObject alloc] init] autorelease];
    [shared setObject:object forKey:@"NSApp"];
    StdoutCapture out;
    LogCapture log;
    EXPECT_EQ([shared objectForKey:@"NSApp"], nil);
    EXPECT_EQ([shared sharedApplication], nil);
    EXPECT_EQ([[shared dictionary] count], 0u);
    // An object of this process is no client either.
    EXPECT_EQ([shared objectForKey:@"NSApp" forClient:object], nil);
    EXPECT_EQ(out.text(), "bad client\nbad client\nbad client\nbad client\n");
    EXPECT_TRUE(log.contains("authentication failed: object=")) << log.text();
    [shared setObject:nil forKey:@"NSApp"];
}

TEST(HostAuth, CookieAndMask) {
    unsigned char cookie[ZNAUTH_COOKIE_LENGTH];
    ZNHostAuth_MakeCookie(cookie);
    EXPECT_EQ(cookie[0], 0);
    for (int i = 1; i < ZNAUTH_COOKIE_LENGTH; i++)
        EXPECT_TRUE(cookie[i] & 0x80) << i;
    // Longer than the cookie: bytes 1..29 are used again from byte 1.
    std::string text(70, 'a');
    std::string masked = text;
    ZNHostAuth_Mask(cookie, sizeof cookie, (unsigned char *)&masked[0], masked.size());
    EXPECT_EQ((unsigned char)masked[0], 'a' ^ cookie[1]);
    EXPECT_EQ((unsigned char)masked[29], 'a' ^ cookie[1]);
    ZNHostAuth_Mask(cookie, sizeof cookie, (unsigned char *)&masked[0], masked.size());
    EXPECT_EQ(masked, text);
    // The client's reply unmasks to "<address> <user>".
    NSData *reply = [[ZNRHostAuthenticator sharedRHostAuthenticator]
        authenticateForCookie:[NSData dataWithBytes:cookie length:sizeof cookie]];
    std::string report((const char *)[reply bytes], [reply length]);
    ZNHostAuth_Mask(cookie, sizeof cookie, (unsigned char *)&report[0], report.size());
    EXPECT_EQ(report.substr(report.find(' ') + 1), str(NSUserName()));
    EXPECT_EQ(
        [[ZNRHostAuthenticator sharedRHostAuthenticator] authenticateForCookie:(NSData *)@"x"],
        nil);
}
} // namespace
