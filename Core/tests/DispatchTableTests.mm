// Dispatch tables while other threads send: methods defined, redefined and
// removed, categories and new classes never free or replace a table that
// a lookup on another thread may be reading.
#include "MethodTestSupport.h"

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNClass.h>

#include "ZNRuntimeDispatch.h"
#include "ZNRuntimeMirrors.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Compiled classes whose answers the senders check while their tables change.
@interface ZNDTRaceBase : NSObject
- (long)answer;
@end
@implementation ZNDTRaceBase
- (long)answer {
    return 42;
}
@end
@interface ZNDTRaceSub : ZNDTRaceBase
- (long)subAnswer;
@end
@implementation ZNDTRaceSub
- (long)subAnswer {
    return 43;
}
@end

using namespace methodtest;

namespace {
// Sanitized runs are several times slower: fewer rounds prove the same.
#ifdef __SANITIZE_ADDRESS__
const int kRounds = 60;
#else
const int kRounds = 300;
#endif

std::string unique(const char *stem) {
    static int serial = 0;
    return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++serial);
}

Class defineClass(Class superclass, const std::string &name) {
    ZNDStrHolder err;
    Class cls = ZNClass_Create(superclass, name.c_str(), 0, err.get());
    EXPECT_TRUE(cls) << err.c_str();
    if (cls) {
        EXPECT_TRUE(ZNClass_Register(cls)); // the metaclass
    }
    return cls;
}

int threadsOfProcess() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// A thread that only keeps the process from being single-threaded.
class IdleThread {
  public:
    IdleThread()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              wake_.wait(lock, [this] { return done_; });
          }) {}
    ~IdleThread() { end(); }
    void end() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// What a lookup on another thread may hold of a class's table at any
// moment: the table, its index and the buckets it reaches.
struct Held {
    Class cls;
    ZNRtSparseArray *table;
    ZNRtBucket **indices;
    std::vector<ZNRtBucket *> buckets;

    explicit Held(Class c)
        : cls(c), table(ZNRt_TableOf(c)), indices(table->indices),
          buckets(indices, indices + table->capacity / 32) {}

    // Reads every word still held (a sanitized build reports a freed one)
    // and looks `selector` up through the old index as a late reader would.
    IMP readThrough(SEL selector) const {
        uintptr_t sum = 0;
        for (size_t i = 0; i < buckets.size(); i++) {
            sum += (uintptr_t)indices[i];
            for (void *entry : buckets[i]->elems)
                sum += (uintptr_t)entry;
        }
        EXPECT_NE(sum, 0u);
        uintptr_t index = ZNRt_SelectorIndex(selector);
        return (IMP)indices[(uint32_t)index]->elems[index >> 32];
    }
};

class DispatchTableTest : public MethodTest {};
} // namespace

