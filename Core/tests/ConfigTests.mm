// Settings, the library root, dollar expansion, framework folders,
// property lists and the registry store.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

std::string testHome() {
    const char *home = getenv("KEL_TEST_HOME");
    return home ? home : "/tmp";
}

std::string makeDir(const std::string &path) {
    for (size_t i = 0; i <= path.size(); i++) {
        if (i == path.size() || (path[i] == '/' && i > 0))
            mkdir(path.substr(0, i).c_str(), 0755);
    }
    return path;
}

void writeFile(const std::string &path, const std::string &text) {
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    fputs(text.c_str(), file);
    fclose(file);
}

// A GNUstep configuration of its own for one test's child processes, so
// that what they store cannot meet another test's settings.
std::string freshConfig(const std::string &name) {
    std::string root = makeDir(testHome() + "/" + name);
    makeDir(root + "/Defaults");
    makeDir(root + "/Library");
    system(("rm -rf '" + root + "/Defaults'/*").c_str());
    std::string conf = root + "/GNUstep.conf";
    writeFile(conf, "GNUSTEP_USER_DEFAULTS_DIR=" + root + "/Defaults\nGNUSTEP_USER_DIR_LIBRARY=" +
                        root + "/Library\nGNUSTEP_USER_CONFIG_FILE=" + root + "/user.conf\n");
    return conf;
}

// Runs the probe with `env` settings (VARNEL_LIBRARY is unset unless given);
// standard output and standard error, or only standard error.
std::string probe(const std::string &conf, const std::string &env, const std::string &args,
                  bool stderrOnly = false) {
    std::string command = "env -u VARNEL_LIBRARY -u VARNEL_LIBRARY_DEBUG -u DYLD_PRINT_LIBRARIES "
                          "GNUSTEP_CONFIG_FILE='" +
                          conf + "' " + env + " " + CONFIG_PROBE + " " + args +
                          (stderrOnly ? " 2>&1 >/dev/null" : " 2>&1");
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe)
        pclose(pipe);
    return out;
}

std::string str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

} // namespace

TEST(ConfigExpand, DollarReferences) {
    NSDictionary *values = [NSDictionary
        dictionaryWithObjectsAndKeys:@"/home/u", @"HOME", @"x1", @"A_1", @"", @"EMPTY", nil];
    struct Case {
        NSString *text;
        const char *expected;
    } cases[] = {
        {@"$HOME/lib", "/home/u/lib"},
        {@"${HOME}/lib", "/home/u/lib"},
        {@"a$", "a"},
        {@"a$/b", "a/b"},            // empty name vanishes
        {@"${X", ""},                // unterminated: the rest goes
        {@"p${HOME", "p"},           // even when the name is known
        {@"${HOME x}y", "/home/uy"}, // up to the next '}'
        {@"$UNKNOWN-$A_1", "-x1"},
        {@"$A_1$A_1", "x1x1"},
        {@"[$EMPTY]", "[]"},
        {@"no references", "no references"},
        {@"", ""},
    };
    for (const Case &c : cases) {
        NSMutableString *result = NSString_stringByExpandingStringWith(c.text, values);
        EXPECT_EQ(str(result), c.expected) << [c.text UTF8String];
        EXPECT_EQ(str([c.text stringByExpandingStringWith:values]), c.expected);
    }
}

TEST(ConfigSettings, EnvironmentEntersTheDictionary) {
    NSDictionary *settings = ZNConfig_EnvDict();
    EXPECT_EQ(settings, ZNConfig_VarTable());
    EXPECT_EQ(str([settings objectForKey:@"KEL_TEST_HOME"]), testHome());
    EXPECT_NE([settings objectForKey:@"VARNEL_LIBRARY"], nil);
    EXPECT_STREQ(ZNConfig_NextRoot(), [NSOpenStepRootDirectory() UTF8String]);
}

