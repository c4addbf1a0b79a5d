// Instance variables: lookup, the instance layout as a structure, enumeration.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "FixtureTypes.h"
#include "LogCapture.h"
#include "TestLang.h"

#include <objc/runtime.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Expected {
    const char *name;
    long offset;
    int bit;
    const char *type;
};

TEST(Ivar, FindGivesUnitAddressAndBit) {
    Class leaf = [FXLayoutLeaf class];
    const Expected cases[] = {
        {"isa", 0, 0, "#"},
        {"a", 8, 0, "c"},
        {"f", 8, 8, "b72I3"},   // bit 72: the int unit at 8, bit 8
        {"g", 8, 11, "b75Q40"}, // bit 75: the 64-bit unit at 8, bit 11
        {"d", 24, 0, "d"},
        {"label", 32, 0, "@'NSString'"},
        {"pair", 40, 0, "[2@'NSString']"},
        {"m", 60, 0, "b480I5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZNIvarInfo info;
        ASSERT_TRUE(ZNIvar_Find(leaf, c.name, 0, &info));
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.offset, c.offset);
        EXPECT_EQ(info.bit, c.bit);
        EXPECT_STREQ(info.type, c.type);
    }
    ZNIvarInfo info;
    EXPECT_FALSE(ZNIvar_Find(leaf, "nope", 0, &info));
    EXPECT_FALSE(ZNIvar_Find([FXLayoutMiddle class], "last", 0, &info));
    EXPECT_FALSE(ZNIvar_Find(Nil, "a", 0, &info));
    EXPECT_FALSE(ZNIvar_FindInObject(nil, "a", 0, &info));
}

TEST(Ivar, FindWithAnIndexWalksOnInDeclarationOrder) {
    ZNIvarInfo info;
    // The base's last variable, then the first of the subclass's own.
    ASSERT_TRUE(ZNIvar_Find([FXLayoutMiddle class], "g", 1, &info));
    EXPECT_STREQ(info.name, "b");
    ASSERT_TRUE(ZNIvar_Find([FXLayoutLeaf class], "pair", 1, &info));
    EXPECT_STREQ(info.name, "i");
    ASSERT_TRUE(ZNIvar_Find([FXLayoutLeaf class], "isa", 3, &info));
    EXPECT_STREQ(info.name, "g");
    EXPECT_FALSE(ZNIvar_Find([FXLayoutBase class], "g", 1, &info));
    EXPECT_FALSE(ZNIvar_Find([FXLayoutLeaf class], "last", 1, &info));
}

// Reads the value of a variable through a description.
unsigned long long readIvar(id object, const ZNIvarInfo &info) {
    const char *at = reinterpret_cast<const char *>(object) + info.offset;
    unsigned long long value = 0;
    if (*info.type == 'b') {
        memcpy(&value, at, (size_t)ZNType_Alignment(info.type));
        int width = ZNType_Number(info.type);
        return (value >> info.bit) & ((1ULL << width) - 1);
    }
    memcpy(&value, at, (size_t)ZNType_Size(info.type) > 8 ? 8 : (size_t)ZNType_Size(info.type));
    return value;
}

TEST(Ivar, DescriptionsReadTheCompilersValues) {
    FXLayoutLeaf *object = [[FXLayoutLeaf alloc] init];
    [object fill];
    const struct {
        const char *name;
        unsigned long long value;
    } cases[] = {
        {"a", 1},    {"f", 5},  {"g", 0x123456789AULL}, {"b", 2},
        {"h", 300},  {"k", 77}, {"i", 0xFFFFFFF9ULL},   {"m", 19},
        {"last", 9},
    };
    for (const auto &c : cases) {
        ZNIvarInfo info;
        ASSERT_TRUE(ZNIvar_FindInObject(object, c.name, 0, &info)) << c.name;
        EXPECT_EQ(readIvar(object, info), c.value) << c.name;
    }
    ZNIvarInfo info;
    ASSERT_TRUE(ZNIvar_FindInObject(object, "d", 0, &info));
    EXPECT_EQ(*reinterpret_cast<double *>(reinterpret_cast<char *>(object) + info.offset), 2.5);
    ASSERT_TRUE(ZNIvar_FindInObject(object, "ld", 0, &info));
    EXPECT_EQ(*reinterpret_cast<long double *>(reinterpret_cast<char *>(object) + info.offset),
              3.25L);
    [object release];
}

