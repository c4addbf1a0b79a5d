// Start-up, options and the platform queries.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "OwnProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

// The core starts once per process: tests of its start each have their own.
TEST(Startup, ZonesExistOnlyAfterInit) {
    KEL_TEST_OWN_PROCESS();
    EXPECT_EQ(ZNZone_Runtime, nullptr);
    EXPECT_FALSE(KelCore_IsStarted());
    KelCore_Init();
    EXPECT_NE(ZNZone_Runtime, nullptr);
    EXPECT_NE(ZNZone_Temp, nullptr);
    EXPECT_TRUE(KelCore_IsStarted());
}

TEST(Startup, TracesAtExpertLevelSix) {
    KEL_TEST_OWN_PROCESS();
    ZNOpt_Expert = 6;
    LogCapture log;
    KelCore_Init();
    EXPECT_TRUE(log.contains("KelCore_Init()")) << log.text();
}

TEST(Startup, NoTraceByDefault) {
    LogCapture log;
    KelCore_Init();
    EXPECT_FALSE(log.contains("KelCore_Init()")) << log.text();
}

TEST(Options, ReadFromUserDefaults) {
    KEL_TEST_OWN_PROCESS();
    // The registration domain keeps these values out of the saved defaults.
    [[NSUserDefaults standardUserDefaults]
        registerDefaults:[NSDictionary dictionaryWithObjectsAndKeys:@"250", @"ZNMaxHistory", @"YES",
                                                                    @"ZNTrace", @"NO", @"ZNWarn",
                                                                    @"6", @"ZNExpert", @"YES",
                                                                    @"ZNVerbose", nil]];
    KelCore_Init();
    EXPECT_EQ(ZNOpt_MaxHistory, 250);
    EXPECT_EQ(ZNOpt_Trace, 1);
    EXPECT_EQ(ZNOpt_Warn, 0);
    // A number keeps its value in a one-byte option; words read as booleans.
    EXPECT_EQ(ZNOpt_Expert, 6);
    EXPECT_EQ(ZNOpt_Verbose, 1);
    // Options without a value keep their compiled default.
    EXPECT_EQ(ZNOpt_MaxRecursion, 100);
    EXPECT_EQ(ZNOpt_ClassRedefineOk, 1);
    EXPECT_EQ(ZNOpt_ProtocolRedefineOk, 0);
}

TEST(CommandLine, Options) {
    KEL_TEST_OWN_PROCESS("-ZNMaxHistory", "250", "-ZNBlastCache", "YES", "-ZNRegisterAllIds", "NO");
    KelCore_Init();
    EXPECT_EQ(ZNOpt_MaxHistory, 250);
    // The cache option has no defaults key: only assignment changes it.
    EXPECT_EQ(ZNOpt_BlastCache, 0);
    EXPECT_EQ(ZNOpt_RegisterAllIds, 0);
}

