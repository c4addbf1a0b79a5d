// Checks of object pointers, of objects against types and of C addresses.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "Fixtures.h"
#include "IdFixtures.h"
#include "ZNRuntimeMirrors.h"

#include <objc/runtime.h>
#include <stdio.h>
#include <string>
#include <string.h>
#include <atomic>
#include <thread>
#include <vector>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

// The probe's reads, counted: the executable's definition comes before the
// C library's for the core's calls.
static std::atomic<int> probeReads{0};
extern "C" ssize_t process_vm_readv(pid_t pid, const struct iovec *local, unsigned long localCount,
                                    const struct iovec *remote, unsigned long remoteCount,
                                    unsigned long flags) {
    probeReads++;
    return syscall(SYS_process_vm_readv, pid, local, localCount, remote, remoteCount, flags);
}

namespace {
class IdCheck : public ::testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
    void TearDown() override {
        if (page_)
            munmap(page_, (size_t)getpagesize());
    }
    // A page that cannot be read.
    void *unreadable() {
        if (!page_)
            page_ =
                mmap(nullptr, (size_t)getpagesize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return page_ == MAP_FAILED ? nullptr : page_;
    }

  private:
    void *page_ = nullptr;
};

std::string hex(const void *p) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "0x%lx", (unsigned long)p);
    return buffer;
}

// Room for a fake object or class, aligned like a real one.
struct alignas(16) Fake {
    const void *words[16];
};
} // namespace

TEST_F(IdCheck, ReasonsForWhatIsNoObject) {
    void *page = unreadable();
    ASSERT_NE(page, nullptr);
    Fake loop{}; // a "class" that is its own class, without class flags
    loop.words[0] = &loop;
    Fake flagged{}; // a class under construction: flags, and a real metaclass
    flagged.words[0] = object_getClass((id)[NSObject class]);
    ZNRt_ClassMirror((Class)&flagged)->info = ZNRT_CLS_CLASS;
    Fake viaLoop{}; // a class whose own class is that loop
    viaLoop.words[0] = &loop;

    struct Case {
        const void *isa;
        const char *reason;
    } cases[] = {
        {(const void *)(uintptr_t)0xdeadface, "freed object"},
        {(const void *)objc_lookUpClass("NSZombie"), "freed object"},
        {nullptr, "illegal id pointer"},
        {(const void *)(uintptr_t)0x1001, "illegal id pointer"},
        {page, "illegal class"},
        {&loop, "illegal class"},
        {&viaLoop, "illegal class"},
        {&flagged, nullptr},
        {(const void *)[FXCounter class], nullptr},
    };
    for (const Case &c : cases) {
        Fake object{};
        object.words[0] = c.isa;
        const char *reason = ZNId_Check((id)&object);
        EXPECT_STREQ(reason, c.reason) << "isa " << c.isa;
    }
    EXPECT_STREQ(ZNId_Check((id)&loop), "not an object nor a class");
}

TEST_F(IdCheck, UnreadableAndMisalignedPointers) {
    void *page = unreadable();
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(ZNId_Check((id)page), "illegal id pointer");
    EXPECT_EQ(std::string(ZNId_Name((id)page)), "<BAD " + hex(page) + ": illegal id pointer>");
    char buffer[32] = {};
    EXPECT_STREQ(ZNId_Check((id)(buffer + 4)), "illegal id pointer");
    EXPECT_STREQ(ZNId_Check(ZNID_FAILED), "illegal id pointer");
    EXPECT_EQ(ZNId_Check(nil), nullptr);
}

TEST_F(IdCheck, ValidObjectsAndClasses) {
    ZNOpt_RegisterAllIds = 0;
    FXCounter *unregistered = [[FXCounter new] autorelease];
    ZNOpt_RegisterAllIds = 1;
    ASSERT_FALSE(ZNId_Lookup(unregistered));
    for (id object : {
             (id) unregistered, (id)[[FXCounter new] autorelease], (id)[FXCounter class],
                 (id)object_getClass((id)[FXCounter class]), (id) @"constant",
                 (id) @protocol(FXSampleProtocol)
         })
        EXPECT_EQ(ZNId_Check(object), nullptr) << object_getClassName(object);
}

// An object the registry does not hold is read through the probe once, and
// again only once it was deallocated; an instance of a class not rooted in
// NSObject (whose deallocation the registry does not see) at every check.
TEST_F(IdCheck, UnregisteredObjectsAreReadOnceWhileTheyLive) {
    ZNOpt_RegisterAllIds = 0;
    FXCounter *loose = [FXCounter new];
    ZNOpt_RegisterAllIds = 1;
    ASSERT_FALSE(ZNId_Lookup(loose));
    int before = probeReads;
    EXPECT_EQ(ZNId_Check(loose), nullptr);
    if (probeReads == before)
        GTEST_SKIP() << "the probe does not read with process_vm_readv here";
    int read = probeReads;
    for (int k = 0; k < 10; k++)
        EXPECT_EQ(ZNId_Check(loose), nullptr);
    EXPECT_EQ(probeReads, read);
    [loose release];
    ZNId_Check(loose); // freed: read again, whatever it finds there now
    EXPECT_GT(probeReads, read);

    Class root = objc_allocateClassPair(Nil, "IdCheckOwnRoot", 0);
    ASSERT_TRUE(root);
    objc_registerClassPair(root);
    id rooted = class_createInstance(root, 0);
    read = probeReads;
    EXPECT_EQ(ZNId_Check(rooted), nullptr);
    EXPECT_EQ(ZNId_Check(rooted), nullptr);
    EXPECT_EQ(probeReads, read + 2);
    object_dispose(rooted);
}