// Every member of the structure encoding against the runtime's variables.
void expectLayoutMatchesRuntime(Class cls) {
    ZNDStrHolder ds;
    ASSERT_EQ(ZNIvar_StructEncoding(cls, &ds), 0);
    SCOPED_TRACE(ds.c_str());
    EXPECT_TRUE(ZNType_IsValid(ds.c_str()));
    EXPECT_EQ(ZNType_Size(ds.c_str()), (long)class_getInstanceSize(cls));
    ZNTypeMember m;
    int members = 0;
    for (int r = ZNType_FirstMember(ds.c_str(), &m); r == 1; r = ZNType_NextMember(&m)) {
        std::string name(m.name, (size_t)m.nameLength);
        if (name.compare(0, 5, "__pad") == 0)
            continue;
        members++;
        ZNIvarInfo info;
        ASSERT_TRUE(ZNIvar_Find(cls, name.c_str(), 0, &info)) << name;
        EXPECT_EQ(m.offset, info.offset) << name;
        EXPECT_EQ(m.bit, info.bit) << name;
        Ivar ivar = class_getInstanceVariable(cls, name.c_str());
        if (*info.type != 'b') {
            EXPECT_EQ(m.offset, (long)ivar_getOffset(ivar)) << name;
        }
    }
    EXPECT_EQ(members, ZNIvar_Count(cls, YES));
}

TEST(Ivar, StructEncodingReproducesTheLayout) {
    ZNDStrHolder ds;
    ASSERT_EQ(ZNIvar_StructEncoding([FXLayoutLeaf class], &ds), 0);
    EXPECT_STREQ(ds.c_str(),
                 "{?=\"isa\"#\"a\"c\"f\"b72I3\"g\"b75Q40\"b\"c\"h\"b128S9\"k\"b144S9\"d\"d"
                 "\"label\"@'NSString'\"pair\"[2@'NSString']\"i\"i\"m\"b480I5\"ld\"D\"last\"c}");
    expectLayoutMatchesRuntime([FXLayoutBase class]);
    expectLayoutMatchesRuntime([FXLayoutMiddle class]);
    expectLayoutMatchesRuntime([FXLayoutLeaf class]);
    ZNDStrHolder none;
    EXPECT_EQ(ZNIvar_StructEncoding(Nil, &none), 1);
}

TEST(Ivar, FillersCoverGapsTheLayoutWouldNotLeave) {
    Class padded = objc_allocateClassPair([NSObject class], "FXPaddedLayout", 0);
    ASSERT_TRUE(padded);
    class_addIvar(padded, "x", 1, 0, "c");
    class_addIvar(padded, "y", 2, 4, "s"); // aligned to 16 by request
    class_addIvar(padded, "z", 8, 3, "@\"NSString\"");
    objc_registerClassPair(padded);
    ZNDStrHolder ds;
    ASSERT_EQ(ZNIvar_StructEncoding(padded, &ds), 0);
    EXPECT_STREQ(ds.c_str(),
                 "{?=\"isa\"#\"x\"c\"__pad0\"c\"__pad1\"s\"__pad2\"i\"y\"s\"z\"@'NSString'}");
    expectLayoutMatchesRuntime(padded);
}

TEST(Ivar, UnsizableVariablesAreLeftOutWithAWarning) {
    Class odd = objc_allocateClassPair([NSObject class], "FXUnsizable", 0);
    ASSERT_TRUE(odd);
    class_addIvar(odd, "u", 8, 3, "?");
    class_addIvar(odd, "w", 4, 2, "i");
    objc_registerClassPair(odd);
    LogCapture log;
    ZNDStrHolder ds;
    ASSERT_EQ(ZNIvar_StructEncoding(odd, &ds), 0);
    EXPECT_STREQ(ds.c_str(), "{?=\"isa\"#\"__pad0\"i\"__pad1\"i\"w\"i}");
    EXPECT_TRUE(log.contains("Assertion failed")) << log.text();
    ZNIvarInfo info;
    ASSERT_TRUE(ZNIvar_Find(odd, "w", 0, &info));
    EXPECT_EQ(info.offset, 16);
}

TEST(Ivar, MetaclassChainsHoldOnlyMetaclasses) {
    Class meta = object_getClass([FXLayoutLeaf class]);
    ZNIvarInfo info;
    EXPECT_FALSE(ZNIvar_Find(meta, "a", 0, &info));
    ASSERT_TRUE(ZNIvar_Find(meta, "super_class", 0, &info));
    EXPECT_EQ(info.offset, 8);
    ZNDStrHolder ds;
    ASSERT_EQ(ZNIvar_StructEncoding(meta, &ds), 0);
    EXPECT_EQ(std::string(ds.c_str()).compare(0, 9, "{?=\"isa\"^"), 0) << ds.c_str();
    EXPECT_EQ(ZNIvar_Count(meta, YES), ZNIvar_Count(object_getClass([NSObject class]), NO));
}

struct Visit {
    std::string level;
    int index;
    std::string name;
    bool operator==(const Visit &o) const {
        return level == o.level && index == o.index && name == o.name;
    }
};

int record(void *context, void *, id, Class level, int index, Ivar ivar, void *data) {
    auto *visits = static_cast<std::vector<Visit> *>(context);
    visits->push_back({class_getName(level), index, ivar ? ivar_getName(ivar) : ""});
    const char *stopAt = static_cast<const char *>(data);
    return ivar && stopAt && strcmp(ivar_getName(ivar), stopAt) == 0 ? 7 : 0;
}