TEST(Options, UnknownTypeLetterWarnsAndReadsTheRest) {
    static unsigned char first = 0, last = 0;
    static double odd = 1.5;
    [[NSUserDefaults standardUserDefaults]
        registerDefaults:[NSDictionary dictionaryWithObjectsAndKeys:@"YES", @"ZNTestFirst", @"2.5",
                                                                    @"ZNTestOdd", @"YES",
                                                                    @"ZNTestLast", nil]];
    const ZNOption table[] = {
        {"_cf_TestFirst", "C", @"ZNTestFirst", &first},
        {"_cf_TestOdd", "d", @"ZNTestOdd", &odd},
        {"_cf_TestLast", "C", @"ZNTestLast", &last},
        {nullptr, nullptr, nil, nullptr},
    };
    LogCapture log;
    ZNOptions_Read(table);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(odd, 1.5);
    ASSERT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_NE(log.lines()[0].find("WARNING: [KelSys-5.1r2 Sep 10 1998]:ZNOptions.mm:"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.lines()[0].find(": Assertion failed"), std::string::npos);
}

TEST(System, VersionAndPlatform) {
    EXPECT_EQ(KelCore_Version(), 50102);
    EXPECT_STREQ(KelCore_VersionName(), "5.1r2");
    EXPECT_STREQ(KelCore_BuildDate(), "Sep 10 1998");
    EXPECT_STREQ(ZNKelSys_OSName(), "LINUX");
    EXPECT_STREQ(ZNKelSys_ArchName(), "x86_64");
    EXPECT_NE(ZNKelSys_Copyright(), nullptr);
    EXPECT_NE(ZNKelSys_Varnel(), nullptr);
}

TEST(System, OSVersionFromKernel) {
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    int kmajor = 0, kminor = 0;
    ASSERT_GE(sscanf(name.release, "%d.%d", &kmajor, &kminor), 2);
    int major = -1, minor = -1;
    const char *text = ZNKelSys_OSVersion(&major, &minor);
    EXPECT_EQ(std::string(text), std::to_string(kmajor) + "." + std::to_string(kminor));
    // The major gives its first digit only; the minor is read after the point.
    EXPECT_EQ(major, std::to_string(kmajor)[0] - '0');
    EXPECT_EQ(minor, kminor);
    EXPECT_EQ(ZNKelSys_OSVersion(nullptr, nullptr), text);
}

TEST(System, HostNameIsCached) {
    const char *host = ZNKelSys_HostName();
    ASSERT_NE(host, nullptr);
    EXPECT_GT(strlen(host), 0u);
    EXPECT_EQ(ZNKelSys_HostName(), host);
}

TEST(System, FrameworkPath) {
    // Starts the core itself when asked first.
    const char *core = ZNKelSys_FrameworkPath("KelCore");
    EXPECT_TRUE(KelCore_IsStarted());
    ASSERT_NE(core, nullptr);
    std::string path = core;
    EXPECT_EQ(path.substr(path.size() - strlen("/Frameworks/KelCore.framework")),
              "/Frameworks/KelCore.framework");
    EXPECT_EQ(ZNKelSys_FrameworkPath("KelCore"), core);
    EXPECT_EQ(ZNKelSys_FrameworkPath("Tcl"), nullptr);
    EXPECT_EQ(ZNKelSys_FrameworkPath("kelcore"), nullptr);
    EXPECT_EQ(ZNKelSys_FrameworkPath(nullptr), nullptr);
}

namespace {
// The folder of an open file ("<folder>/#<inode> (deleted)" for an unnamed one).
std::string folderOf(int fd) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    std::string path(target, n > 0 ? (size_t)n : 0);
    return path.substr(0, path.rfind('/'));
}

bool isEmptyFolder(const std::string &path) {
    DIR *d = opendir(path.c_str());
    int entries = 0;
    while (d && readdir(d))
        entries++;
    if (d)
        closedir(d);
    return d && entries == 2;
}
} // namespace

// TMPDIR holds temporary files only when no other user can rename or
// replace what is made in it; else they go to /tmp.  The files have no name.
TEST(System, TemporaryFilesOnlyInATMPDIRNoOtherUserCanChange) {
    char real[4096];
    ASSERT_NE(realpath(getenv("KEL_TEST_HOME"), real), nullptr);
    std::string base = std::string(real) + "/temp-folders";
    mkdir(base.c_str(), 0755);
    uid_t other = 61000;
    while (getpwuid(other))
        other++;
    struct Case {
        const char *name;
        mode_t mode;
        bool othersOwn;
        bool used;
    } cases[] = {
        {"own", 0700, false, true},           {"own-sticky", 01777, false, true},
        {"own-writable", 0777, false, false}, {"group-writable", 0770, false, false},
        {"others", 0700, true, false},        {"others-sticky", 01777, true, false},
    };
    const char *saved = getenv("TMPDIR");
    std::string savedText = saved ? saved : "";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Another user's folder needs root to be made.
        if (c.othersOwn && geteuid() != 0)
            continue;
        std::string path = base + "/" + c.name;
        mkdir(path.c_str(), 0700);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.othersOwn) {
            ASSERT_EQ(chown(path.c_str(), other, other), 0);
        }
        setenv("TMPDIR", path.c_str(), 1);
        int fd = ZNKelSys_OpenTemporaryFile();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(folderOf(fd), c.used ? path : "/tmp");
        EXPECT_TRUE(isEmptyFolder(path));
        EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(write(fd, "abc", 3), 3);
        char back[4] = "";
        EXPECT_EQ(pread(fd, back, 3, 0), 3);
        EXPECT_STREQ(back, "abc");
        close(fd);
        rmdir(path.c_str());
    }
    for (const char *unusable : {"relative/tmp", "/kel/missing/tmp"}) {
        setenv("TMPDIR", unusable, 1);
        int fd = ZNKelSys_OpenTemporaryFile();
        ASSERT_GE(fd, 0) << unusable;
        EXPECT_EQ(folderOf(fd), "/tmp") << unusable;
        close(fd);
    }
    if (saved)
        setenv("TMPDIR", savedText.c_str(), 1);
    else
        unsetenv("TMPDIR");
    rmdir(base.c_str());
}

