// .cfun files, the search list and the dump.
#import <Foundation/Foundation.h>

#include "CFunTestSupport.h"
#include "LogCapture.h"
#include "OwnProcess.h"

#include <string.h>

#include <map>
#include <tuple>
#include <vector>

using namespace cfuntest;

namespace {

TEST(CFunFile, ReadsEveryLineKind) {
    ZNDStrHolder err;
    ASSERT_EQ(ZNCFun_LoadFile(fixture("decls.cfun").c_str(), &err), 0) << err.c_str();

    struct Row {
        const char *name;
        int kind;
        const char *type;
        const char *symbol;
    } rows[] = {
        // The module stays in the symbol; the entry is named after the last ':'.
        {"ZNCFunFixtureCounter", ZNCFUN_GLOBAL, "i", "KelCFunFixtureB:ZNCFunFixtureCounter"},
        {"environ", ZNCFUN_GLOBAL, "^*", "c::environ"},
        // Without '&' and '<>' a line still declares a function.
        {"ZNCFunFixtureAdd", ZNCFUN_FUNCTION, "<iii>", "KelCFunFixtureA::ZNCFunFixtureAdd"},
        {"myStrlen", ZNCFUN_FUNCTION, "<Q*>", "strlen"},
        {"strlen", ZNCFUN_FUNCTION, "<Q*>", "strlen"}, // from the included file
        {"Sixteen", ZNCFUN_CONSTANT, "i", "0x10"},
    };
    for (const Row &row : rows) {
        ZNCFunEntry *entry = ZNCFun_Lookup(row.name, 0, &err);
        ASSERT_NE(entry, nullptr) << row.name << ": " << err.c_str();
        EXPECT_STREQ(entry->name, row.name);
        EXPECT_EQ(entry->kind, row.kind) << row.name;
        EXPECT_STREQ(entry->typeText, row.type) << row.name;
        EXPECT_STREQ(entry->symbol, row.symbol) << row.name;
        EXPECT_EQ(entry->address, nullptr) << row.name; // resolved only when asked
    }
    EXPECT_STREQ(ZNTypedef_Lookup("fixture count"), "i");
    EXPECT_EQ(ZNCFun_Lookup("this", 0, nullptr), nullptr); // after __END__
}

TEST(CFunFile, LineErrorsCarryFileAndLine) {
    struct Case {
        const char *line;
        const char *message;
    } cases[] = {
        {"%name i extra", "typedef can have only one value"},
        {"=Missing i", "value must be specified"},
        {"$Void v", "illegal type encoding \"v\""},
        {"&broken <i{>", "illegal type encoding \"<i{>\""},
        {"$Odd [3", "illegal type encoding \"[3\""},
    };
    for (const Case &c : cases) {
        std::string path = writeFile("line.cfun", std::string("# first\n") + c.line + "\n");
        ZNDStrHolder err;
        EXPECT_EQ(ZNCFun_LoadFile(path.c_str(), &err), 1) << c.line;
        EXPECT_EQ(std::string(err.c_str()), path + ":2: " + c.message) << c.line;
    }
    EXPECT_EQ(ZNCFun_Lookup("Void", 0, nullptr), nullptr);
}

// Loading nameless nodes one by one: the first failure stops the walk, and
// the nodes after it wait for the next addition.
TEST(CFunPath, WalkStopsAtTheFirstFailureAndResumes) {
    std::string first = writeFile("first.cfun", "=First i 1\n");
    std::string second = writeFile("second.cfun", "=Second i 2\n");
    std::string third = writeFile("third.cfun", "=Third i 3\n");
    std::string missing = scratch() + "/missing.cfun";

    EXPECT_EQ(ZNCFun_Loaded, 1);
    ZNCFun_AddPath("absent", scratch().c_str()); // a named node without file: skipped
    ZNCFun_AddPath(nullptr, first.c_str());
    ZNCFun_AddPath(nullptr, missing.c_str());
    ZNCFun_AddPath(nullptr, second.c_str());
    EXPECT_EQ(ZNCFun_Loaded, 0);

    ZNDStrHolder err;
    EXPECT_EQ(ZNCFun_LoadFiles(&err), 1);
    EXPECT_EQ(std::string(err.c_str()), "No file " + missing);
    EXPECT_NE(found("First"), nullptr);
    EXPECT_EQ(found("Second"), nullptr);

    EXPECT_EQ(ZNCFun_LoadFiles(nullptr), 0); // nothing added meanwhile
    EXPECT_EQ(found("Second"), nullptr);

    ZNCFun_AddPath(nullptr, third.c_str());
    EXPECT_NE(ZNCFun_Lookup("Second", 0, nullptr), nullptr); // a lookup loads what is pending
    EXPECT_NE(found("Third"), nullptr);
    EXPECT_EQ(ZNCFun_Loaded, 1);

    // The failed node is not tried again.
    testing::internal::CaptureStdout();
    ZNCFun_Print();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("(null): " + missing + ": INITED\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("(null): " + third + ": LOADED\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("absent: " + scratch() + ": INITED\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nFirst: const i --> 1(0x0)\n"), std::string::npos) << printed;
}

TEST(CFunPath, AFileThatFailsStopsTheWalkWithTheReadersText) {
    std::string broken = fixture("broken.cfun");
    ZNCFun_AddPath(nullptr, broken.c_str());
    ZNDStrHolder err;
    EXPECT_EQ(ZNCFun_LoadFiles(&err), 1);
    EXPECT_EQ(std::string(err.c_str()), broken + ":2: illegal type encoding \"v\"");
    EXPECT_NE(found("Good"), nullptr);
    EXPECT_EQ(found("AfterTheError"), nullptr);

    // Without an error string the reader warns and goes on; a definition
    // that finds a file pending loads it first.
    ZNCFun_AddPath(nullptr, broken.c_str());
    LogCapture log;
    EXPECT_NE(ZNCFun_DefineGlobal("late", "i", nullptr, nullptr), nullptr);
    EXPECT_TRUE(
        log.contains("Error initializing CFuns: " + broken + ":2: illegal type encoding \"v\""))
        << log.text();
}

TEST(CFunPath, SameNodeIsAddedOnce) {
    std::string dir = scratch();
    std::string other = "/elsewhere/" + std::string(ZNPath_BaseName(dir.c_str()));
    ZNCFun_AddPath("lib", dir.c_str());
    ZNCFun_AddPath("lib", dir.c_str());
    ZNCFun_AddPath("lib", other.c_str()); // same last path component
    ZNCFun_AddPath("other", dir.c_str());
    ZNCFun_AddPath("lib", nullptr);

    testing::internal::CaptureStdout();
    ZNCFun_Print();
    std::string printed = testing::internal::GetCapturedStdout();
    std::vector<std::string> nodes;
    size_t start = printed.find('\n') + 1;
    size_t end = printed.find(std::string(58, '-'), start);
    for (size_t at = start; at < end;) {
        size_t eol = printed.find('\n', at);
        nodes.push_back(printed.substr(at, eol - at));
        at = eol + 1;
    }
    // The first addition builds the default list: the user's folder first.
    std::string user =
        std::string([NSHomeDirectory() fileSystemRepresentation]) + "/.AppInfo/Vantor";
    ASSERT_GE(nodes.size(), 3u) << printed;
    EXPECT_EQ(nodes.front(), "User: " + user + ": INITED");
    EXPECT_EQ(nodes[nodes.size() - 2], "lib: " + dir + ": INITED");
    EXPECT_EQ(nodes.back(), "other: " + dir + ": INITED");
}

// With no path added no file is read at all; adding the first path puts
// the default list (the user's folder first) ahead of it: once per process.
TEST(CFunPath, NoFileIsReadUntilAPathIsAdded) {
    KEL_TEST_OWN_PROCESS();
    ZNOpt_Expert = 6;
    ZNOpt_Verbose = 1;
    LogCapture log;
    EXPECT_EQ(ZNCFun_Lookup("FromUser", 0, nullptr), nullptr);
    EXPECT_EQ(ZNCFun_LoadFiles(nullptr), 0);
    ZNCFun_Dump(nullptr, 0);
    EXPECT_EQ(log.text().find("CFun load"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("loading table"), std::string::npos) << log.text();

    std::string user =
        std::string([NSHomeDirectory() fileSystemRepresentation]) + "/.AppInfo/Vantor";
    std::string mine = writeFile("mine.cfun", "=Mine i 5\n");
    ZNCFun_AddPath(nullptr, mine.c_str());
    EXPECT_TRUE(log.contains("CFun path: " + user + " --> User")) << log.text();
    EXPECT_NE(ZNCFun_Lookup("Mine", 0, nullptr), nullptr);
    EXPECT_TRUE(log.contains("CFun load: trying " + user + "/User.cfun")) << log.text();
    EXPECT_TRUE(log.contains("loading table " + mine)) << log.text();
    ZNOpt_Expert = 0;
}

typedef std::map<std::string, std::tuple<int, std::string, std::string>> Snapshot;

int record(void *, ZNCFunEntry *entry, void *data) {
    std::string value;
    if (entry->kind == ZNCFUN_CONSTANT) {
        EXPECT_EQ(ZNCFun_Resolve(entry, nullptr), 0) << entry->name;
        long long number = 0;
        memcpy(&number, entry->address, (size_t)ZNType_Size(entry->typeText));
        value = std::to_string(number);
    } else {
        value = entry->symbol ? entry->symbol : "";
    }
    (*static_cast<Snapshot *>(data))[entry->name] =
        std::make_tuple(entry->kind, std::string(entry->typeText), value);
    return 0;
}

// Spoils every entry of the registry, which only a new process undoes.
TEST(CFunDump, ReadsBackAsTheSameEntries) {
    KEL_TEST_OWN_PROCESS();
    ASSERT_EQ(ZNCFun_LoadFile(fixture("decls.cfun").c_str(), nullptr), 0);
    long long given = 41;
    ZNCFun_Define(ZNCFUN_CONSTANT, "Buffered", "q", nullptr, &given, nullptr);
    given = 0; // the entry holds its own copy
    ZNCFun_DefineGlobal("_cf_Hidden", "C", &given, nullptr);
    // An address given by the definition, which no symbol leads back to.
    static int unnamed = 0;
    ZNCFun_DefineGlobal("GivenHere", "i", &unnamed, nullptr);
    // The core's own globals resolve by their symbols.
    ZNCFun_Init();
    ZNCFunEntry *argc = ZNCFun_LookupGlobal("NSArgc", 1, nullptr);
    ZNCFunEntry *argv = ZNCFun_LookupGlobal("NSArgv", 1, nullptr);
    ASSERT_TRUE(argc && argv);
    void *argcAddress = argc->address;
    void *argvAddress = argv->address;

    std::string path = scratch() + "/dump.cfun";
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    ZNCFun_Dump(file, 0);
    fclose(file);

    Snapshot before;
    ZNCFun_Enumerate(nullptr, record, &before);
    // The option globals are left out of the dump: they stay as they are.
    for (auto row = before.begin(); row != before.end();)
        row = row->first.rfind("_cf_", 0) == 0 ? before.erase(row) : std::next(row);
    before.erase("GivenHere"); // a comment in the dump
    EXPECT_EQ(std::get<2>(before["Buffered"]), "41");

    // Spoil every entry, then read the dump back.
    for (const auto &row : before)
        ZNCFun_Enter(ZNCFUN_GLOBAL, row.first.c_str(), "c", "spoiled", nullptr);
    ZNDStrHolder err;
    ASSERT_EQ(ZNCFun_LoadFile(path.c_str(), &err), 0) << err.c_str();
    Snapshot after;
    ZNCFun_Enumerate(nullptr, record, &after);
    for (auto row = after.begin(); row != after.end();)
        row = row->first.rfind("_cf_", 0) == 0 ? after.erase(row) : std::next(row);
    after.erase("GivenHere");
    EXPECT_EQ(after, before);
    argc = ZNCFun_LookupGlobal("NSArgc", 1, &err);
    ASSERT_TRUE(argc) << err.c_str();
    EXPECT_EQ(argc->address, argcAddress);
    argv = ZNCFun_LookupGlobal("NSArgv", 1, &err);
    ASSERT_TRUE(argv) << err.c_str();
    EXPECT_EQ(argv->address, argvAddress);

    FILE *in = fopen(path.c_str(), "r");
    char text[4096] = {0};
    fread(text, 1, sizeof text - 1, in);
    fclose(in);
    std::string dumped = text;
    EXPECT_EQ(dumped.rfind("# CFun dump\n", 0), 0u);
    EXPECT_NE(dumped.find("\n$ZNCFunFixtureCounter i KelCFunFixtureB:ZNCFunFixtureCounter\n"),
              std::string::npos);
    EXPECT_NE(dumped.find("\n&strlen <Q*>\n"), std::string::npos) << dumped;
    EXPECT_EQ(dumped.find("_cf_"), std::string::npos);
    EXPECT_NE(dumped.find("\n# $GivenHere i\n"), std::string::npos) << dumped;
    EXPECT_EQ(dumped.substr(dumped.size() - 19), "# End of CFun dump\n");

    // One kind only.
    FILE *constants = tmpfile();
    ZNCFun_Dump(constants, ZNCFUN_CONSTANT);
    rewind(constants);
    char line[256];
    while (fgets(line, sizeof line, constants))
        EXPECT_TRUE(line[0] == '#' || line[0] == '=') << line;
    fclose(constants);
}

} // namespace