TEST(ConfigRoot, EnvironmentThenStoreThenDefault) {
    std::string conf = freshConfig("root-precedence");
    NSString *guess = ZNConfig_VarnelLibraryGuess();
    NSArray *local =
        NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSLocalDomainMask, YES);
    ASSERT_GT([local count], 0u);
    EXPECT_EQ(str(guess), str([local objectAtIndex:0]));

    EXPECT_EQ(probe(conf, "", "root"), "root: " + str(guess) + "\n");
    EXPECT_EQ(probe(conf, "VARNEL_LIBRARY=/from/env", "root"), "root: /from/env\n");
    EXPECT_EQ(probe(conf, "", "write NSGlobalDomain VARNEL_LIBRARY /from/store"), "written\n");
    EXPECT_EQ(probe(conf, "", "root"), "root: /from/store\n");
    EXPECT_EQ(probe(conf, "VARNEL_LIBRARY=/from/env", "root"), "root: /from/env\n");
    // A leading tilde is the home folder.
    EXPECT_EQ(probe(conf, "VARNEL_LIBRARY='~/kel'", "root"),
              "root: " + str(NSHomeDirectory()) + "/kel\n");
}

TEST(ConfigRegistry, ValuesReachAnotherProcess) {
    std::string conf = freshConfig("registry-processes");
    EXPECT_EQ(probe(conf, "", "read Vantor ZNAuthenticate"), "value: (null)\n");
    EXPECT_EQ(probe(conf, "", "write Vantor ZNAuthenticate no"), "written\n");
    EXPECT_EQ(probe(conf, "", "read Vantor ZNAuthenticate"), "value: no\n");
    EXPECT_EQ(probe(conf, "", "read OtherDomain ZNAuthenticate"), "value: (null)\n");
    // The null domain is "System".
    EXPECT_EQ(probe(conf, "", "write - Where system"), "written\n");
    EXPECT_EQ(probe(conf, "", "read System Where"), "value: system\n");
    // An overwrite keeps the domain's other values.
    EXPECT_EQ(probe(conf, "", "write Vantor Other 1"), "written\n");
    EXPECT_EQ(probe(conf, "", "read Vantor ZNAuthenticate"), "value: no\n");
}

TEST(ConfigRegistry, ValuesOverTheBufferReadAsNull) {
    std::string fits(ZNREGISTRY_VALUE_MAX, 'r');
    std::string over(ZNREGISTRY_VALUE_MAX + 1, 'r');
    ASSERT_TRUE(ZNRegistry_Write("ZNConfigTests", "fits", fits.c_str()));
    ASSERT_TRUE(ZNRegistry_Write2("ZNConfigTests", "over", over.c_str()));
    const char *read = ZNRegistry_Read("ZNConfigTests", "fits");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read), fits);
    EXPECT_EQ(ZNRegistry_Read2("ZNConfigTests", "over"), nullptr);
    // The configuration lookup's buffer is larger.
    ASSERT_NE(ZNConfig_GetDefaultValue("ZNConfigTests", "over"), nullptr);
    std::string configOver(ZNCONFIG_VALUE_MAX + 1, 'c');
    ASSERT_TRUE(ZNRegistry_Write("ZNConfigTests", "configOver", configOver.c_str()));
    EXPECT_EQ(ZNConfig_GetDefaultValue("ZNConfigTests", "configOver"), nullptr);
    EXPECT_EQ(ZNRegistry_Read("ZNConfigTests", "missing"), nullptr);
}