// Threads checking unregistered objects that others make and deallocate
// meanwhile, and one that lives throughout: every live object reads sound.
TEST_F(IdCheck, ThreadsCheckingObjectsThatComeAndGo) {
    constexpr int kThreads = 4, kRounds = 2000;
    ZNOpt_RegisterAllIds = 0;
    FXCounter *lasting = [FXCounter new];
    std::atomic<int> unsound{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&] {
            NSAutoreleasePool *pool = [NSAutoreleasePool new];
            for (int k = 0; k < kRounds; k++) {
                FXCounter *made = [FXCounter new];
                if (ZNId_Check(made) || ZNId_Check(lasting))
                    unsound++;
                [made release];
            }
            [pool release];
        });
    for (std::thread &t : threads)
        t.join();
    ZNOpt_RegisterAllIds = 1;
    EXPECT_EQ(unsound.load(), 0);
    [lasting release];
}

// A class made after the check has listed the runtime's classes, and an
// unregistered instance of it.
TEST_F(IdCheck, ClassesMadeLaterAndTheirInstances) {
    EXPECT_EQ(ZNId_Check((id) @"listed now"), nullptr);
    Class made = objc_allocateClassPair([FXCounter class], "IdCheckMadeLater", 0);
    ASSERT_TRUE(made);
    objc_registerClassPair(made);
    ZNOpt_RegisterAllIds = 0;
    id instance = [[(id)made new] autorelease];
    ZNOpt_RegisterAllIds = 1;
    ASSERT_FALSE(ZNId_Lookup(instance));
    EXPECT_EQ(ZNId_Check(instance), nullptr);
    EXPECT_EQ(ZNId_Check((id)made), nullptr);
    EXPECT_EQ(ZNId_Check((id)object_getClass((id)made)), nullptr);
}