TEST_F(DispatchTableTest, DefinitionsKeepTheTablesReadersHold) {
    Class base = defineClass([NSObject class], unique("ZNDTHeldBase"));
    Class sub = defineClass(base, unique("ZNDTHeldSub"));
    ASSERT_TRUE(sub);
    Class subMeta = object_getClass((id)sub);
    id instance = [[sub alloc] init]; // builds the tables of both sides
    ASSERT_TRUE(class_getMethodImplementation(subMeta, @selector(class)));
    const IMP hash = class_getMethodImplementation([NSObject class], @selector(hash));

    IdleThread other; // lookups might be running there
    std::vector<Held> held;
    for (Class cls : {base, sub, object_getClass((id)base), subMeta})
        held.emplace_back(cls);

    std::vector<std::string> fresh; // selectors registered after the tables were built
    for (int i = 0; i < 200; i++)
        fresh.push_back(unique("znDTFresh"));
    ZNMethodBatch *plain = nullptr, *more = nullptr;
    ZNMethodRecord *late = nullptr;
    IMP declared = nullptr;
    struct Case {
        const char *what;
        std::function<void()> change;
        std::function<bool()> seen;
    } cases[] = {
        {"methods of new selectors, beyond the tables' room",
         [&] {
             plain = ZNMethodBatch_New(base, &script, this);
             for (const std::string &name : fresh)
                 ZNMethod_NewRecord(sel_registerName(name.c_str()), "q@:", nullptr, plain);
             ZNDStrHolder err;
             ASSERT_EQ(ZNMethodBatch_Install(plain, err.get()), 0) << err.c_str();
         },
         [&] { return responds(instance, fresh.back().c_str()); }},
        {"a body given to a declared method",
         [&] {
             more = install(base, &script, this, {{"znDTLate", "q@:", nullptr}});
             late = ZNMethod_Record(base, sel_registerName("znDTLate"), 0);
             ASSERT_TRUE(late);
             declared = class_getMethodImplementation(sub, sel_registerName("znDTLate"));
             ZNMethod_SetHandle(late, handle(3));
         },
         [&] {
             return class_getMethodImplementation(sub, sel_registerName("znDTLate")) != declared;
         }},
        {"an override in the subclass",
         [&] {
             install(sub, &script, this, {{fresh[0].c_str(), "q@:", handle(4)}});
         },
         [&] { return impOf(sub, fresh[0].c_str()) != impOf(base, fresh[0].c_str()); }},
        {"a class method",
         [&] {
             install(object_getClass((id)base), &script, this, {{"znDTMeta", "q@:", handle(5)}});
         },
         [&] { return responds((id)sub, "znDTMeta"); }},
        {"a removed method",
         [&] {
             ZNDStrHolder err;
             ASSERT_EQ(ZNMethod_Remove(late, err.get()), 0) << err.c_str();
         },
         [&] { return !responds(instance, "znDTLate"); }},
        {"a removed list", [&] { ZNMethodBatch_Remove(plain); },
         [&] { return !responds(instance, fresh.back().c_str()); }},
        {"a category on NSObject",
         [&] {
             ZNCategoryRecord *record = ZNCategory_New([NSObject class], "Held", &script, this);
             ZNDStrHolder err;
             ASSERT_EQ(ZNCategory_AddMethod(record, sel_registerName("znDTCategory"),
                                            "q@:", handle(6), "", nullptr, 0, err.get()),
                       0);
             ASSERT_EQ(ZNCategory_Install(record, err.get()), 0) << err.c_str();
         },
         [&] { return responds(instance, "znDTCategory"); }},
        {"a flush of the caches", [&] { ZNClass_FlushCaches(base); },
         [&] { return responds(instance, "znDTCategory"); }},
        {"a new subclass, messaged",
         [&] { [[defineClass(sub, unique("ZNDTHeldNew")) alloc] release]; },
         [&] { return responds(instance, "znDTCategory"); }},
    };
    for (const Case &c : cases) {
        c.change();
        EXPECT_TRUE(c.seen()) << c.what;
        for (const Held &h : held) {
            EXPECT_EQ(ZNRt_TableOf(h.cls), h.table) << c.what << ": " << class_getName(h.cls);
            if (!class_isMetaClass(h.cls)) {
                EXPECT_EQ(h.readThrough(@selector(hash)), hash) << c.what;
            }
        }
    }
    // The grown tables' old indices wait for the other thread to end.
    size_t bytes = 0;
    EXPECT_GT(ZNRt_RetiredBlocks(&bytes), 0u);
    EXPECT_GT(bytes, 0u);
    other.end();
    ZNRt_ReclaimRetired();
    if (threadsOfProcess() == 1) {
        EXPECT_EQ(ZNRt_RetiredBlocks(nullptr), 0u);
    }
    ZNMethod_RemoveLists([NSObject class], nullptr, this, nullptr);
    [instance release];
}

namespace {
IMP asImp(long (*function)(id, SEL)) { return (IMP)(void (*)(void))function; }
const IMP strayOne = asImp(trampoline<1>);
const IMP strayTwo = asImp(trampoline<2>);
} // namespace

// method_setImplementation on a class not yet messaged writes into the one
// table all such classes share; a refresh takes the entry out again.
TEST_F(DispatchTableTest, RefreshClearsTheTableOfClassesNotYetMessaged) {
    Class changed = defineClass([NSObject class], unique("ZNDTStrayChanged"));
    Class bystander = defineClass([NSObject class], unique("ZNDTStrayBystander"));
    ASSERT_TRUE(bystander);
    SEL selector = sel_registerName("znDTStray");
    ASSERT_TRUE(class_addMethod(changed, selector, strayOne, "q@:"));
    Method method = class_getInstanceMethod(changed, selector);
    method_setImplementation(method, strayTwo);
    ZNClass_FlushCaches(changed);
    id quiet = class_createInstance(bystander, 0);
    EXPECT_FALSE([(NSObject *)quiet respondsToSelector:selector]);
    EXPECT_NE(class_getMethodImplementation(bystander, selector), strayTwo);
    EXPECT_EQ(class_getMethodImplementation(changed, selector), strayTwo);
    object_dispose(quiet);
}

namespace {
// The senders' side of the race: compiled sends, lookups and method-list
// walks on instances of the classes whose tables change.
struct Race {
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::atomic<long> sends{0};
    std::atomic<int> running{0};
    std::vector<id> objects;
    ZNDTRaceSub *sub = nil;

    // Mostly bare lookups, which read the tables and nothing else; every
    // so often real sends whose answers are known.
    void send() {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        long count = 0;
        SEL defined = sel_registerName("znDTRaceFixed");
        while (!stop.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 64; i++)
                for (id object : objects)
                    if (!objc_msg_lookup(object, @selector(hash)) ||
                        !objc_msg_lookup(object, @selector(answer)) ||
                        !objc_msg_lookup(object, @selector(isKindOfClass:)))
                        wrong++;
            for (id object : objects)
                if (([(NSObject *)object respondsToSelector:defined] && false) ||
                    ![(NSObject *)object isKindOfClass:[ZNDTRaceBase class]] ||
                    [(ZNDTRaceBase *)object answer] != 42)
                    wrong++;
            if ([sub subAnswer] != 43 ||
                !class_getInstanceMethod([ZNDTRaceSub class], @selector(answer)))
                wrong++;
            count++;
        }
        sends += count;
        [pool release];
        running--;
    }
};
Race *race = nullptr;
} // namespace