// Stored values are read as the domain's file holds them now, whatever
// process wrote it and in whichever form a property list takes.
TEST(ConfigRegistry, StoredFilesAreReadAsTheyAreNow) {
    std::string file = testHome() + "/Defaults/ZNConfigStoreTests.plist";
    auto store = [&](NSDictionary *values, NSPropertyListFormat format,
                     NSStringEncoding encoding = (NSStringEncoding)0) {
        NSData *data = [NSPropertyListSerialization dataFromPropertyList:values
                                                                  format:format
                                                        errorDescription:nullptr];
        if (encoding) {
            NSString *text = [[[NSString alloc] initWithData:data
                                                    encoding:NSUTF8StringEncoding] autorelease];
            data = [text dataUsingEncoding:encoding];
        }
        ASSERT_TRUE([data writeToFile:[NSString stringWithUTF8String:file.c_str()] atomically:YES]);
    };
    auto one = [](NSString *key, NSString *value) {
        return [NSDictionary dictionaryWithObject:value forKey:key];
    };
    auto read = [](const char *key) {
        const char *value = ZNRegistry_Read("ZNConfigStoreTests", key);
        return std::string(value ? value : "(null)");
    };
    store(one(@"alpha", @"one"), NSPropertyListXMLFormat_v1_0);
    EXPECT_EQ(read("alpha"), "one");
    EXPECT_EQ(read("alp"), "(null)"); // named inside another key only
    EXPECT_EQ(read("beta"), "(null)");
    // Rewritten by another process: the next read sees it.
    store([NSDictionary dictionaryWithObjectsAndKeys:@"two", @"alpha", @"b", @"beta", nil],
          NSPropertyListXMLFormat_v1_0);
    EXPECT_EQ(read("alpha"), "two");
    EXPECT_EQ(read("beta"), "b");
    store(one(@"gamma", @"binary"), NSPropertyListBinaryFormat_v1_0);
    EXPECT_EQ(read("gamma"), "binary");
    EXPECT_EQ(read("alpha"), "(null)");
    store(one(@"delta", @"text"), NSPropertyListOpenStepFormat);
    EXPECT_EQ(read("delta"), "text");
    store(one(@"epsilon", @"wide"), NSPropertyListOpenStepFormat, NSUnicodeStringEncoding);
    EXPECT_EQ(read("epsilon"), "wide");
    unlink(file.c_str());
    EXPECT_EQ(read("epsilon"), "(null)");
}

TEST(ConfigRegistry, DomainsStayInTheDefaultsFolder) {
    for (const char *domain : {"../Escaped", "a/b", ".hidden", ""}) {
        EXPECT_FALSE(ZNRegistry_Write(domain, "k", "v")) << domain;
        EXPECT_EQ(ZNRegistry_Read(domain, "k"), nullptr) << domain;
    }
}

TEST(ConfigRegistry, ReadingSavesNoPendingDefaults) {
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    [defaults setObject:@"pending" forKey:@"FXPending"];
    ZNRegistry_Read("ZNConfigTests", "anything");
    ZNConfig_GetDefaultValue("ZNConfigTests", "anything");
    NSString *own = [NSString stringWithFormat:@"%s/Defaults/%@.plist", testHome().c_str(),
                                               [[NSProcessInfo processInfo] processName]];
    EXPECT_EQ([[NSDictionary dictionaryWithContentsOfFile:own] objectForKey:@"FXPending"], nil);
    EXPECT_TRUE(ZNDefaults_Synchronize());
    EXPECT_EQ(str([[NSDictionary dictionaryWithContentsOfFile:own] objectForKey:@"FXPending"]),
              "pending");
    [defaults removeObjectForKey:@"FXPending"];
    ZNDefaults_Synchronize();
}

TEST(ConfigLibraryPath, RootThenCoreRootThenBundle) {
    std::string conf = freshConfig("library-path");
    std::string root = makeDir(testHome() + "/library-path/root");
    makeDir(root + "/Frameworks/KelFake.framework");
    std::string env = "VARNEL_LIBRARY='" + root + "'";

    EXPECT_EQ(probe(conf, env, "libpath Frameworks/KelFake.framework"),
              "path: " + root + "/Frameworks/KelFake.framework\nwithout class: " + root +
                  "/Frameworks/KelFake.framework\n");
    // Missing under the root: the folder that holds the core's Frameworks folder serves.
    std::string core = CORE_FRAMEWORK_DIR;
    EXPECT_EQ(probe(conf, env, "libpath Frameworks/KelCore.framework"),
              "path: " + core + "\nwithout class: " + core + "\n");

    // Nowhere: the class's bundle, nil without a class, and no trace by default.
    std::string bundle = probe(conf, "", "bundle");
    EXPECT_EQ(probe(conf, env, "libpath Frameworks/KelNone.framework"),
              "path: " + bundle + "\nwithout class: (nil)\n");
}

