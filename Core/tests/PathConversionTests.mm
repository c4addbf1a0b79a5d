// Store and fetch through path expressions.
#import <Foundation/Foundation.h>

#include "ConversionSupport.h"

#include <string.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

class Path : public Conversion {
  protected:
    int storeAt(TLValue *value, void *base, const char *type,
                std::initializer_list<const char *> path, unsigned long flags = 0) {
        TL::Holder hold(value);
        std::vector<const char *> p(path);
        p.push_back(nullptr);
        return ZNCValue_StorePath(err.get(), lang, value, base, type, flags, p.data());
    }
    int fetchAt(TL::Holder &out, void *base, const char *type,
                std::initializer_list<const char *> path, unsigned long flags = 0) {
        std::vector<const char *> p(path);
        p.push_back(nullptr);
        void *v = nullptr;
        int rc = ZNCValue_FetchPath(err.get(), lang, &v, base, type, flags, p.data());
        out.reset(static_cast<TLValue *>(v));
        return rc;
    }
    TL::Holder fetchedAt(void *base, const char *type, std::initializer_list<const char *> path) {
        TL::Holder out;
        EXPECT_EQ(fetchAt(out, base, type, path), 0) << error();
        return out;
    }
};

struct Point {
    int x;
    double y;
};
const char *const kPoints = "[3{?=\"x\"i\"y\"d}]";

TEST_F(Path, IndexThenMember) {
    Point points[3] = {};
    ASSERT_EQ(storeAt(TL::Double(2.5), points, kPoints, {"+1", "y"}), 0) << error();
    EXPECT_EQ(points[1].y, 2.5);
    ASSERT_EQ(storeAt(TL::Int(9), points, kPoints, {"2", "0"}), 0) << error();
    EXPECT_EQ(points[2].x, 9);
    EXPECT_TL_EQ(TL::Double(2.5), fetchedAt(points, kPoints, {"1", "1"}));
    EXPECT_TL_EQ(TL::List({TL::Int(9), TL::Double(0)}), fetchedAt(points, kPoints, {"2"}));
    // An empty path is a plain store or fetch.
    EXPECT_EQ(fetchedAt(points, kPoints, {})->items.size(), 3u);
}

TEST_F(Path, MemberByNamePrefixTakesTheFirstMatch) {
    struct {
        int alpha, beta, bet;
    } datum = {1, 2, 3};
    const char *type = "{?=\"alpha\"i\"beta\"i\"bet\"i}";
    EXPECT_TL_EQ(TL::Int(2), fetchedAt(&datum, type, {"bet"}));
    EXPECT_TL_EQ(TL::Int(1), fetchedAt(&datum, type, {"a"}));
}

TEST_F(Path, ThroughPointers) {
    int values[3] = {10, 20, 30};
    int *pointer = values;
    EXPECT_TL_EQ(TL::Int(10), fetchedAt(&pointer, "^i", {"*"}));
    EXPECT_TL_EQ(TL::Int(30), fetchedAt(&pointer, "^i", {"2"}));
    int *middle = values + 1;
    EXPECT_TL_EQ(TL::Int(10), fetchedAt(&middle, "^i", {"-1"}));
    ASSERT_EQ(storeAt(TL::Int(21), &pointer, "^i", {"1"}), 0) << error();
    EXPECT_EQ(values[1], 21);
}

TEST_F(Path, AddressOf) {
    int value = 5;
    int *pointer = &value;
    EXPECT_TL_EQ(TL::Ptr(&value), fetchedAt(&pointer, "^i", {"*", "&"}));
    Point points[3] = {};
    EXPECT_TL_EQ(TL::Ptr(&points[1].y), fetchedAt(points, kPoints, {"1", "y", "&"}));

    TL::Holder out;
    EXPECT_EQ(fetchAt(out, &pointer, "^i", {"&", "*"}), 1);
    EXPECT_EQ(error(), "operator '&' must be last in the list");
    clearError();
    EXPECT_EQ(storeAt(TL::Int(1), &pointer, "^i", {"*", "&"}), 1);
    EXPECT_EQ(error(), "cannot apply '&' to store operation");
}

TEST_F(Path, Errors) {
    Point points[3] = {};
    int *nothing = nullptr;
    void *opaque = points;
    struct {
        void *base;
        const char *type;
        std::initializer_list<const char *> path;
        const char *message;
    } cases[] = {
        {points, kPoints, {"3"}, "array index 3 is out of range [0:2]"},
        {points, kPoints, {"-1"}, "array index -1 is out of range [0:2]"},
        {points, kPoints, {"one"}, "type \"[3{?=\"x\"i\"y\"d}]\" has no element \"one\""},
        {points, kPoints, {"0", "z"}, "type \"{?=\"x\"i\"y\"d}\" has no element \"z\""},
        {points, kPoints, {"0", "2"}, "type \"{?=\"x\"i\"y\"d}\" has no element \"2\""},
        {points, kPoints, {"0", "x", "0"}, "type \"i\" has no element \"0\""},
        {points, "[3{Unknown}]", {"1"}, "cannot index into array of type \"[3{Unknown}]\""},
        {points, "{Unknown}", {"a"}, "unknown signature for structure \"{Unknown}\""},
        {points, "{?=i?i}", {"2"}, "cannot index into C struct element"},
        {&nothing, "^i", {"*"}, "NULL pointer"},
        {&opaque, "^v", {"1"}, "cannot use pointer to index into type \"v\""},
        {&opaque, "^{Unknown}", {"1"}, "cannot use pointer to index into type \"{Unknown}\""},
        {nullptr, "^i", {"*"}, "cannot read value from NULL address"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        clearError();
        TL::Holder out;
        EXPECT_EQ(fetchAt(out, c.base, c.type, c.path), 1);
        EXPECT_EQ(error(), c.message);
    }
    clearError();
    EXPECT_EQ(storeAt(TL::Int(1), nullptr, "^i", {"*"}), 1);
    EXPECT_EQ(error(), "cannot write value at NULL address");
}

// Past a pointer, addresses are checked.
TEST_F(Path, AddressesReachedThroughPointersAreChecked) {
    alignas(8) char buffer[16] = {0};
    char *odd = buffer + 1;
    TL::Holder out;
    EXPECT_EQ(fetchAt(out, &odd, "^d", {"*"}), 1);
    char expected[64];
    snprintf(expected, sizeof expected, "illegal address (\"d\"@0x%lx)",
             (unsigned long)(uintptr_t)odd);
    EXPECT_EQ(error(), expected);
}

TEST_F(Path, BitFieldMembersCarryTheirPosition) {
    uint32_t word = 0;
    const char *type = "{?=\"low\"b4\"high\"b4}";
    ASSERT_EQ(storeAt(TL::Int(0xA), &word, type, {"high"}), 0) << error();
    EXPECT_EQ(word, 0xA0u);
    EXPECT_TL_EQ(TL::Int(0xA), fetchedAt(&word, type, {"1"}));
}

// The datum a store path reaches owns what is stored into it.
TEST_F(Path, StoresThroughAPathOwnTheirValues) {
    NSObject *object = [NSObject new];
    struct {
        int tag;
        id value;
    } datum = {0, nil};
    const char *type = "{?=\"tag\"i\"value\"@}";
    ASSERT_EQ(storeAt(TL::Object(object), &datum, type, {"value"}), 0) << error();
    EXPECT_EQ([object retainCount], 2u);
    ASSERT_EQ(storeAt(TL::none(), &datum, type, {"value"}), 0) << error();
    EXPECT_EQ([object retainCount], 1u);
    [object release];
}

} // namespace
