// Language tables, their C types and class maps, and the converter slots.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LangFixtures.h"
#include "LogCapture.h"

#include <objc/runtime.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

class Lang : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

// Redirects standard output into a file while alive.
class StdoutCapture {
  public:
    StdoutCapture() {
        const char *home = getenv("KEL_TEST_HOME");
        path_ = std::string(home ? home : "/tmp") + "/stdout-" + std::to_string(getpid());
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~StdoutCapture() {
        restore();
        unlink(path_.c_str());
    }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    std::string text() {
        restore();
        std::ifstream in(path_);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }

  private:
    void restore() {
        if (saved_ < 0)
            return;
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// Converters that only say who was called.
int fetchA(ZNDStr *, void *, void *, const char *, unsigned long) { return 10; }
int fetchB(ZNDStr *, void *, void *, const char *, unsigned long) { return 11; }
int storeA(ZNDStr *, void *, void *, const char *, unsigned long) { return 20; }
int storeB(ZNDStr *, void *, void *, const char *, unsigned long) { return 21; }

ZNConverterTable emptyConverters;

ZNLang *newLang(const char *name = "KelTest") { return ZNLang_New(name, &emptyConverters); }

void hookA(void) {}
void hookB(void) {}

} // namespace

// --- Tables -----------------------------------------------------------------

TEST_F(Lang, TablesListNewestFirstWithSerialNumbers) {
    char name[] = "KelTcl";
    ZNLang *tcl = ZNLang_New(name, &emptyConverters);
    name[0] = 'X';
    ZNLang *py = ZNLang_New("KelPy", &emptyConverters);

    EXPECT_EQ(tcl->magic, 50001u);
    EXPECT_STREQ(tcl->name, "KelTcl"); // a copy
    EXPECT_EQ(ZNLang_First(), py);
    EXPECT_EQ(ZNLang_Next(py), tcl);
    EXPECT_EQ(py->serial, tcl->serial + 1);
    EXPECT_EQ(ZNLang_Converters(py), &emptyConverters);

    EXPECT_EQ(ZNLang_Find("KelTcl"), tcl);
    EXPECT_EQ(ZNLang_Find("KelPy"), py);
    EXPECT_EQ(ZNLang_Find("KelPerl"), nullptr);
    EXPECT_EQ(ZNLang_Find(nullptr), nullptr);
    EXPECT_EQ(ZNLang_Next(nullptr), nullptr);
    EXPECT_EQ(ZNLang_Converters(nullptr), nullptr);

    // Same name again: the newest one is found first.
    ZNLang *tcl2 = ZNLang_New("KelTcl", &emptyConverters);
    EXPECT_EQ(ZNLang_Find("KelTcl"), tcl2);
}

TEST_F(Lang, OldestTableOfProcessHasSerialZero) {
    newLang();
    ZNLang *oldest = ZNLang_First();
    while (ZNLang_Next(oldest))
        oldest = ZNLang_Next(oldest);
    EXPECT_EQ(oldest->serial, 0);
}

TEST_F(Lang, ContextWords) {
    ZNLang *lang = newLang();
    int current, other, fallback;

    EXPECT_EQ(ZNLang_Current(lang), nullptr);
    EXPECT_EQ(ZNLang_SetDefault(lang, &fallback), nullptr);
    EXPECT_EQ(ZNLang_Current(lang), &fallback); // null current: the default
    EXPECT_EQ(ZNLang_SetCurrent(lang, &current), nullptr);
    EXPECT_EQ(ZNLang_Current(lang), &current);
    EXPECT_EQ(ZNLang_SetCurrent(lang, &other), &current);
    EXPECT_EQ(ZNLang_SetCurrent(lang, nullptr), &other);
    EXPECT_EQ(ZNLang_Current(lang), &fallback);
    EXPECT_EQ(ZNLang_SetDefault(lang, nullptr), &fallback);
    EXPECT_EQ(ZNLang_Default(lang), nullptr);

    EXPECT_EQ(ZNLang_SetCurrent(nullptr, &current), nullptr);
    EXPECT_EQ(ZNLang_Current(nullptr), nullptr);
    EXPECT_EQ(ZNLang_SetDefault(nullptr, &current), nullptr);
    EXPECT_EQ(ZNLang_Default(nullptr), nullptr);
}

TEST_F(Lang, CurrentWordIsEachThreadsOwn) {
    newLang();
    ZNLang *lang = ZNLang_First(); // the oldest: its serial has a slot of the thread record
    while (ZNLang_Next(lang))
        lang = ZNLang_Next(lang);
    ASSERT_LT(lang->serial, ZNTHREAD_LANG_SLOTS);
    int mine, theirs, fallback;
    void *savedDefault = ZNLang_SetDefault(lang, &fallback);
    void *saved = ZNLang_SetCurrent(lang, &mine);
    void *seen = nullptr, *seenOnly = &theirs, *seenAfter = nullptr;
    std::thread([&] {
        seen = ZNLang_Current(lang); // none of its own: the shared default
        seenOnly = ZNLang_CurrentOnly(lang);
        ZNLang_SetCurrent(lang, &theirs);
        seenAfter = ZNLang_Current(lang);
    }).join();
    EXPECT_EQ(seen, &fallback);
    EXPECT_EQ(seenOnly, nullptr);
    EXPECT_EQ(seenAfter, &theirs);
    EXPECT_EQ(ZNLang_Current(lang), &mine);
    EXPECT_EQ(ZNLang_CurrentOnly(lang), &mine);
    ZNLang_SetCurrent(lang, saved);
    ZNLang_SetDefault(lang, savedDefault);
}

TEST_F(Lang, HookWords) {
    struct Accessors {
        ZNLangHook (*set)(ZNLang *, ZNLangHook);
        ZNLangHook (*get)(ZNLang *);
        ZNLangHookPair ZNLang::*pair;
    };
    const Accessors accessors[] = {
        {ZNLang_SetSendHook, ZNLang_SendHook, &ZNLang::sendHooks},
        {ZNLang_SetHook2, ZNLang_Hook2, &ZNLang::classHooks},
        {ZNLang_SetHook3, ZNLang_Hook3, &ZNLang::categoryHooks},
        {ZNLang_SetHook4, ZNLang_Hook4, &ZNLang::protocolHooks},
    };
    ZNLang *lang = newLang();
    for (const Accessors &a : accessors) {
        SCOPED_TRACE(&a - accessors);
        EXPECT_EQ(a.get(lang), nullptr);
        EXPECT_EQ(a.set(lang, hookA), nullptr);
        EXPECT_EQ(a.set(lang, hookB), hookA);
        EXPECT_EQ(a.get(lang), hookB);
        EXPECT_EQ((lang->*a.pair).first, hookB);
        EXPECT_EQ((lang->*a.pair).second, nullptr);
        // The pairs after it are untouched.
        for (const Accessors *later = &a + 1; later < std::end(accessors); later++)
            EXPECT_EQ(later->get(lang), nullptr);
        EXPECT_EQ(a.set(nullptr, hookA), nullptr);
        EXPECT_EQ(a.get(nullptr), nullptr);
    }
}

// A bridge built against another version of the table, or a larger one, is
// refused, never half-registered; an older bridge's shorter table is taken.
TEST_F(Lang, TableOfAnotherVersionOrALargerSizeIsRefused) {
    struct Case {
        uint32_t version, size;
    };
    const Case cases[] = {
        {ZNLANG_VERSION + 1, (uint32_t)sizeof(ZNLang)},
        {ZNLANG_VERSION - 1, (uint32_t)sizeof(ZNLang) - 8},
        {ZNLANG_VERSION, (uint32_t)sizeof(ZNLang) + 8},
        {ZNLANG_VERSION, 4},
        {0, 0},
    };
    ZNLang *newest = ZNLang_First();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.size);
        ZNDStrHolder err;
        EXPECT_EQ(ZNLang_Register(c.version, c.size, "KelOther", &emptyConverters, err.get()),
                  nullptr);
        char expected[160];
        snprintf(expected, sizeof expected,
                 "language table \"KelOther\" refused: the bridge's is version %u of %u bytes, "
                 "the core's version %u of %u bytes",
                 c.version, c.size, ZNLANG_VERSION, (unsigned)sizeof(ZNLang));
        EXPECT_STREQ(err.c_str(), expected);
        EXPECT_EQ(ZNLang_First(), newest);
        EXPECT_EQ(ZNLang_Find("KelOther"), nullptr);
    }
    // Without an error string the refusal is a warning.
    LogCapture log;
    EXPECT_EQ(
        ZNLang_Register(ZNLANG_VERSION + 1, sizeof(ZNLang), "KelOther", &emptyConverters, nullptr),
        nullptr);
    EXPECT_TRUE(log.contains("WARNING: language table \"KelOther\" refused")) << log.text();

