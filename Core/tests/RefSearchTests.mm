// Reference search: referrers among the registered objects and among
// everything reachable from them, dangling instance variables, the name
// listings and the set operations.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "RefFixtures.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class ObjectSet {
  public:
    ObjectSet() { ZNHash_Init(&table_, ZNHASH_ONE_WORD_KEYS); }
    ~ObjectSet() { ZNHash_Delete(&table_); }
    ZNHashTable *get() { return &table_; }
    bool has(const void *key) { return ZNHash_FindEntry(&table_, key) != nullptr; }
    void add(const void *key, void *value = nullptr) {
        ZNHash_SetValue(ZNHash_CreateEntry(&table_, key, nullptr), value);
    }
    size_t size() const { return ZNHash_Count(&table_); }
    void *value(const void *key) { return ZNHash_GetValue(ZNHash_FindEntry(&table_, key)); }

  private:
    ZNHashTable table_;
};

// Objects made while it lives are not entered in the registry.
class Unregistered {
  public:
    Unregistered() : saved_(ZNOpt_RegisterAllIds) { ZNOpt_RegisterAllIds = 0; }
    ~Unregistered() { ZNOpt_RegisterAllIds = saved_; }

  private:
    unsigned char saved_;
};

class RefSearch : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }

    // A new registered holder; the test's pool releases it.
    FXRefHolder *holder() {
        FXRefHolder *h = [[[FXRefHolder alloc] init] autorelease];
        ZNId_Register(h);
        return h;
    }
    // A target that no registered object holds: made unregistered.
    NSObject *target() {
        Unregistered off;
        return [[[NSObject alloc] init] autorelease];
    }
    bool referredBy(id target, id object, int flags) {
        ObjectSet result;
        ZNRef_FindReferrers(target, result.get(), flags);
        return result.has(object);
    }
};

TEST_F(RefSearch, RegisteredDictionaryValueIsFoundWithoutTheExhaustiveFlag) {
    NSObject *t = target();
    NSDictionary *dictionary = [NSDictionary dictionaryWithObject:t forKey:@"key"];
    ZNId_Register(dictionary);
    EXPECT_TRUE(referredBy(t, dictionary, 0));
    EXPECT_TRUE(ZNId_ReferesTo(dictionary, t));
    EXPECT_TRUE(ZNId_ReferesTo(dictionary, @"key"));
    EXPECT_FALSE(ZNId_ReferesTo(dictionary, dictionary));
}

TEST_F(RefSearch, UnregisteredArrayNeedsTheExhaustiveFlag) {
    NSObject *t = target();
    FXRefHolder *h = holder();
    NSArray *list;
    {
        Unregistered off;
        list = [NSArray arrayWithObject:t];
    }
    ASSERT_FALSE(ZNId_Lookup(list));
    h->typed = list;
    EXPECT_FALSE(referredBy(t, list, 0));
    EXPECT_FALSE(referredBy(t, h, 0));
    EXPECT_TRUE(referredBy(t, list, ZNREF_EXHAUSTIVE));
    EXPECT_TRUE(referredBy(t, list, ZNREF_EXHAUSTIVE | ZNREF_CHECK));
    EXPECT_FALSE(referredBy(t, h, ZNREF_EXHAUSTIVE));
    EXPECT_TRUE(referredBy(list, h, 0));

    ObjectSet reachable;
    ZNRef_CollectReachable(h, reachable.get(), 0);
    EXPECT_TRUE(reachable.has(h) && reachable.has(list) && reachable.has(t));
    EXPECT_TRUE(reachable.has([FXRefHolder class])); // through isa
}

TEST_F(RefSearch, InstanceVariablesOfEveryLevelAndTypeAreFollowed) {
    NSObject *a = target(), *b = target(), *c = target();
    FXRefChild *child = [[[FXRefChild alloc] init] autorelease];
    child->held = a;
    child->typed = b;
    child->more = c;
    child->someClass = [NSString class];
    child->text = (char *)"not an object";
    for (id t : {(id)a, (id)b, (id)c, (id)[NSString class]})
        EXPECT_TRUE(ZNId_ReferesTo(child, t));
    EXPECT_FALSE(ZNId_ReferesTo(child, target()));
}

TEST_F(RefSearch, ExtraVariableIsFoundThroughTheVariableDictionary) {
    NSObject *t = target();
    FXRefHolder *h = holder();
    ZNXVar_Set(h, NULL, t, @"friend");
    EXPECT_TRUE(ZNId_ReferesTo(h, t));
    EXPECT_TRUE(referredBy(t, h, 0));
    EXPECT_TRUE(referredBy(t, h, ZNREF_EXHAUSTIVE));
}

TEST_F(RefSearch, CyclesEnd) {
    FXRefHolder *h = holder();
    NSMutableArray *loop;
    {
        Unregistered off;
        loop = [NSMutableArray array];
        [loop addObject:loop];
        [loop addObject:h];
    }
    h->held = loop;
    EXPECT_TRUE(referredBy(loop, loop, ZNREF_EXHAUSTIVE));
    EXPECT_TRUE(referredBy(h, loop, ZNREF_EXHAUSTIVE));
    EXPECT_TRUE(referredBy(loop, h, 0));
    [loop removeAllObjects];
}