// A forked child reads its own memory, not its parent's: a page the parent
// still has is unreadable in the child once the child unmapped it.
TEST_F(IdCheck, ReadsInAForkedChildAreTheChildsOwn) {
    size_t page = (size_t)getpagesize();
    char *mapped = static_cast<char *>(
        mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_EQ(ZNAddr_CheckReadable(mapped, 8), nullptr); // the process id is known before fork
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        munmap(mapped, page);
        _exit(ZNAddr_CheckReadable(mapped, 8) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ZNAddr_CheckReadable(mapped, 8), nullptr);
    munmap(mapped, page);
}

TEST_F(IdCheck, FreedObjectIsNamedBad) {
    Fake object{};
    object.words[0] = (const void *)(uintptr_t)0xdeadface;
    EXPECT_EQ(std::string(ZNId_Name((id)&object)), "<BAD " + hex(&object) + ": freed object>");
}

TEST_F(IdCheck, ObjectsAgainstTypes) {
    id counter = [[FXCounter new] autorelease];
    id child = [[FXConformingChild new] autorelease];
    id cls = (id)[FXCounter class];
    std::string counterName = ZNId_Name(counter);
    Fake freed{};
    freed.words[0] = (const void *)(uintptr_t)0xdeadface;
    std::string freedName = ZNId_Name((id)&freed);
    struct Case {
        id object;
        const char *type;
        std::string message; // empty: fits
    } cases[] = {
        {cls, "#", ""},
        {(id)object_getClass(cls), "#", ""},
        {nil, "#", ""},
        {counter, "#", "arg: " + counterName + " is not a class"},
        {child, "@\"<FXSampleProtocol>\"", ""},
        {(id)[FXConforming class], "@\"<FXSampleProtocol>\"", ""},
        {counter, "@\"<FXSampleProtocol>\"",
         "arg: " + counterName + " does not conform to protocol FXSampleProtocol"},
        {counter, "@\"NSObject\"", ""},
        {counter, "r@\"FXCounter\"", ""},
        {counter, "@\"NSString\"", "arg: " + counterName + " is not a kind of NSString"},
        {counter, "@'NSString'", "arg: " + counterName + " is not a kind of NSString"},
        {counter, "@'<FXSampleProtocol>'",
         "arg: " + counterName + " does not conform to protocol FXSampleProtocol"},
        {counter, "@'FXCounter'", ""},
        {counter, "@\"NoSuchClass\"", "arg: " + counterName + " is not a kind of NoSuchClass"},
        {(id)&freed, "@\"NSObject\"", "arg: " + freedName + " is not a kind of NSObject"},
        {nil, "@\"NSString\"", ""},
        {counter, "@", ""},
        {counter, "i", ""},
    };
    for (const Case &c : cases) {
        ZNDStrHolder err;
        int result = ZNId_CheckType(c.object, c.type, "arg: ", &err);
        EXPECT_EQ(result, c.message.empty() ? 0 : 1) << c.type << " " << c.message;
        EXPECT_EQ(std::string(err.c_str()), c.message) << c.type;
    }
}

TEST_F(IdCheck, Addresses) {
    alignas(16) char buffer[32];
    struct Case {
        const char *type;
        const void *address;
        const char *reason;
    } cases[] = {
        {"i", nullptr, "NULL pointer"},
        {"", nullptr, "NULL pointer"},
        {"i", buffer + 4, nullptr},
        {"i", buffer + 2, "illegal address"},
        {"d", buffer + 4, "illegal address"},
        {"^v", buffer + 8, nullptr},
        {"c", buffer + 1, nullptr},
        {"b0I3", buffer + 1, nullptr},
        {"", buffer + 1, nullptr},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(ZNAddr_Check(c.type, c.address), c.reason) << c.type;
    EXPECT_STREQ(ZNAddr_CheckNull("i", nullptr), "NULL address");
    EXPECT_EQ(ZNAddr_CheckNull("i", buffer + 1), nullptr);
}

// Readable ranges, probed page by page: a range that runs into a page
// without access is refused wherever the page starts.
TEST_F(IdCheck, ReadableRanges) {
    size_t page = (size_t)getpagesize();
    char *pages = static_cast<char *>(
        mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + 2 * page, page, PROT_NONE), 0);
    struct Case {
        const void *address;
        size_t size;
        const char *reason;
    } cases[] = {
        {pages, 2 * page, nullptr},
        {pages + 1, 0, nullptr},
        {pages + page - 1, page + 1, nullptr},
        {pages, 2 * page + 1, "illegal address"},
        {pages + 2 * page - 4, 8, "illegal address"},
        {pages + 2 * page, 1, "illegal address"},
        {nullptr, 4, "NULL pointer"},
        {reinterpret_cast<void *>(16), 4, "illegal address"},
        {reinterpret_cast<void *>(UINTPTR_MAX - 3), 8, "illegal address"},
        {reinterpret_cast<void *>(UINTPTR_MAX - 3), 4, "illegal address"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(ZNAddr_CheckReadable(c.address, c.size), c.reason)
            << c.address << " " << c.size;
    munmap(pages, 3 * page);
}

// Kinds come from the class structures: objects that answer no message
// (a bare root class's, a proxy's) and protocols are asked nothing.
TEST_F(IdCheck, KindsAreAskedOfTheRuntime) {
    Class bare = objc_allocateClassPair(Nil, "ICBareRoot", 0);
    ASSERT_NE(bare, Nil);
    ASSERT_TRUE(class_addIvar(bare, "isa", sizeof(Class), 3, "#"));
    objc_registerClassPair(bare);
    id bareObject = class_createInstance(bare, 0);
    id proxy = [NSProxy alloc]; // forwards every message it gets, which raises
    id protocol = (id)objc_getProtocol("NSCopying");
    ASSERT_NE(protocol, nil);
    struct Case {
        id object;
        Class cls;
        int expected;
    } cases[] = {
        {bareObject, bare, 1},
        {bareObject, [NSObject class], 0},
        {proxy, [NSProxy class], 1},
        {proxy, [NSArray class], 0},
        {proxy, [NSObject class], 0},
        {protocol, ZNProtocolClass, 1},
        {protocol, [NSString class], 0},
        {@"text", [NSString class], 1},
        // A class object is an instance of its metaclass and the metaclasses above.
        {(id)[NSString class], [NSString class], 0},
        {(id)[NSString class], object_getClass((id)[NSObject class]), 1},
        {nil, [NSObject class], 0},
        {@"text", Nil, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZNId_IsKindOf(c.object, c.cls), c.expected)
            << class_getName(object_getClass(c.object)) << " / "
            << (c.cls ? class_getName(c.cls) : "Nil");
    EXPECT_TRUE(ZNClass_InheritsFrom(bare, bare));
    EXPECT_FALSE(ZNClass_InheritsFrom(bare, [NSObject class]));
    EXPECT_TRUE(ZNClass_InheritsFrom([NSMutableString class], [NSString class]));
    EXPECT_FALSE(ZNClass_InheritsFrom([NSString class], [NSMutableString class]));
    EXPECT_FALSE(ZNClass_InheritsFrom([NSProxy class], [NSObject class]));
    EXPECT_FALSE(ZNClass_InheritsFrom(Nil, [NSObject class]));
    object_dispose(bareObject);
    NSDeallocateObject(proxy);
}