    ZNLang *lang = newLang("KelCurrent");
    ASSERT_NE(lang, nullptr);
    EXPECT_EQ(lang->magic, ZNLANG_MAGIC);
    EXPECT_EQ(lang->version, ZNLANG_VERSION);
    EXPECT_EQ(lang->size, sizeof(ZNLang));

    // The fields an older bridge did not know are the core's defaults.
    ZNDStrHolder err;
    ZNLang *older = ZNLang_Register(ZNLANG_VERSION, (uint32_t)offsetof(ZNLang, hasObjectValue),
                                    "KelOlder", &emptyConverters, err.get());
    ASSERT_NE(older, nullptr) << err.c_str();
    EXPECT_EQ(older->size, sizeof(ZNLang));
    EXPECT_EQ(older->hasObjectValue, nullptr);
    EXPECT_EQ(ZNLang_Find("KelOlder"), older);
    // A table of the size before the send steps has none.
    ZNLang *noSteps = ZNLang_Register(ZNLANG_VERSION, (uint32_t)offsetof(ZNLang, sendSteps),
                                      "KelNoSteps", &emptyConverters, err.get());
    ASSERT_NE(noSteps, nullptr) << err.c_str();
    EXPECT_EQ(noSteps->sendSteps.direct, nullptr);
    EXPECT_EQ(noSteps->sendSteps.before, nullptr);
    EXPECT_EQ(noSteps->sendSteps.after, nullptr);
}

