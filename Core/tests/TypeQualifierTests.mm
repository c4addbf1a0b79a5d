// Qualifier flags, canonical qualifier order and argument directions.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"

#include <objc/runtime.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(TypeQualifiers, FlagsAndAppending) {
    EXPECT_EQ(ZNType_QualifierFlags("rnoNORVv"), 0x3F);
    EXPECT_EQ(ZNType_QualifierFlags("Vv"), ZNTYPE_ONEWAY);
    EXPECT_EQ(ZNType_QualifierFlags("V"), 0); // V is a type here
    EXPECT_EQ(ZNType_QualifierFlags("V16"), 0);
    EXPECT_EQ(ZNType_QualifierFlags("V\"x\""), 0);
    EXPECT_EQ(ZNType_QualifierFlags("ri"), ZNTYPE_CONST);
    EXPECT_EQ(ZNType_SkipQualifiers("rnVv") - "rnVv", 3);

    const struct {
        int flags;
        const char *text;
    } cases[] = {
        {ZNTYPE_ONEWAY | ZNTYPE_CONST, "V"},
        {ZNTYPE_CONST, "r"},
        {ZNTYPE_INOUT, "N"},
        {ZNTYPE_IN, "n"},
        {ZNTYPE_OUT, "o"},
        {0x08 | 0x10 | 0x01 | 0x02, "ORrn"},
        {0, ""},
    };
    for (const auto &c : cases) {
        ZNDStrHolder ds;
        ZNType_AppendQualifiers(&ds, c.flags);
        EXPECT_STREQ(ds.c_str(), c.text) << c.flags;
    }
}

TEST(TypeQualifiers, NormalizeInPlace) {
    const struct {
        const char *text;
        const char *normal; // from the returned start
    } cases[] = {
        {"onr^i", "rN^i"}, {"Rr*", "rR*"},  {"Vv", "Vv"},   {"Vi", "i"},
        {"Vr^i", "r^i"},   {"ri", "i"},     {"nO@", "O@"},  {"Ri", "Ri"},
        {"Ri@", "i@"},     {"OR^v", "O^v"}, {"rrr*", "r*"}, {"i", "i"},
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        char *start = ZNType_NormalizeQualifiers(&text[0]);
        EXPECT_STREQ(start, c.normal) << c.text;
        EXPECT_EQ(start + strlen(start), text.c_str() + text.size()) << c.text;
    }
}

TEST(TypeQualifiers, ArgumentDirection) {
    const struct {
        const char *type;
        int direction;
    } cases[] = {
        {"^i", 6}, {"n^i", 2}, {"o^i", 4},   {"N^i", 6}, {"ri", 3}, {"i", 2},        {"v", 0},
        {"Vv", 0}, {"O@", 10}, {"R@", 0x12}, {"*", 2},   {"o*", 2}, {"\"x\"o^i", 4},
    };
    LogCapture log;
    for (const auto &c : cases)
        EXPECT_EQ(ZNType_ArgDirection(c.type), c.direction) << c.type;
    EXPECT_TRUE(log.lines().empty()) << log.text();
    EXPECT_EQ(ZNType_ArgDirection("ro^i"), ZNTYPE_CONST | ZNTYPE_IN);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WARNING: \"const out\" type"});
}

// Every encoding the runtime writes for a loaded method passes the type
// checks of the core: qualifiers stand where gcc writes them, also inside
// pointer types (const void * is ^rv).
TEST(TypeQualifiers, EveryLoadedMethodsTypesPassTheChecks) {
    KelCore_Init();
    ZNLang *objc = ZNLang_Find("ObjC");
    ASSERT_NE(objc, nullptr);
    int count = objc_getClassList(nullptr, 0);
    // g++ cannot hold Class itself in a container.
    std::vector<void *> classes((size_t)count);
    count = objc_getClassList(reinterpret_cast<Class *>(classes.data()), count);
    std::set<std::string> refused;
    int methods = 0;
    LogCapture log;
    for (int i = 0; i < count; i++) {
        Class plain = static_cast<Class>(classes[(size_t)i]);
        for (Class cls : {plain, object_getClass((id)plain)}) {
            unsigned n = 0;
            Method *list = class_copyMethodList(cls, &n);
            for (unsigned k = 0; k < n; k++, methods++) {
                const char *types = method_getTypeEncoding(list[k]);
                std::string where = std::string(class_getName(cls)) + " " +
                                    sel_getName(method_getName(list[k])) + " " + types;
                ZNDStrHolder err;
                if (!ZNSig_FromPrototype(types, &err))
                    refused.insert(where + ": " + err.c_str());
                for (const char *p = types; *p;) {
                    const char *end = ZNType_Skip(p);
                    std::string one(p, end);
                    const char *t = ZNType_SkipQualifiers(one.c_str());
                    if (!ZNType_IsValid(one.c_str()) || !ZNType_CanConvert(objc, one.c_str()) ||
                        (*t != 'v' && ZNType_Size(one.c_str()) < 0))
                        refused.insert(where + ": " + one);
                    const char *next = ZNType_SkipOffset(end);
                    if (next == p)
                        break;
                    p = next;
                }
            }
            free(list);
        }
    }
    EXPECT_GT(methods, 1000);
    EXPECT_TRUE(refused.empty()) << refused.size() << " refused, first: " << *refused.begin();
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

} // namespace
