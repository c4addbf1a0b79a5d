// The per-language history files: path, limits, the preference, bad files.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNHistoryFile.h>
#include <KelCore/ZNOptions.h>

#include "OwnProcess.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {
NSString *home() { return [NSString stringWithUTF8String:getenv("KEL_TEST_HOME")]; }

NSArray *numbered(int count) {
    NSMutableArray *entries = [NSMutableArray array];
    for (int i = 0; i < count; i++)
        [entries addObject:[NSString stringWithFormat:@"puts %d", i]];
    return entries;
}

class HistoryFile : public testing::Test {
  protected:
    void SetUp() override {
        savedSave = ZNOpt_SaveHistory;
        savedMax = ZNOpt_MaxHistory;
        // The history files go to the test's home .
        setenv("HOME", getenv("KEL_TEST_HOME"), 1);
        path = [[home() stringByAppendingPathComponent:@"history.plist"] retain];
        [[NSFileManager defaultManager] removeFileAtPath:path handler:nil];
    }
    void TearDown() override {
        [[NSFileManager defaultManager] removeFileAtPath:path handler:nil];
        [path release];
        ZNOpt_SaveHistory = savedSave;
        ZNOpt_MaxHistory = savedMax;
    }
    void write(const char *bytes) {
        [[NSData dataWithBytes:bytes length:strlen(bytes)] writeToFile:path atomically:NO];
    }
    unsigned char savedSave = 0;
    int savedMax = 0;
    NSString *path = nil;
};

TEST_F(HistoryFile, PathIsPerLanguageInTheHome) {
    EXPECT_TRUE([KelAppKit_HistoryFile(@"Tcl")
        isEqual:[home() stringByAppendingPathComponent:@".tcl_history"]]);
    EXPECT_TRUE(
        [[KelAppKit_HistoryFile(@"WebScript") lastPathComponent] isEqual:@".webscript_history"]);
    EXPECT_EQ(KelAppKit_HistoryFile(@""), nil);
    EXPECT_EQ(KelAppKit_HistoryFile(nil), nil);
    EXPECT_EQ(KelAppKit_HistoryFile((NSString *)[NSNumber numberWithInt:1]), nil);
}

TEST_F(HistoryFile, SavesTheLastEntriesUpToTheLimit) {
    KelAppKit_SetSavesHistory(50);
    EXPECT_EQ(KelAppKit_SavesHistory(), 50);
    EXPECT_EQ(ZNOpt_MaxHistory, 50);
    ASSERT_TRUE(KelAppKit_SaveHistory(path, numbered(120)));
    NSArray *back = KelAppKit_LoadHistory(path);
    ASSERT_EQ([back count], 50u);
    EXPECT_TRUE([[back objectAtIndex:0] isEqual:@"puts 70"]);
    EXPECT_TRUE([[back lastObject] isEqual:@"puts 119"]);

    // Fewer than the limit: all of them, and a second save overwrites.
    ASSERT_TRUE(KelAppKit_SaveHistory(path, [NSArray arrayWithObjects:@"a\nb", @"é", nil]));
    back = KelAppKit_LoadHistory(path);
    ASSERT_EQ([back count], 2u);
    EXPECT_TRUE([[back objectAtIndex:0] isEqual:@"a\nb"]);
    EXPECT_TRUE([[back objectAtIndex:1] isEqual:@"é"]);
    EXPECT_TRUE([[[ZNPreferences sharedPreferences] objectForKey:@"SavesHistory"] isEqual:@"50"]);
}

// Commands may hold tokens: a history is its user's only, whatever the
// umask, also when it replaces a file that others could read.
TEST_F(HistoryFile, WrittenReadableByItsUserOnly) {
    KelAppKit_SetSavesHistory(10);
    write("(old)");
    chmod([path fileSystemRepresentation], 0644);
    mode_t savedMask = umask(0);
    ASSERT_TRUE(KelAppKit_SaveHistory(path, numbered(3)));
    umask(savedMask);
    struct stat info;
    ASSERT_EQ(stat([path fileSystemRepresentation], &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ([KelAppKit_LoadHistory(path) count], 3u);
    // Nothing is left beside it.
    NSArray *entries = [[NSFileManager defaultManager] directoryContentsAtPath:home()];
    for (NSUInteger i = 0; i < [entries count]; i++) {
        NSString *entry = [entries objectAtIndex:i];
        EXPECT_EQ([entry rangeOfString:@"history.plist."].location, (NSUInteger)NSNotFound)
            << [entry UTF8String];
    }
}

TEST_F(HistoryFile, ZeroTurnsSavingOff) {
    KelAppKit_SetSavesHistory(0);
    EXPECT_EQ(KelAppKit_SavesHistory(), -1);
    EXPECT_EQ(ZNOpt_SaveHistory, 0);
    EXPECT_FALSE(KelAppKit_SaveHistory(path, numbered(3)));
    EXPECT_FALSE([[NSFileManager defaultManager] fileExistsAtPath:path]);
    KelAppKit_SetSavesHistory(-5);
    EXPECT_EQ(KelAppKit_SavesHistory(), -1);
}

TEST_F(HistoryFile, FirstUseReadsThePreference) {
    KEL_TEST_OWN_PROCESS();
    [[ZNPreferences sharedPreferences] setObject:@"7" forKey:@"SavesHistory"];
    ZNOpt_SaveHistory = 0;
    EXPECT_EQ(KelAppKit_SavesHistory(), 7);
    EXPECT_EQ(ZNOpt_SaveHistory, 1);
    // Read once: a later change of the store is not seen.
    [[ZNPreferences sharedPreferences] setObject:@"0" forKey:@"SavesHistory"];
    EXPECT_EQ(KelAppKit_SavesHistory(), 7);
}

// A file that cannot be read is ignored; none of them raises or crashes.
TEST_F(HistoryFile, BadFilesAreIgnored) {
    struct {
        const char *name;
        const char *bytes;
    } cases[] = {
        {"not UTF-8", "(\"caf\xe9\", \"\xff\xfe\")"},
        {"not a property list", "puts {\n"},
        {"a dictionary", "{ a = b; }"},
        {"an entry that is no string", "(a, <0102>)"},
        {"empty", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.bytes);
        EXPECT_EQ(KelAppKit_LoadHistory(path), nil);
    }
    [[NSFileManager defaultManager] removeFileAtPath:path handler:nil];
    EXPECT_EQ(KelAppKit_LoadHistory(path), nil); // missing
    EXPECT_EQ(KelAppKit_LoadHistory(nil), nil);

    // A directory where the file should be: not read, not replaced.
    ASSERT_TRUE([[NSFileManager defaultManager] createDirectoryAtPath:path attributes:nil]);
    EXPECT_EQ(KelAppKit_LoadHistory(path), nil);
    KelAppKit_SetSavesHistory(10);
    EXPECT_FALSE(KelAppKit_SaveHistory(path, numbered(3)));
    BOOL directory = NO;
    EXPECT_TRUE([[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&directory]);
    EXPECT_TRUE(directory);
}

TEST_F(HistoryFile, OnlyTheFirstWindowOfALanguageWritesAtQuit) {
    EXPECT_TRUE(KelAppKit_ClaimHistoryAtQuit(@"ClaimTcl"));
    EXPECT_FALSE(KelAppKit_ClaimHistoryAtQuit(@"ClaimTcl"));
    EXPECT_TRUE(KelAppKit_ClaimHistoryAtQuit(@"ClaimPerl"));
    EXPECT_FALSE(KelAppKit_ClaimHistoryAtQuit(nil));
}
} // namespace
