// Resolving C-function entries: symbols, aliases, constants, redefinition,
// and the options and program arguments as C globals.
#import <Foundation/Foundation.h>

#include "CFunTestSupport.h"
#include "LogCapture.h"
#include "OwnProcess.h"

#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

using namespace cfuntest;

namespace {

TEST(CFunSymbols, ModulePrefixPicksTheLoadedObject) {
    loadFixtureObjects();
    ZNDStrHolder err;
    struct Case {
        const char *text;
        int value;
    } cases[] = {
        {"KelCFunFixtureA:ZNCFunFixtureCounter", 7},
        {"KelCFunFixtureB::ZNCFunFixtureCounter", 8},
        {"libKelCFunFixtureB:ZNCFunFixtureCounter", 8},
    };
    for (const Case &c : cases) {
        int *counter = static_cast<int *>(ZNCFun_FindSymbol(c.text, &err));
        ASSERT_NE(counter, nullptr) << c.text << ": " << err.c_str();
        EXPECT_EQ(*counter, c.value) << c.text;
    }
    // Libraries by their short name, and the global scope.
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's strlen stands in front of the C library's own.
    void *libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    void *cStrlen = dlsym(libc, "strlen");
    dlclose(libc);
#else
    void *cStrlen = (void *)&strlen;
#endif
    EXPECT_EQ(ZNCFun_FindSymbol("c:strlen", &err), cStrlen);
    EXPECT_EQ(ZNCFun_FindSymbol("strlen", &err), (void *)&strlen);
    // Loaded privately, a bare symbol is found by walking every object.
    int *any = static_cast<int *>(ZNCFun_FindSymbol("ZNCFunFixtureCounter", &err));
    ASSERT_NE(any, nullptr) << err.c_str();
    EXPECT_TRUE(*any == 7 || *any == 8);
    // A module that is not loaded leaves only the walk.
    EXPECT_EQ(ZNCFun_FindSymbol("NotLoaded:strlen", &err), (void *)&strlen);
    EXPECT_STREQ(err.c_str(), "");
}

TEST(CFunSymbols, MissingSymbolMessage) {
    loadFixtureObjects();
    ZNDStrHolder err;
    EXPECT_EQ(ZNCFun_FindSymbol("KelCFunFixtureA:ZNNoSuchSymbol", &err), nullptr);
    std::string text = err.c_str();
    const std::string head = "cannot find address for \"KelCFunFixtureA::ZNNoSuchSymbol\", error ";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("ZNNoSuchSymbol", head.size()), std::string::npos)
        << text; // the loader's text

    ZNDStrHolder other;
    EXPECT_EQ(ZNCFun_FindSymbol("NotLoaded::ZNNoSuchSymbol", &other), nullptr);
    EXPECT_STREQ(other.c_str(), "cannot find address for \"NotLoaded::ZNNoSuchSymbol\", error 0");
}

TEST(CFunSymbols, EntriesOfTheFileResolveAndCall) {
    loadFixtureObjects();
    ZNDStrHolder err;
    ASSERT_EQ(ZNCFun_LoadFile(fixture("decls.cfun").c_str(), &err), 0) << err.c_str();
    ZNCFunEntry *counter = ZNCFun_LookupGlobal("ZNCFunFixtureCounter", 1, &err);
    ASSERT_NE(counter, nullptr) << err.c_str();
    EXPECT_EQ(*(int *)counter->address, 8);
    EXPECT_STREQ(counter->parsedType, "i");

    ZNCFunEntry *add = ZNCFun_LookupFunction("ZNCFunFixtureAdd", 1, &err);
    ASSERT_NE(add, nullptr) << err.c_str();
    EXPECT_EQ(((int (*)(int, int))add->address)(2, 3), 11);
    EXPECT_EQ(add->parsedType[0], 'i'); // a signature, return type first

    ZNCFunEntry *environment = ZNCFun_LookupGlobal("environ", 1, &err);
    ASSERT_NE(environment, nullptr) << err.c_str();
    EXPECT_EQ(environment->address, (void *)&environ);

    // An alias takes the address of the entry it names.
    ZNCFunEntry *alias = ZNCFun_LookupFunction("myStrlen", 1, &err);
    ASSERT_NE(alias, nullptr) << err.c_str();
    EXPECT_EQ(alias->address, (void *)&strlen);

    EXPECT_EQ(ZNCFun_LookupFunction("environ", 0, &err), nullptr);
    EXPECT_EQ(ZNCFun_LookupGlobal("strlen", 0, &err), nullptr);
    EXPECT_EQ(ZNCFun_LookupGlobal("Sixteen", 0, &err), nullptr);
    EXPECT_EQ(ZNCFun_Lookup("nowhere", 1, &err), nullptr);
    EXPECT_STREQ(err.c_str(), "\"environ\" is a global, not a function"
                              "\"strlen\" is a function, not a global"
                              "\"Sixteen\" is a constant, not a global"
                              "datum \"nowhere\" is not registered");
}