TEST_F(Lang, NullConverterTableWarnsAndFailsEveryConversion) {
    LogCapture log;
    ZNLang *lang = ZNLang_New("KelNone", nullptr);
    EXPECT_TRUE(log.contains("Assertion failed")) << log.text();

    ZNConverterTable *converters = ZNLang_Converters(lang);
    ASSERT_NE(converters, nullptr);
    ZNConverterSlot *slot = ZNLang_SlotForType(converters, "i", 0);
    ASSERT_NE(slot, nullptr);
    int value = 0;
    void *scriptValue = nullptr;
    ZNDStrHolder err;
    EXPECT_EQ(slot->fetch(&err, &scriptValue, &value, "ii", 0), 1);
    EXPECT_STREQ(err.c_str(), "cannot convert from type \"i\"");
    ZNDStr_SetLength(&err, 0);
    EXPECT_EQ(slot->store(&err, scriptValue, &value, "i", 0), 1);
    EXPECT_STREQ(err.c_str(), "cannot convert to type \"i\"");
    ZNDStr_SetLength(&err, 0);
    EXPECT_EQ(slot->fetch(&err, &scriptValue, &value, "i", 0x800), 0);
    EXPECT_STREQ(err.c_str(), "");
    EXPECT_EQ(converters->seqLength(&value), -1);
    EXPECT_EQ(converters->seqNew(3), nullptr);
}

// --- Warnings ---------------------------------------------------------------

namespace {
std::string handled;
void recordWarning(const char *format, va_list args) {
    char buffer[200];
    vsnprintf(buffer, sizeof buffer, format, args);
    handled = std::string(format) + "|" + buffer;
}
} // namespace

TEST_F(Lang, WarningsGoToTheHandlerOrTheLogUnderTheTableName) {
    ZNLang *lang = ZNLang_New("KelTcl", &emptyConverters);
    {
        LogCapture log;
        ZNLang_Warning(lang, "bad %s %d", "value", 7);
        EXPECT_TRUE(log.contains("KelTcl WARNING: bad value 7")) << log.text();
    }
    lang->warningHandler = recordWarning;
    {
        LogCapture log;
        ZNLang_Warning(lang, "bad %s %d", "value", 7);
        EXPECT_EQ(handled, "bad %s %d|bad value 7");
        EXPECT_FALSE(log.contains("WARNING")) << log.text();
    }
    {
        LogCapture log;
        ZNLang_Warning(nullptr, "lost");
        EXPECT_TRUE(log.contains("!!! WARNING: lost")) << log.text();
    }
}