TEST(Ivar, EnumerateAndCount) {
    std::vector<Visit> visits;
    EXPECT_EQ(ZNIvar_Enumerate(&visits, nullptr, nil, [FXLayoutMiddle class], YES, record, nullptr),
              0);
    const std::vector<Visit> all = {
        {"NSObject", -1, ""},          {"NSObject", 0, "isa"},     {"FXLayoutBase", -1, ""},
        {"FXLayoutBase", 1, "a"},      {"FXLayoutBase", 2, "f"},   {"FXLayoutBase", 3, "g"},
        {"FXLayoutMiddle", -1, ""},    {"FXLayoutMiddle", 4, "b"}, {"FXLayoutMiddle", 5, "h"},
        {"FXLayoutMiddle", 6, "k"},    {"FXLayoutMiddle", 7, "d"}, {"FXLayoutMiddle", 8, "label"},
        {"FXLayoutMiddle", 9, "pair"},
    };
    EXPECT_EQ(visits, all);

    visits.clear();
    EXPECT_EQ(
        ZNIvar_Enumerate(&visits, nullptr, nil, [FXLayoutMiddle class], YES, record, (void *)"b"),
        7);
    EXPECT_EQ(visits.size(), 8u);

    visits.clear();
    EXPECT_EQ(ZNIvar_Enumerate(&visits, nullptr, nil, [FXLayoutMiddle class], NO, record, nullptr),
              0);
    EXPECT_EQ(visits.size(), 7u);
    EXPECT_EQ(visits[1], (Visit{"FXLayoutMiddle", 0, "b"}));

    EXPECT_EQ(ZNIvar_Count([FXLayoutMiddle class], YES), 10);
    EXPECT_EQ(ZNIvar_Count([FXLayoutMiddle class], NO), 6);
    EXPECT_EQ(ZNIvar_Count([FXLayoutLeaf class], YES), 14);
    EXPECT_EQ(ZNIvar_Count(Nil, YES), 0);
}

// A bit field added to a class being built has a unit of its own, with its
// position counted from the start of the object; its value goes through
// the unit it was given, leaving its neighbours alone.
TEST(Ivar, AddGivesEachBitFieldItsOwnUnit) {
    KelCore_Init();
    Class cls = objc_allocateClassPair([NSObject class], "FXIvarAddBits", 0);
    ASSERT_NE(cls, nullptr);
    const struct {
        const char *name;
        const char *encoding;
        const char *entered; // null: refused
    } adds[] = {
        {"a", "c", "c"},
        {"f", "b3", "b96I3"},
        {"g", "\"g\"b5", "b128I5"},
        {"h", "b3Q40", "b195Q40"},
        {"zero", "b0", nullptr},
        {"wide", "b33", nullptr},
        {"past", "b30I5", nullptr},
        {"none", "v", nullptr},
        {"a", "i", nullptr},
    };
    for (const auto &add : adds) {
        SCOPED_TRACE(add.encoding);
        EXPECT_EQ(ZNIvar_Add(cls, add.name, add.encoding), add.entered ? YES : NO);
    }
    objc_registerClassPair(cls);
    for (const auto &add : adds) {
        if (add.entered) {
            Ivar ivar = class_getInstanceVariable(cls, add.name);
            ASSERT_NE(ivar, nullptr) << add.name;
            EXPECT_STREQ(ivar_getTypeEncoding(ivar), add.entered);
        }
    }
    EXPECT_EQ(class_getInstanceSize(cls), 32u);

    id object = [[(id)cls alloc] init];
    const struct {
        const char *name;
        long long value;
        long offset;
        int bit;
    } fields[] = {{"a", 9, 8, 0}, {"f", 13, 12, 0}, {"g", 17, 16, 0}, {"h", 0x123456789LL, 24, 3}};
    ZNLang *lang = TestLang_Table();
    for (const auto &field : fields) {
        SCOPED_TRACE(field.name);
        ZNIvarInfo info;
        ASSERT_TRUE(ZNIvar_FindInObject(object, field.name, 0, &info));
        EXPECT_EQ(info.offset, field.offset);
        EXPECT_EQ(info.bit, field.bit);
        TL::Holder value(TL::Int(field.value));
        ZNDStrHolder err;
        EXPECT_EQ(
            ZNCValue_Store(&err, lang, value.get(), (char *)object + info.offset, info.type, 0), 0)
            << err.c_str();
    }
    const long long stored[] = {9, 13 & 7, 17, 0x123456789LL};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(fields[i].name);
        ZNIvarInfo info;
        ASSERT_TRUE(ZNIvar_FindInObject(object, fields[i].name, 0, &info));
        TLValue *out = nullptr;
        ZNDStrHolder err;
        ASSERT_EQ(ZNCValue_Fetch(&err, lang, &out, (char *)object + info.offset, info.type, 0), 0)
            << err.c_str();
        TL::Holder held(out);
        EXPECT_EQ(out->kind == TL::Kind::UInt ? (long long)out->u : out->i, stored[i]);
    }
    [object release];
}

} // namespace