TEST(CFunResolve, CircularAliasAndRefusedEscapeStayDefined) {
    ZNDStrHolder err;
    ASSERT_EQ(ZNCFun_LoadFile(fixture("cycle.cfun").c_str(), &err), 0) << err.c_str();
    EXPECT_EQ(ZNCFun_Lookup("first", 1, &err), nullptr);
    EXPECT_STREQ(err.c_str(), "circular reference");
    ZNDStrHolder again;
    EXPECT_EQ(ZNCFun_Lookup("BadEscape", 1, &again), nullptr);
    EXPECT_STREQ(again.c_str(), "illegal constant value for type \"c\"");
    // Unresolved, not forgotten: a later lookup tries again.
    ZNCFunEntry *entry = ZNCFun_Lookup("first", 0, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->address, nullptr);
}

// Constants are stored at their type's real size; hexadecimal reaches 64 bits.
TEST(CFunResolve, ConstantValues) {
    struct Case {
        const char *type;
        const char *text;
        long long value; // as the type reads it, sign-extended
        long size;
    } cases[] = {
        {"i", "0x10", 16, 4},
        {"c", "'\\n", 10, 1},
        {"c", "'\\t", 9, 1},
        {"C", "'A", 65, 1},
        {"s", "-3", -3, 2},
        {"S", "0xFFFF", 0xFFFF, 2},
        {"l", "-1", -1, 8},
        {"L", "0x100000000", 0x100000000LL, 8},
        {"q", "0x7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFFLL, 8},
        {"Q", "18446744073709551615", -1, 8},
        {"I", "4294967295", 4294967295LL, 4},
    };
    for (const Case &c : cases) {
        ZNDStrHolder err;
        ZNCFunEntry *entry = ZNCFun_Define(ZNCFUN_CONSTANT, "K", c.type, c.text, nullptr, &err);
        ASSERT_NE(entry, nullptr) << err.c_str();
        ASSERT_EQ(ZNCFun_Resolve(entry, &err), 0) << c.type << " " << c.text << ": " << err.c_str();
        long long value = 0;
        switch (c.size) {
        case 1:
            value = c.type[0] == 'c' ? *(signed char *)entry->address
                                     : *(unsigned char *)entry->address;
            break;
        case 2:
            value = c.type[0] == 's' ? *(short *)entry->address : *(unsigned short *)entry->address;
            break;
        case 4:
            value = c.type[0] == 'i' ? *(int *)entry->address : *(unsigned *)entry->address;
            break;
        default: value = *(long long *)entry->address; break;
        }
        EXPECT_EQ(value, c.value) << c.type << " " << c.text;
        EXPECT_EQ(ZNType_Size(entry->parsedType), c.size);
    }
    ZNCFunEntry *half = ZNCFun_Define(ZNCFUN_CONSTANT, "Half", "d", "0.5", nullptr, nullptr);
    ZNCFunEntry *third = ZNCFun_Define(ZNCFUN_CONSTANT, "Third", "f", "0.25", nullptr, nullptr);
    ASSERT_EQ(ZNCFun_Resolve(half, nullptr) + ZNCFun_Resolve(third, nullptr), 0);
    EXPECT_EQ(*(double *)half->address, 0.5);
    EXPECT_EQ(*(float *)third->address, 0.25f);
}

TEST(CFunResolve, RefusedConstants) {
    struct Case {
        const char *type;
        const char *text;
        const char *message;
    } cases[] = {
        {"c", "'\\q", "illegal constant value for type \"c\""},
        {"c", "'ab", "illegal constant value for type \"c\""},
        {"i", "0x", "illegal constant value for type \"i\""},
        {"Q", "0x11112222333344445", "illegal constant value for type \"Q\""}, // 17 digits
        {"i", "12abc", "illegal constant value for type \"i\""},
        {"d", "half", "illegal constant value for type \"d\""},
        {"ri", "x", "illegal constant value for type \"ri\""},
        {"^i", "1", "cannot convert constant value for type \"^i\""},
        {"{P=ii}", "1", "cannot convert constant value for type \"{P=ii}\""},
        {"{Unknown}", "1", "unknown size of type \"{Unknown}\""},
        // A size past what can be allocated is no size at all; a large one
        // is refused before any value buffer is allocated.
        {"[1073741824[1073741824i]]", "1", "unknown size of type \"[1073741824[1073741824i]]\""},
        {"[1073741824[4i]]", "1", "cannot convert constant value for type \"[1073741824[4i]]\""},
    };
    for (const Case &c : cases) {
        ZNDStrHolder err;
        ZNCFunEntry *entry =
            ZNCFun_Define(ZNCFUN_CONSTANT, "Refused", c.type, c.text, nullptr, &err);
        ASSERT_NE(entry, nullptr) << c.type << ": " << err.c_str();
        EXPECT_EQ(ZNCFun_Resolve(entry, &err), 1) << c.type << " " << c.text;
        EXPECT_STREQ(err.c_str(), c.message) << c.type << " " << c.text;
        EXPECT_EQ(entry->address, nullptr);
    }
}

TEST(CFunResolve, LookupSymbolNameRetriesWithTheEntryName) {
    loadFixtureObjects();
    struct Case {
        const char *name;
        const char *symbol;
    } cases[] = {
        {"ZNCFunFixtureAdd",
         "KelCFunFixtureA:wrongName"}, // retried as KelCFunFixtureA::ZNCFunFixtureAdd
        {"strlen", "noSuchStrlen"},    // retried as strlen
    };
    for (const Case &c : cases) {
        ZNOpt_LookupSymbolName = 0;
        ZNCFunEntry *entry =
            ZNCFun_Define(ZNCFUN_FUNCTION, c.name, "<ii>", c.symbol, nullptr, nullptr);
        ZNDStrHolder err;
        EXPECT_EQ(ZNCFun_Resolve(entry, &err), 1) << c.symbol;
        EXPECT_EQ(std::string(err.c_str()).rfind("cannot find address for", 0), 0u) << err.c_str();
        ZNOpt_LookupSymbolName = 1;
        EXPECT_EQ(ZNCFun_Resolve(entry, nullptr), 0) << c.symbol;
        EXPECT_NE(entry->address, nullptr);
    }
    ZNOpt_LookupSymbolName = 0;
    EXPECT_EQ(((int (*)(int, int))ZNCFun_Lookup("ZNCFunFixtureAdd", 0, nullptr)->address)(1, 1), 8);
}

TEST(CFunRegistry, RedefinitionKeepsTheEntryAndBumpsTheGeneration) {
    int first = 1, second = 2;
    int generation = ZNCFun_Generation;
    ZNCFunEntry *entry = ZNCFun_DefineGlobal("Redefined", "i", &first, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ZNCFun_Generation, generation); // a new name
    ASSERT_EQ(ZNCFun_Resolve(entry, nullptr), 0);
    EXPECT_NE(entry->parsedType, nullptr);

    EXPECT_EQ(ZNCFun_DefineGlobal("Redefined", "s", &second, nullptr), entry);
    EXPECT_EQ(ZNCFun_Generation, generation + 1);
    EXPECT_EQ(entry->parsedType, nullptr);
    EXPECT_EQ(entry->address, &second);
    EXPECT_STREQ(entry->typeText, "s");

    // Redefining from the entry's own fields changes nothing (the parsed
    // type stays, the generation too); a refused type leaves it sound.
    ASSERT_EQ(ZNCFun_Resolve(entry, nullptr), 0);
    const void *parsed = entry->parsedType;
    EXPECT_EQ(ZNCFun_Define(entry->kind, entry->name, entry->typeText, entry->symbol,
                            entry->address, nullptr),
              entry);
    EXPECT_STREQ(entry->typeText, "s");
    EXPECT_EQ(entry->parsedType, parsed);
    EXPECT_EQ(ZNCFun_Generation, generation + 1);
    ZNDStrHolder err;
    EXPECT_EQ(ZNCFun_DefineGlobal("Redefined", "v", nullptr, &err), nullptr);
    EXPECT_STREQ(err.c_str(), "illegal type encoding \"v\"");
    EXPECT_EQ(ZNCFun_Generation, generation + 1);

    ZNCFunEntry *function = ZNCFun_DefineFunction("wrapped", "i*", nullptr);
    ASSERT_NE(function, nullptr);
    EXPECT_STREQ(function->typeText, "<i*>");
    EXPECT_STREQ(function->symbol, "wrapped");
}

// Every interpreter's start enters the options again, from any thread: the
// same definitions entered at once, with look-ups of new names between them.
TEST(CFunRegistry, ThreadsEnterTheSameDefinitionsAtOnce) {
    static int value = 7;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 400; i++) {
                ZNCFunEntry *entry = ZNCFun_DefineGlobal("RacedOption", "i", &value, nullptr);
                ASSERT_NE(entry, nullptr);
                EXPECT_STREQ(entry->typeText, "i");
                std::string own = "RacedName" + std::to_string(t) + "_" + std::to_string(i % 50);
                ZNCFun_DefineGlobal(own.c_str(), "i", &value, nullptr);
                EXPECT_NE(ZNCFun_Lookup(own.c_str(), 0, nullptr), nullptr);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(ZNCFun_Lookup("RacedOption", 0, nullptr)->address, &value);
}

TEST(CFunRegistry, ConstantBuffersAreOwnedByTheirEntry) {
    int value = 5;
    ZNCFunEntry *entry = ZNCFun_Define(ZNCFUN_CONSTANT, "Owned", "i", nullptr, &value, nullptr);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->address, (void *)&value);
    EXPECT_EQ(*(int *)entry->address, 5);
    // Copying one constant's entry into another name copies the value too.
    ZNCFunEntry *copy = ZNCFun_Define(entry->kind, "Copied", entry->typeText, entry->symbol,
                                      entry->address, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->address, entry->address);
    ZNCFun_Define(ZNCFUN_CONSTANT, "Owned", "i", "6", nullptr, nullptr); // frees the old buffer
    EXPECT_EQ(*(int *)copy->address, 5);

    ZNCFunEntry *own = ZNCFun_NewEntry(ZNCFUN_CONSTANT, nullptr, "q", "0x1F", nullptr);
    ASSERT_EQ(ZNCFun_Resolve(own, nullptr), 0);
    EXPECT_EQ(*(long long *)own->address, 31);
    EXPECT_EQ(own->name, nullptr);
    ZNCFun_FreeEntry(own);
    ZNCFun_FreeEntry(nullptr);
}