namespace {
void raisingWarning(const char *, va_list) {
    [NSException raise:@"PrinterGone" format:@"the printer went away"];
}
} // namespace

TEST_F(Lang, AWarningHandlerThatRaisesLeavesTheWarningInTheLog) {
    ZNLang *lang = ZNLang_New("KelTcl", &emptyConverters);
    lang->warningHandler = raisingWarning;
    LogCapture log;
    id raised = ZNGuard([&] { ZNLang_Warning(lang, "bad %s %d", "value", 7); });
    EXPECT_EQ(raised, nil);
    EXPECT_TRUE(log.contains("KelTcl WARNING: bad value 7")) << log.text();
    EXPECT_TRUE(log.contains("PrinterGone: the printer went away")) << log.text();
}

// --- C types ----------------------------------------------------------------

TEST_F(Lang, RegisteredTypeIsFoundByEncodingAndName) {
    ZNLang *lang = newLang();
    ZNLang_RegisterType(lang, "^{Tcl_Obj=}", "TclObjPtr", storeA, fetchA);

    ZNCTypeRecord *record = ZNLang_FindCType(lang, "^{Tcl_Obj=}");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->encoding, "^{Tcl_Obj=}");
    EXPECT_STREQ(record->name, "TclObjPtr");
    EXPECT_EQ(record->store, storeA);
    EXPECT_EQ(record->fetch, fetchA);
    EXPECT_EQ(ZNLang_FindCTypeByName(lang, "TclObjPtr"), record);
    EXPECT_STREQ(ZNLang_CTypeEncoding(lang, "TclObjPtr"), "^{Tcl_Obj=}");
    EXPECT_STREQ(ZNLang_CTypeName(lang, "^{Tcl_Obj=}"), "TclObjPtr");

    // The first type of a list, after its element name and qualifiers.
    EXPECT_EQ(ZNLang_FindCType(lang, "^{Tcl_Obj=}i@"), record);
    EXPECT_EQ(ZNLang_FindCType(lang, "\"obj\"r^{Tcl_Obj=}"), record);
    EXPECT_STREQ(ZNLang_CTypeName(lang, "^{Tcl_Obj=}16@24"), "TclObjPtr");

    EXPECT_EQ(ZNLang_FindCType(lang, "^{Tcl_Interp=}"), nullptr);
    EXPECT_EQ(ZNLang_FindCType(lang, "i^{Tcl_Obj=}"), nullptr);
    EXPECT_EQ(ZNLang_FindCType(lang, ""), nullptr);
    EXPECT_EQ(ZNLang_FindCType(lang, nullptr), nullptr);
    EXPECT_EQ(ZNLang_FindCTypeByName(lang, "TclInterp"), nullptr);
    EXPECT_EQ(ZNLang_CTypeEncoding(lang, "TclInterp"), nullptr);
    EXPECT_EQ(ZNLang_CTypeName(lang, "^{Tcl_Interp=}"), nullptr);
    EXPECT_EQ(ZNLang_FindCType(nullptr, "^{Tcl_Obj=}"), nullptr);
    EXPECT_EQ(ZNLang_FindCTypeByName(nullptr, "TclObjPtr"), nullptr);
}

TEST_F(Lang, CTypeNameAppliesTheAlias) {
    ZNLang *lang = newLang();
    LogCapture log; // "@" is no compound: an assertion warning
    ZNLang_RegisterType(lang, "@", "object", nullptr, nullptr);
    EXPECT_STREQ(ZNLang_CTypeName(lang, "^{objc_object}"), "object");
    EXPECT_EQ(ZNLang_FindCType(lang, "^{objc_object}"), nullptr);
}