TEST(ConfigLibraryPath, AdviceOnStandardError) {
    std::string conf = freshConfig("library-advice");
    // The bundle GNUstep gives for a class of the core, as the probe sees it.
    std::string bundle = probe(conf, "", "bundle");
    NSString *bundlePath = [NSString stringWithUTF8String:bundle.c_str()];
    std::string dir = str([[[bundlePath stringByDeletingLastPathComponent]
        stringByDeletingLastPathComponent] stringByAbbreviatingWithTildeInPath]);
    std::string advice = "*** It is a good idea to do:\n"
                         "***    defaults write NSGlobalDomain VARNEL_LIBRARY " +
                         dir +
                         "\n"
                         "*** or:\n"
                         "***    setenv VARNEL_LIBRARY " +
                         dir + "\n";
    std::string head = "Bad VARNEL_LIBRARY path: /no/root (Frameworks/KelNone.framework)\n"
                       "Initializing Frameworks/KelNone.framework... (" +
                       bundle + ")\n" + advice;
    EXPECT_EQ(probe(conf, "VARNEL_LIBRARY=/no/root VARNEL_LIBRARY_DEBUG=yes",
                    "libpath Frameworks/KelNone.framework", true),
              head + "Bundle path for Frameworks/KelNone.framework[ZNObject]: " + bundle + "\n" +
                  "Library path for Frameworks/KelNone.framework[]: None\n");
    // The loader switch shows the advice but not the debug lines.
    EXPECT_EQ(probe(conf, "VARNEL_LIBRARY=/no/root DYLD_PRINT_LIBRARIES=1",
                    "libpath Frameworks/KelNone.framework", true),
              head);
    // Only "YES" and "yes" switch debugging on.
    EXPECT_EQ(probe(conf, "VARNEL_LIBRARY=/no/root VARNEL_LIBRARY_DEBUG=1",
                    "libpath Frameworks/KelNone.framework", true),
              "");
}

TEST(ConfigPlist, LinuxListThenGnustepList) {
    std::string dir = makeDir(testHome() + "/plists/One");
    makeDir(dir + "/Resources");
    NSString *folder = [NSString stringWithUTF8String:dir.c_str()];
    system(("rm -f '" + dir + "/Resources'/*").c_str());
    EXPECT_EQ(ZNConfig_Plist(folder, nil), nil);

    writeFile(dir + "/Resources/Info-gnustep.plist", "{ Which = gnustep; }");
    EXPECT_EQ(str([ZNConfig_Plist(folder, nil) objectForKey:@"Which"]), "gnustep");
    writeFile(dir + "/Resources/Info-linux.plist", "{ Which = linux; }");
    EXPECT_EQ(str([ZNConfig_Plist(folder, nil) objectForKey:@"Which"]), "linux");
    writeFile(dir + "/Resources/Other-gnustep.plist", "{ Which = other; }");
    EXPECT_EQ(str([ZNConfig_Plist(folder, @"Other") objectForKey:@"Which"]), "other");
}

TEST(ConfigPlist, UnreadableOrBadListsAreLoggedAndNil) {
    std::string dir = makeDir(testHome() + "/plists/Bad");
    makeDir(dir + "/Resources");
    NSString *folder = [NSString stringWithUTF8String:dir.c_str()];
    writeFile(dir + "/Resources/Broken-linux.plist", "{ Which = ");
    makeDir(dir + "/Resources/Folder-linux.plist");
    LogCapture log;
    EXPECT_EQ(ZNConfig_Plist(folder, @"Broken"), nil);
    EXPECT_TRUE(log.contains("received exception while parsing: ")) << log.text();
    EXPECT_EQ(ZNConfig_Plist(folder, @"Folder"), nil);
    EXPECT_TRUE(
        log.contains("string could not be read from '" + dir + "/Resources/Folder-linux.plist'"))
        << log.text();
}