TEST(CFunGlobals, OptionsAndArgumentsAfterStartUp) {
    KelCore_Init();
    ZNDStrHolder err;
    ZNCFunEntry *history = ZNCFun_LookupGlobal("_cf_MaxHistory", 1, &err);
    ASSERT_NE(history, nullptr) << err.c_str();
    EXPECT_EQ(history->address, (void *)&ZNOpt_MaxHistory);
    EXPECT_STREQ(history->parsedType, "i");
    *(int *)history->address = 42; // the variable itself
    EXPECT_EQ(ZNOpt_MaxHistory, 42);

    ZNCFunEntry *expert = ZNCFun_LookupGlobal("_cf_Expert", 1, &err);
    ASSERT_NE(expert, nullptr) << err.c_str();
    EXPECT_EQ(expert->address, (void *)&ZNOpt_Expert);
    EXPECT_STREQ(expert->typeText, "C");

    ZNCFunEntry *argc = ZNCFun_LookupGlobal("NSArgc", 1, &err);
    ZNCFunEntry *argv = ZNCFun_LookupGlobal("NSArgv", 1, &err);
    ASSERT_TRUE(argc && argv) << err.c_str();
    int count = *(int *)argc->address;
    EXPECT_GE(count, 1);
    EXPECT_EQ(std::string(argv->typeText), "^[" + std::to_string(count) + "*]");
    char **arguments = *(char ***)argv->address;
    EXPECT_NE(strstr(arguments[0], "CoreCFunTests"), nullptr) << arguments[0];
}