TEST_F(Lang, RegisteringAgainKeepsOneEntryPerKey) {
    ZNLang *lang = newLang();
    ZNLang_RegisterType(lang, "^{A=}", "APtr", storeA, fetchA);
    ZNCTypeRecord *first = ZNLang_FindCType(lang, "^{A=}");

    // The same pair again: both entries exist, nothing changes.
    ZNLang_RegisterType(lang, "^{A=}", "APtr", storeB, fetchB);
    EXPECT_EQ(ZNHash_Count(&lang->typesByEncoding), 1u);
    EXPECT_EQ(ZNHash_Count(&lang->typesByName), 1u);
    EXPECT_EQ(ZNLang_FindCType(lang, "^{A=}"), first);
    EXPECT_EQ(first->fetch, fetchA);

    // The same encoding under a second name: the encoding moves to the newer record.
    ZNLang_RegisterType(lang, "^{A=}", "AHandle", storeB, fetchB);
    EXPECT_EQ(ZNHash_Count(&lang->typesByEncoding), 1u);
    EXPECT_EQ(ZNHash_Count(&lang->typesByName), 2u);
    ZNCTypeRecord *newer = ZNLang_FindCType(lang, "^{A=}");
    EXPECT_NE(newer, first);
    EXPECT_STREQ(newer->name, "AHandle");
    EXPECT_EQ(newer->fetch, fetchB);
    EXPECT_EQ(ZNLang_FindCTypeByName(lang, "AHandle"), newer);
    EXPECT_EQ(ZNLang_FindCTypeByName(lang, "APtr"), first);

    // A known name with a new encoding: the name moves.
    ZNLang_RegisterType(lang, "^{B=}", "APtr", storeA, fetchB);
    EXPECT_EQ(ZNHash_Count(&lang->typesByEncoding), 2u);
    EXPECT_EQ(ZNHash_Count(&lang->typesByName), 2u);
    EXPECT_STREQ(ZNLang_CTypeEncoding(lang, "APtr"), "^{B=}");
    EXPECT_STREQ(ZNLang_CTypeName(lang, "^{A=}"), "AHandle");
}

// The lookup answers for the text at the address now, also when the same
// address held another type a moment ago, and for the table asked.
TEST_F(Lang, CTypeLookupFollowsTheTextAtOneAddress) {
    ZNLang *lang = newLang();
    ZNLang *other = newLang();
    ZNLang_RegisterType(lang, "{A=i}", "A", storeA, fetchA);
    ZNLang_RegisterType(lang, "{B=i}", "B", storeB, fetchB);
    auto nameAt = [](ZNLang *in, const char *text) {
        ZNCTypeRecord *record = ZNLang_FindCType(in, text);
        return std::string(record ? record->name : "-");
    };
    char text[] = "{A=i}16@24";
    EXPECT_EQ(nameAt(lang, text), "A");
    EXPECT_EQ(nameAt(other, text), "-");
    text[1] = 'B';
    EXPECT_EQ(nameAt(lang, text), "B");
    text[1] = 'C';
    EXPECT_EQ(nameAt(lang, text), "-");
    ZNLang_RegisterType(lang, "{C=i}", "C", storeA, fetchA);
    EXPECT_EQ(nameAt(lang, text), "C");
    text[0] = 'i'; // a shorter first type
    EXPECT_EQ(nameAt(lang, text), "-");
}

TEST_F(Lang, EncodingWithElementNamesResolvesInBothForms) {
    ZNLang *lang = newLang();
    ZNLang_RegisterType(lang, "{Point=\"x\"i\"y\"i}", "Point", storeA, fetchA);

    EXPECT_STREQ(ZNLang_CTypeName(lang, "{Point=\"x\"i\"y\"i}"), "Point");
    EXPECT_STREQ(ZNLang_CTypeName(lang, "{Point=ii}"), "Point");
    ZNCTypeRecord *bare = ZNLang_FindCType(lang, "{Point=ii}");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->encoding, "{Point=ii}");
    EXPECT_EQ(bare->fetch, fetchA);
    EXPECT_EQ(bare->store, storeA);
    EXPECT_STREQ(ZNLang_CTypeEncoding(lang, "Point"), "{Point=\"x\"i\"y\"i}");
    EXPECT_EQ(ZNHash_Count(&lang->typesByEncoding), 2u);
    EXPECT_EQ(ZNHash_Count(&lang->typesByName), 1u);

    // A newer name for the named form moves the bare form along.
    ZNLang_RegisterType(lang, "{Point=\"x\"i\"y\"i}", "NSPointLike", storeB, fetchB);
    EXPECT_STREQ(ZNLang_CTypeName(lang, "{Point=ii}"), "NSPointLike");
    EXPECT_STREQ(ZNLang_CTypeName(lang, "{Point=\"x\"i\"y\"i}"), "NSPointLike");
}