TEST(System, AppVariableIsNullUntilSet) {
    EXPECT_EQ(ZNKelSys_AppVariable(), nullptr);
    static void *app = nullptr;
    ZNKelSys_AppPointer = &app;
    EXPECT_EQ(ZNKelSys_AppVariable(), &app);
    ZNKelSys_AppPointer = nullptr;
}

namespace {
// The probe gets a defaults folder of its own, so that no other test
// process writes the same defaults while it runs.
// Each test has a folder of its own: ctest runs the tests of this file at once.
std::string probeRoot() {
    return std::string(getenv("KEL_TEST_HOME")) + "/exit-probe-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

void isolateProbe() {
    std::string root = probeRoot();
    mkdir(root.c_str(), 0700);
    mkdir((root + "/Defaults").c_str(), 0700);
    mkdir((root + "/Library").c_str(), 0700);
    std::string conf = root + "/GNUstep.conf";
    FILE *f = fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f,
            "GNUSTEP_USER_DEFAULTS_DIR=%s/Defaults\nGNUSTEP_USER_DIR_LIBRARY=%s/Library\n"
            "GNUSTEP_USER_CONFIG_FILE=%s/user.conf\n",
            root.c_str(), root.c_str(), root.c_str());
    fclose(f);
    unlink((root + "/Defaults/kel_exit_probe.plist").c_str());
    unlink((root + "/Defaults/NSGlobalDomain.plist").c_str());
    setenv("GNUSTEP_CONFIG_FILE", conf.c_str(), 1);
}

void writeProbeDomain(const char *name, const char *text) {
    std::string path = probeRoot() + "/Defaults/" + name;
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}

std::string runProbe(const char *args) {
    std::string command = std::string(EXIT_PROBE) + " " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    if (!pipe)
        return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out;
}
} // namespace

TEST(Startup, ExitHandlersSynchroniseDefaultsBeforeSocketCleanup) {
    isolateProbe();
    std::string out = runProbe("write -ZNExpert 6");
    size_t sync = out.find("ZNKelSys_ExitHook(): synchronizing defaults");
    size_t sockets = out.find("ZNKelSys_SocketCleanup()");
    ASSERT_NE(sync, std::string::npos) << out;
    ASSERT_NE(sockets, std::string::npos) << out;
    EXPECT_LT(sync, sockets) << out;
    // The value the first process set without synchronising was saved at exit.
    EXPECT_NE(runProbe("read").find("probe value: 42"), std::string::npos);
}

TEST(Startup, OptionsReadAsTheStandardUserDefaultsAnswer) {
    // Read before anything uses the user defaults: the command line over
    // the program's stored domain over the global one, a name without a
    // value not set.
    isolateProbe();
    writeProbeDomain("kel_exit_probe.plist", "{ ZNExpert = 6; ZNMaxHistory = 7; ZNWarn = YES; }");
    writeProbeDomain("NSGlobalDomain.plist", "{ ZNExpert = 2; ZNWarn = NO; ZNVerbose = YES; }");
    std::string out = runProbe("options -ZNWarn -ZNMaxHistory 250");
    EXPECT_NE(out.find("options: 6 250 1 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("defaults: 6 250 1 1\n"), std::string::npos) << out;
    isolateProbe();
}
