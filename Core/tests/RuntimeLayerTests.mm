// The runtime layer: its start-up self-test, and what it reads of GNUstep.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNUnparse.h>
#include <KelCore/Bridge/ZNSend.h>

#include "ZNRuntime.h"
#include "ZNRuntimeMirrors.h"

#include <string.h>
#include <utility>
#include <vector>

TEST(RuntimeLayer, SelfTestPasses) {
    KelCore_Init(); // would have ended the process otherwise
    EXPECT_EQ(ZNRt_SelfTest(), 0);
}

// Its classes leave before any script can name them: the bridges keep
// reading class words as they did (object commands of class names stay).
TEST(RuntimeLayer, SelfTestLeavesTheClassNameGeneration) {
    KelCore_Init();
    EXPECT_EQ(ZNClass_NameGeneration(), 0ul);
}

// The self-test's classes are gone from every lookup and listing.
TEST(RuntimeLayer, SelfTestLeavesNoClassBehind) {
    KelCore_Init();
    ZNDStrHolder listed;
    ZNList_Classes("__ZNRt*", listed.get());
    EXPECT_STREQ(listed.c_str() ? listed.c_str() : "", "");
    int probes = 0;
    ZNClass_Enumerate(
        &probes,
        [](void *data, Class cls, void *) {
            *static_cast<int *>(data) += strncmp(class_getName(cls), "__ZNRt", 6) == 0;
            return 0;
        },
        nullptr);
    EXPECT_EQ(probes, 0);
    int dead = 0, count = objc_getClassList(nullptr, 0);
    std::vector<void *> all((size_t)count); // words: no containers of Class
    count = objc_getClassList(reinterpret_cast<Class *>(all.data()), count);
    for (int i = 0; i < count; i++) {
        Class cls = reinterpret_cast<Class>(all[(size_t)i]);
        if (strncmp(class_getName(cls), "__ZNRt", 6) == 0) {
            EXPECT_TRUE(ZNClass_IsDead(cls)) << class_getName(cls);
            EXPECT_EQ(objc_lookUpClass(class_getName(cls)), Nil);
            dead++;
        }
    }
    EXPECT_GT(dead, 0); // the runtime's own list still holds them
}

namespace {
// A class structure as a runtime whose layout the mirror does not match
// would hold it: the live words of a class, rearranged.
struct alignas(16) ClassImage {
    const void *words[sizeof(ZNRtClass) / sizeof(void *) + 1] = {};
};
constexpr size_t kWords = sizeof(ZNRtClass) / sizeof(void *);

ClassImage imageOf(Class cls) {
    ClassImage image;
    memcpy(image.words, (const void *)cls, sizeof(ZNRtClass));
    return image;
}

// The word of the mirror's field at `offset`.
const void *&wordAt(ClassImage &image, size_t offset) {
    return image.words[offset / sizeof(void *)];
}
} // namespace

// Stage 1 fails (start-up's "Cannot initialize DTable kludge (1).") on a
// class structure that does not read back through the mirror.
TEST(RuntimeLayer, SelfTestFailsOnAMirrorThatDoesNotMatch) {
    KelCore_Init();
    struct Case {
        const char *what;
        void (*rearrange)(ClassImage &);
        int stage;
    } cases[] = {
        {"the live words", [](ClassImage &) {}, 0},
        {"a field more in front",
         [](ClassImage &image) {
             memmove(&image.words[1], &image.words[0], kWords * sizeof(void *));
             image.words[0] = nullptr;
         },
         1},
        {"a field less in front",
         [](ClassImage &image) {
             memmove(&image.words[0], &image.words[1], (kWords - 1) * sizeof(void *));
         },
         1},
        {"name and superclass exchanged",
         [](ClassImage &image) {
             std::swap(wordAt(image, offsetof(ZNRtClass, name)),
                       wordAt(image, offsetof(ZNRtClass, superclass)));
         },
         1},
        {"the class flag elsewhere",
         [](ClassImage &image) {
             wordAt(image, offsetof(ZNRtClass, info)) = (const void *)(uintptr_t)0x100;
         },
         1},
        {"the method lists elsewhere",
         [](ClassImage &image) {
             std::swap(wordAt(image, offsetof(ZNRtClass, methods)),
                       wordAt(image, offsetof(ZNRtClass, ivars)));
         },
         1},
    };
    for (Class cls : {[NSObject class], [NSString class], [NSMutableArray class]})
        for (const Case &c : cases) {
            ClassImage image = imageOf(cls);
            c.rearrange(image);
            EXPECT_EQ(ZNRt_SelfTestClassImage(image.words, cls), c.stage)
                << class_getName(cls) << ": " << c.what;
        }
    EXPECT_EQ(ZNRt_SelfTestClassImage((const void *)[NSObject class], [NSObject class]), 0);
    EXPECT_EQ(ZNRt_SelfTestClassImage((const void *)[NSObject class], [NSString class]), 1);
    EXPECT_EQ(ZNRt_SelfTestClassImage(nullptr, [NSObject class]), 1);
    EXPECT_EQ(
        ZNRt_SelfTestClassImage((const void *)[NSObject class], object_getClass([NSObject class])),
        1);
}

// The pool count read without a message agrees with GNUstep's own answer.
TEST(RuntimeLayer, PoolObjectCountIsGNUstepsCount) {
    NSAutoreleasePool *outer = [[NSAutoreleasePool alloc] init];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    EXPECT_EQ(ZNSend_PoolObjectCount(pool), 0);
    for (int k = 0; k < 3; k++)
        [[[NSObject alloc] init] autorelease];
    EXPECT_EQ(ZNSend_PoolObjectCount(pool), 3);
    EXPECT_EQ(ZNSend_PoolObjectCount(pool), (long)[pool autoreleaseCount]);
    EXPECT_EQ(ZNSend_PoolObjectCount(outer), 0);
    [pool emptyPool];
    EXPECT_EQ(ZNSend_PoolObjectCount(pool), 0);
    [pool release];
    [outer release];
}