TEST_F(Lang, RegisterTypeIgnoresMissingTextsAndWarnsOnNonCompounds) {
    ZNLang *lang = newLang();
    const char *cases[][2] = {
        {nullptr, "Name"},
        {"", "Name"},
        {"^i", nullptr},
        {"^i", ""},
    };
    LogCapture log;
    for (const auto &c : cases)
        ZNLang_RegisterType(lang, c[0], c[1], storeA, fetchA);
    ZNLang_RegisterType(nullptr, "^i", "IntPtr", storeA, fetchA);
    EXPECT_EQ(ZNHash_Count(&lang->typesByEncoding), 0u);
    EXPECT_EQ(ZNHash_Count(&lang->typesByName), 0u);
    EXPECT_TRUE(log.lines().empty()) << log.text();

    for (const char *compound : {"^i", "{S=i}", "[2i]", "(U=ic)"})
        ZNLang_RegisterType(lang, compound, compound, storeA, fetchA);
    EXPECT_TRUE(log.lines().empty()) << log.text();

    ZNLang_RegisterType(lang, "i", "Int", storeA, fetchA);
    EXPECT_TRUE(log.contains("Assertion failed")) << log.text();
    EXPECT_STREQ(ZNLang_CTypeName(lang, "i"), "Int");
}

TEST_F(Lang, ListCTypesEscapesTheEncoding) {
    ZNLang *lang = newLang();
    ZNLang_RegisterType(lang, "^{T=\"a\"[2i]}", "TPtr", nullptr, nullptr);
    ZNDStrHolder list;
    ZNLang_ListCTypes(lang, &list);
    EXPECT_STREQ(list.c_str(), "{TPtr ^\\{T=\\\"a\\\"\\[2i\\]\\}}");

    ZNLang_RegisterType(lang, "^i", "IntPtr", nullptr, nullptr);
    ZNDStrHolder two;
    ZNLang_ListCTypes(lang, &two);
    std::string a = "{TPtr ^\\{T=\\\"a\\\"\\[2i\\]\\}}", b = "{IntPtr ^i}";
    std::string text = two.c_str();
    EXPECT_TRUE(text == a + " " + b || text == b + " " + a) << text;

    ZNDStrHolder none;
    ZNLang_ListCTypes(newLang(), &none);
    EXPECT_STREQ(none.c_str(), "");
}

TEST_F(Lang, DumpCTypesText) {
    ZNLang *lang = newLang("KelTcl");
    ZNLang_RegisterType(lang, "^{Tcl_Obj=}", "TclObjPtr", nullptr, nullptr);
    StdoutCapture out;
    ZNLang_DumpCTypes(lang);
    EXPECT_EQ(out.text(), "CTypes: KelTcl\n"
                          "--------------------------\n"
                          "   1: TclObjPtr --> ^{Tcl_Obj=}\n"
                          "--------------------------\n"
                          "   1: ^{Tcl_Obj=} --> TclObjPtr\n");
}

// --- Type questions ---------------------------------------------------------