// Dangling and random words in object variables are never followed: the
// walk runs in a child, where a crash would show as a failed exit.
TEST_F(RefSearch, DanglingVariablesAreSkippedWithAndWithoutChecks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            NSObject *t = target(); // first: the freed object's memory must not become it
            FXRefHolder *h = holder();
            NSObject *freed = [[NSObject alloc] init];
            h->held = freed;
            [freed release];
            long page = sysconf(_SC_PAGESIZE);
            void *gone = mmap(nullptr, (size_t)page, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            munmap(gone, (size_t)page);
            h->typed = (NSObject *)((char *)gone + 64);
            h->someClass = (Class)(uintptr_t)0x7f0000001230ull;
            int found = 0;
            for (int flags : {0, ZNREF_CHECK, ZNREF_EXHAUSTIVE, ZNREF_EXHAUSTIVE | ZNREF_CHECK}) {
                ObjectSet result;
                ZNRef_FindReferrers(t, result.get(), flags);
                found += (int)result.size();
                ObjectSet reachable;
                ZNRef_CollectReachable(h, reachable.get(), flags & ZNREF_CHECK);
            }
            exit(found == 0 && ZNId_ReferesTo(h, h->typed) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RefSearch, RaisingEnumerationLeavesTheCollectionOut) {
    NSObject *t = target();
    FXRefRaisingArray *raising = [[[FXRefRaisingArray alloc] init] autorelease];
    raising->item = t;
    ZNId_Register(raising);
    ZNOpt_RegisterAllIds = 1;
    EXPECT_FALSE(referredBy(t, raising, 0));
    EXPECT_FALSE(referredBy(t, raising, ZNREF_EXHAUSTIVE));
    EXPECT_EQ(ZNOpt_RegisterAllIds, 1);
    ZNOpt_RegisterAllIds = 0;
    ObjectSet reachable;
    ZNRef_CollectReachable(raising, reachable.get(), 1);
    EXPECT_EQ(ZNOpt_RegisterAllIds, 0);
    ZNOpt_RegisterAllIds = 1;
    EXPECT_TRUE(reachable.has(raising));
    EXPECT_FALSE(reachable.has(t));
}

std::vector<std::string> words(const char *text) {
    std::vector<std::string> out;
    std::string current;
    for (const char *p = text; *p; p++) {
        if (*p == ' ') {
            out.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty())
        out.push_back(current);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(RefSearch, ListsNamesByPatternAndHolders) {
    NSObject *t = target();
    FXRefHolder *first = holder(), *second = holder();
    first->held = t;
    second->typed = t;
    NSArray *list = [NSArray arrayWithObject:t];
    ZNId_Register(list);

    ZNDStrHolder all, holders, appended;
    ZNRef_List(t, nullptr, 0, all.get());
    std::vector<std::string> expected = {ZNId_Name(first), ZNId_Name(second), ZNId_Name(list)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(words(all.c_str()), expected);
    ZNRef_List(t, "<FXRefHolder:*", 0, holders.get());
    expected = {ZNId_Name(first), ZNId_Name(second)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(words(holders.c_str()), expected);
    ZNDStr_Append(appended.get(), "x", 1);
    ZNRef_List(t, "*Holder:*", 0, appended.get());
    EXPECT_EQ(words(appended.c_str()).size(), 3u);
    EXPECT_EQ(appended.c_str()[1], ' ');

    // Only instance variables make holders; refmap lists them.
    ObjectSet table;
    table.add(first);
    table.add(second);
    table.add(list);
    ZNDStrHolder mapped;
    EXPECT_EQ(ZNRef_ForEachHolder((void *)"*", t, table.get(), refmap, mapped.get()), 0);
    EXPECT_EQ(words(mapped.c_str()), expected);
    int calls = 0;
    EXPECT_EQ(ZNRef_ForEachHolder(
                  &calls, t, table.get(),
                  [](void *count, id, id, void *) { return ++*(int *)count; }, nullptr),
              1);
    EXPECT_EQ(ZNRef_CollectReferrers(t, table.get(), nullptr), 3);
}

TEST(RefSets, UnionDifferenceAndRemoval) {
    int k[5];
    ObjectSet a, b, d;
    a.add(&k[1], (void *)"a1");
    a.add(&k[2], (void *)"a2");
    a.add(&k[3], (void *)"a3");
    b.add(&k[2], (void *)"b2");
    b.add(&k[4], (void *)"b4");
    ZNSet_Union(d.get(), a.get(), b.get());
    EXPECT_EQ(d.size(), 4u);
    EXPECT_STREQ((const char *)d.value(&k[2]), "a2"); // kept from the first
    EXPECT_STREQ((const char *)d.value(&k[4]), "b4");
    ZNSet_Remove(d.get(), b.get());
    EXPECT_EQ(d.size(), 2u);
    EXPECT_TRUE(d.has(&k[1]) && d.has(&k[3]));

    ObjectSet diff, all;
    diff.add(&k[3], (void *)"kept");
    ZNSet_AddDifference(diff.get(), a.get(), b.get());
    EXPECT_EQ(diff.size(), 2u);
    EXPECT_TRUE(diff.has(&k[1]) && !diff.has(&k[2]));
    EXPECT_STREQ((const char *)diff.value(&k[3]), "kept");
    ZNSet_AddDifference(all.get(), a.get(), nullptr);
    EXPECT_EQ(all.size(), 3u);
    ZNSet_Remove(all.get(), all.get());
    EXPECT_EQ(all.size(), 0u);

    // Tables of other keys are left alone.
    ZNHashTable strings;
    ZNHash_Init(&strings, ZNHASH_STRING_KEYS);
    ZNHash_CreateEntry(&strings, "x", nullptr);
    LogCapture log;
    ZNSet_Add(a.get(), &strings);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_TRUE(log.contains("Assertion failed"));
    ZNHash_Delete(&strings);
}

} // namespace