@interface ZNDTRaceRunner : NSObject
- (void)run:(id)unused;
@end
@implementation ZNDTRaceRunner
- (void)run:(id)unused {
    (void)unused;
    race->send();
}
@end

namespace {
// One round of the main thread's changes: a category on NSObject and one on
// the compiled base class (each with a new selector), class methods, a
// declared method given its body, a removal, a flush and a new subclass.
void defineRound(int round, FakeLang &script, std::vector<ZNMethodBatch *> &batches) {
    std::string fresh = "znDTRace" + std::to_string(round);
    for (Class cls : {[NSObject class], [ZNDTRaceBase class]}) {
        ZNCategoryRecord *record = ZNCategory_New(cls, "Race", &script, race);
        ZNCategory_AddMethod(record, sel_registerName(fresh.c_str()), "q@:", handle(1), "", nullptr,
                             0, nullptr);
        ZNCategory_AddMethod(record, sel_registerName("znDTRaceFixed"), "q@:", handle(2), "",
                             nullptr, 0, nullptr);
        ZNCategory_AddMethod(record, sel_registerName(fresh.c_str()), "q@:", handle(3), "", nullptr,
                             1, nullptr);
        ZNCategory_Install(record, nullptr);
    }
    batches.push_back(install([ZNDTRaceSub class], &script, race, {
        {"znDTRaceLate", "q@:", nullptr}, { fresh.c_str(), "q@:", nullptr }
    }));
    if (ZNMethodRecord *late =
            ZNMethod_Record([ZNDTRaceSub class], sel_registerName("znDTRaceLate"), 0))
        ZNMethod_SetHandle(late, handle(4));
    if (ZNMethodRecord *gone =
            ZNMethod_Record([ZNDTRaceSub class], sel_registerName(fresh.c_str()), 0))
        ZNMethod_Remove(gone, nullptr);
    if (batches.size() > 4) {
        ZNMethodBatch_Remove(batches.front());
        batches.erase(batches.begin());
    }
    if (round % 8 == 0) {
        ZNMethod_RemoveLists([NSObject class], nullptr, race, nullptr);
        ZNMethod_RemoveLists(object_getClass([NSObject class]), nullptr, race, nullptr);
        ZNMethod_RemoveLists([ZNDTRaceBase class], nullptr, race, nullptr);
    }
    ZNClass_FlushCaches([ZNDTRaceBase class]);
    Class fresher = defineClass([ZNDTRaceSub class], unique("ZNDTRaceNew"));
    [[[fresher alloc] init] release];
}

int raceChild() {
    alarm(120); // a hang ends the child too
    KelCore_Init();
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    race = new Race;
    Class plain = defineClass([ZNDTRaceSub class], unique("ZNDTRacePlain"));
    race->sub = [ZNDTRaceSub new];
    // Instances of classes below the ones the categories go to: a sender is
    // never held up by a table the refresh has not reached yet.
    race->objects = {race->sub, [plain new], [defineClass(plain, unique("ZNDTRaceLeaf")) new],
                     [defineClass([ZNDTRaceBase class], unique("ZNDTRaceSide")) new]};
    const int pthreads = 4, nsthreads = 2;
    std::vector<std::thread> threads;
    race->running = pthreads + nsthreads;
    for (int i = 0; i < pthreads; i++)
        threads.emplace_back([] { race->send(); });
    ZNDTRaceRunner *runner = [ZNDTRaceRunner new];
    for (int i = 0; i < nsthreads; i++)
        [NSThread detachNewThreadSelector:@selector(run:) toTarget:runner withObject:nil];
    FakeLang script;
    std::vector<ZNMethodBatch *> batches;
    for (int round = 0; round < kRounds; round++)
        defineRound(round, script, batches);
    race->stop = true;
    for (std::thread &t : threads)
        t.join();
    while (race->running > 0)
        usleep(1000);
    [pool release];
    return race->wrong == 0 && race->sends > 0 ? 0 : 3;
}
} // namespace

// The child's freed memory is filled (by the C library, or by the
// sanitizer's allocator in a sanitized build), so that a read of a freed
// table fails at once instead of finding stale but plausible words.
TEST(DispatchTableDeathTest, SendersSurviveDefinitionsOnTheirClasses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string options = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (options + ":max_free_fill_size=4096:free_fill_byte=255").c_str(), 1);
    setenv("MALLOC_PERTURB_", "165", 1);
    EXPECT_EXIT(exit(raceChild()), ::testing::ExitedWithCode(0), "");
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    unsetenv("MALLOC_PERTURB_");
}