TEST_F(Lang, CanonicalForms) {
    const char *cases[][2] = {
        {"^{_objc_class}", "#"},    {"^{objc_class}", "#"},   {"^{_objc_selector}", ":"},
        {"^{objc_selector}", ":"},  {"^{_objc_object}", "@"}, {"^{objc_object}", "@"},
        {"^{?=}", "^{?}"},          {"^{objc_object}i", "@"}, {"\"self\"^{objc_object}", "@"},
        {"r^{objc_selector}", ":"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(ZNType_Canonical(c[0]), c[1]) << c[0];

    // Anything else is the text itself.
    for (const char *same : {"^{foo}", "^{NSObject=#}", "{_objc_class}", "^^{objc_class}", "@", "i",
                             "^{objc_class=#}", ""})
        EXPECT_EQ(ZNType_Canonical(same), same) << same;
    EXPECT_EQ(ZNType_Canonical(nullptr), nullptr);
}

TEST_F(Lang, Convertibility) {
    ZNLang *lang = newLang();
    ZNLang_RegisterType(lang, "^{Opaque=}", "OpaquePtr", nullptr, nullptr);
    ZNLang_RegisterType(lang, "{Opaque", "Broken", nullptr, nullptr);
    LogCapture log;
    struct Case {
        const char *type;
        int expected;
    } cases[] = {
        {"", 0},  {"?", 0},  {"r?", 0},     {"\"x\"?", 0},  {"rn", 0},
        {"i", 1}, {"^?", 1}, {"{?=ic}", 1}, {"\"x\"ri", 1}, {"^{Opaque=}", 1},
        {"^", 0}, {"[3", 0}, {"{?=i", 0},   {"<i", 0},      {"{Opaque", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ZNType_CanFetch(lang, c.type), c.expected);
        EXPECT_EQ(ZNType_CanStore(lang, c.type), c.expected);
        EXPECT_EQ(ZNType_CanConvert(lang, c.type), c.expected);
    }
    EXPECT_EQ(ZNType_CanConvert(lang, nullptr), 0);
    EXPECT_EQ(ZNType_CanConvert(nullptr, "i"), 1);
    EXPECT_EQ(ZNType_CanConvert(nullptr, "{Opaque"), 0);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST_F(Lang, SlotForEveryTypeLetter) {
    ZNConverterTable t = {};
    struct Case {
        const char *type;
        ZNConverterSlot *fetchSlot;
        ZNConverterSlot *storeSlot;
    } cases[] = {
        {"@", &t.object, &t.object},
        {"@'NSString'", &t.object, &t.object},
        {"#", &t.klass, &t.klass},
        {":", &t.selector, &t.selector},
        {"c", &t.charSlot, &t.charSlot},
        {"C", &t.ucharSlot, &t.ucharSlot},
        {"B", &t.ucharSlot, &t.ucharSlot},
        {"i", &t.intSlot, &t.intSlot},
        {"b3", &t.intSlot, &t.intSlot},
        {"I", &t.uintSlot, &t.uintSlot},
        {"s", &t.shortSlot, &t.shortSlot},
        {"S", &t.ushortSlot, &t.ushortSlot},
        {"l", &t.longSlot, &t.longSlot},
        {"L", &t.ulongSlot, &t.ulongSlot},
        {"q", &t.longLong, &t.longLong},
        {"Q", &t.ulongLong, &t.ulongLong},
        {"f", &t.floatSlot, &t.floatSlot},
        {"d", &t.doubleSlot, &t.doubleSlot},
        {"D", &t.doubleSlot, &t.doubleSlot},
        {"*", &t.cString, &t.cString},
        {"%", &t.cString, &t.atom},
        {"v", &t.voidSlot, &t.voidSlot},
        {"?", &t.generic, &t.generic},
        {"jd", &t.generic, &t.generic},
        {"![16,16i]", &t.generic, &t.generic},
        {"T", &t.generic, &t.generic},
        {"t", &t.generic, &t.generic},
        {"^i", &t.pointer, &t.pointer},
        {"^{Foo=i}", &t.pointer, &t.pointer},
        {"<v@:>", &t.pointer, &t.pointer},
        {"|c", &t.pointer, &t.pointer},
        // Names, qualifiers and aliases come off first.
        {"\"name\"ri", &t.intSlot, &t.intSlot},
        {"r*", &t.cString, &t.cString},
        {"^{_objc_object}", &t.object, &t.object},
        {"^{objc_class}", &t.klass, &t.klass},
        {"^{objc_selector}", &t.selector, &t.selector},
        // The core walks compounds itself.
        {"[4c]", nullptr, nullptr},
        {"{?=i}", nullptr, nullptr},
        {"(?=ic)", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ZNLang_SlotForType(&t, c.type, 0), c.fetchSlot);
        EXPECT_EQ(ZNLang_SlotForType(&t, c.type, 1), c.storeSlot);
    }
    EXPECT_EQ(ZNLang_SlotForType(nullptr, "i", 0), nullptr);
    EXPECT_EQ(ZNLang_SlotForType(&t, nullptr, 0), nullptr);
}

// --- Class maps -------------------------------------------------------------

TEST_F(Lang, ClassInfoIsCreatedOnceAndChangedOnlyOnOverwrite) {
    ZNLang *lang = newLang();
    Class cls = [FXLangBase class];
    int object, object2, w1, w2;
    char text[] = "Base";

    ZNClassInfo *info = ZNLang_SetClassInfo(lang, 1, cls, &object, text, &w1, &w2, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->object, &object);
    EXPECT_EQ(info->convertInstance, &w1);
    EXPECT_EQ(info->convertClass, &w2);
    EXPECT_STREQ(info->text, "Base");
    EXPECT_NE(info->text, text); // a copy
    EXPECT_EQ(ZNLang_ClassInfo(lang, 1, cls), info);

    EXPECT_EQ(ZNLang_SetClassInfo(lang, 1, cls, &object2, "Other", nullptr, nullptr, 0), info);
    EXPECT_EQ(info->object, &object);
    EXPECT_STREQ(info->text, "Base");

    EXPECT_EQ(ZNLang_SetClassInfo(lang, 1, cls, &object2, "Other", nullptr, nullptr, 1), info);
    EXPECT_EQ(info->object, &object2);
    EXPECT_EQ(info->convertInstance, nullptr);
    EXPECT_EQ(info->convertClass, nullptr);
    EXPECT_STREQ(info->text, "Other");

    // Its own text again is kept, not freed and copied.
    char *own = info->text;
    ZNLang_SetClassInfo(lang, 1, cls, &object2, own, nullptr, nullptr, 1);
    EXPECT_EQ(info->text, own);
    ZNLang_SetClassInfo(lang, 1, cls, &object2, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(info->text, nullptr);

    EXPECT_EQ(ZNLang_SetClassInfo(nullptr, 1, cls, &object, "x", nullptr, nullptr, 1), nullptr);
    EXPECT_EQ(ZNLang_ClassInfo(nullptr, 1, cls), nullptr);
}

TEST_F(Lang, MapNumberOneSelectsMapOneAndAnyOtherMapTwo) {
    ZNLang *lang = newLang();
    int key;
    ZNClassInfo *inTwo =
        ZNLang_SetClassInfo(lang, 0, &key, [FXLangBase class], "obj", nullptr, nullptr, 0);
    EXPECT_EQ(ZNLang_ClassInfo(lang, 2, &key), inTwo);
    EXPECT_EQ(ZNLang_ClassInfo(lang, -1, &key), inTwo);
    EXPECT_EQ(ZNLang_ClassInfo(lang, 1, &key), nullptr);
    EXPECT_EQ(ZNHash_Count(&lang->classMap2), 1u);
    EXPECT_EQ(ZNHash_Count(&lang->classMap1), 0u);
}

TEST_F(Lang, ClassInfoInheritedWalksToTheNearestMappedSuperclass) {
    ZNLang *lang = newLang();
    ZNClassInfo *base =
        ZNLang_SetClassInfo(lang, 1, [FXLangBase class], nullptr, "B", nullptr, nullptr, 0);
    ZNClassInfo *middle =
        ZNLang_SetClassInfo(lang, 1, [FXLangMiddle class], nullptr, "M", nullptr, nullptr, 0);
    struct Case {
        Class cls;
        int walk;
        ZNClassInfo *expected;
    } cases[] = {
        {[FXLangLeaf class], 1, middle},   {[FXLangLeaf class], 0, nullptr},
        {[FXLangMiddle class], 0, middle}, {[FXLangBase class], 1, base},
        {[NSObject class], 1, nullptr},    {Nil, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cls ? class_getName(c.cls) : "Nil");
        SCOPED_TRACE(c.walk);
        EXPECT_EQ(ZNLang_ClassInfoInherited(lang, c.cls, c.walk), c.expected);
    }
    EXPECT_EQ(ZNLang_ClassInfoInherited(nullptr, [FXLangLeaf class], 1), nullptr);
}

TEST_F(Lang, DumpClassMapsText) {
    ZNLang *lang = newLang();
    int script;
    ZNLang_SetClassInfo(lang, 1, [FXLangLeaf class], &script, "leaf", nullptr, nullptr, 0);
    ZNLang_SetClassInfo(lang, 0, &script, [FXLangLeaf class], "obj", nullptr, nullptr, 0);
    char address[40];
    snprintf(address, sizeof address, "0x%lx", (unsigned long)&script);
    std::string equals(50, '='), dashes(50, '-');

    StdoutCapture out;
    ZNLang_DumpClassMaps(lang);
    EXPECT_EQ(out.text(), equals + "\n" + "FXLangLeaf --> [" + address + "]  (leaf)\n" + dashes +
                              "\n" + "[" + address + "] --> FXLangLeaf  (obj)\n" + equals + "\n");
}