TEST(CommandLine, OptionIsTheValueOfItsGlobal) {
    KEL_TEST_OWN_PROCESS("-ZNMaxHistory", "250");
    KelCore_Init();
    ZNDStrHolder err;
    ZNCFunEntry *history = ZNCFun_LookupGlobal("_cf_MaxHistory", 1, &err);
    ASSERT_NE(history, nullptr) << err.c_str();
    EXPECT_EQ(*(int *)history->address, 250);
}

TEST(CFunSymbols, AllLoadedObjects) {
    loadFixtureObjects();
    NSDictionary *objects = ZNCFun_AllDlls();
    NSNumber *fixtureBase = nil;
    bool sawLibc = false;
    NSArray *keys = [objects allKeys];
    for (NSUInteger i = 0; i < [keys count]; i++) {
        NSNumber *key = [keys objectAtIndex:i];
        NSString *path = [objects objectForKey:key];
        if ([path hasSuffix:@"/libKelCFunFixtureA.so"])
            fixtureBase = key;
        if ([[path lastPathComponent] hasPrefix:@"libc.so"])
            sawLibc = true;
    }
    EXPECT_TRUE(sawLibc);
    ASSERT_NE(fixtureBase, nil);
    uintptr_t symbol =
        (uintptr_t)ZNCFun_FindSymbol("KelCFunFixtureA:ZNCFunFixtureCounter", nullptr);
    EXPECT_LT((uintptr_t)[fixtureBase longValue], symbol);
}

} // namespace
