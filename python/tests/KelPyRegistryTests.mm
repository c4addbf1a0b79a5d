// Identity: one wrapper per id, deallocation seen from any thread, one
// proxy per Python value while it lives, pools of threads entering from
// Python, and Python references dropped after finalisation.
#include "KelPyTestSupport.h"

#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "OwnProcess.h"
#include "objects/KelPyObjects.h"

namespace {

class KelPyRegistry : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(KelPyTest_Module()); }
};

std::string isBad(PyObject *wrapper) {
    PyObject *result = PyObject_CallMethod(KelPyTest_Module(), "is_bad", "O", wrapper);
    std::string text = KelPyTest_Str(result);
    Py_XDECREF(result);
    return text;
}

TEST_F(KelPyRegistry, OneWrapperPerId) {
    NSObject *object = [[NSObject new] autorelease];
    PyObject *first = KelPy_WrapperForId(object, nullptr);
    ASSERT_TRUE(first);
    Py_ssize_t count = Py_REFCNT(first);
    PyObject *second = KelPy_WrapperForId(object, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Py_REFCNT(first), count + 1);
    EXPECT_EQ(KelPy_LookupId(object), first);
    EXPECT_EQ(KelPy_IdForObject(first, nullptr), object);
    Py_DECREF(second);
    Py_DECREF(first);
    // The freed wrapper took its entry with it.
    EXPECT_EQ(KelPy_LookupId(object), nullptr);

    // nil has a wrapper like any other id; None is nil without a table.
    PyObject *nilWrapper = KelPy_WrapperForId(nil, nullptr);
    ASSERT_TRUE(nilWrapper);
    EXPECT_EQ(KelPy_IdForObject(nilWrapper, nullptr), nil);
    EXPECT_EQ(KelPy_IdForObject(Py_None, nullptr), nil);
    Py_DECREF(nilWrapper);
}

TEST_F(KelPyRegistry, DeallocationOnAnotherThreadMarksTheWrapper) {
    NSObject *object = [NSObject new];
    PyObject *wrapper = KelPy_WrapperForId(object, nullptr);
    ASSERT_TRUE(wrapper);
    EXPECT_EQ([object retainCount], 2u);
    // This thread holds the GIL meanwhile: the observer must not need it.
    std::thread freeing([object] {
        [object release];
        [object release];
    });
    freeing.join();
    EXPECT_EQ(isBad(wrapper), "Dealloc'ed object");
    ZNDStrHolder err;
    EXPECT_EQ(KelPy_IdForObject(wrapper, &err), ZNID_FAILED);
    EXPECT_STREQ(err.c_str(), "Dealloc'ed object");
    std::string printed = KelPyTest_Str(PyObject_Repr(wrapper));
    EXPECT_EQ(printed, "<Bad KelPy object: Dealloc'ed object>");
    Py_DECREF(wrapper); // sends nothing to the freed object
}

// The id table through growth and shrinking: every wrapper is found again
// as itself, an object freed while wrapped marks its wrapper and leaves no
// entry, and the others keep theirs until their wrappers go.
TEST_F(KelPyRegistry, ManyWrappersKeepTheirIdentityThroughGrowthAndFrees) {
    constexpr int kCount = 5000;
    std::vector<NSObject *> objects;
    std::vector<PyObject *> wrappers;
    for (int k = 0; k < kCount; k++) {
        objects.push_back([NSObject new]);
        wrappers.push_back(KelPy_WrapperForId(objects.back(), nullptr));
        ASSERT_TRUE(wrappers.back());
    }
    for (int k = 0; k < kCount; k++) {
        PyObject *again = KelPy_WrapperForId(objects[k], nullptr);
        ASSERT_EQ(again, wrappers[k]) << k;
        Py_DECREF(again);
    }
    for (int k = 0; k < kCount; k += 2) {
        [objects[k] release];
        [objects[k] release]; // freed under its wrapper
    }
    for (int k = 0; k < kCount; k++) {
        ZNDStrHolder err;
        if (k % 2 == 0) {
            ASSERT_EQ(KelPy_IdForObject(wrappers[k], &err), ZNID_FAILED) << k;
            EXPECT_STREQ(err.c_str(), "Dealloc'ed object");
        } else {
            ASSERT_EQ(KelPy_LookupId(objects[k]), wrappers[k]) << k;
        }
    }
    for (int k = 0; k < kCount; k++)
        Py_DECREF(wrappers[k]);
    for (int k = 1; k < kCount; k += 2) {
        EXPECT_EQ(KelPy_LookupId(objects[k]), nullptr) << k;
        [objects[k] release];
    }
}

// The registry's lock under contention: threads free wrapped objects (their
// observer takes the lock, not the GIL) while this thread wraps, looks up
// and drops others, which grows and shrinks the same table.
TEST_F(KelPyRegistry, FreesOnOtherThreadsWhileThisOneWraps) {
    constexpr int kThreads = 4, kEach = 4000;
    std::vector<NSObject *> freed;
    std::vector<PyObject *> marked;
    for (int k = 0; k < kThreads * kEach; k++) {
        freed.push_back([NSObject new]);
        marked.push_back(KelPy_WrapperForId(freed.back(), nullptr));
        ASSERT_TRUE(marked.back());
    }
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int k = t * kEach; k < (t + 1) * kEach; k++) {
                [freed[k] release];
                [freed[k] release]; // freed under its wrapper
            }
            done++;
        });
    go.store(true);
    int wrong = 0;
    while (done.load() < kThreads) {
        NSObject *objects[4];
        PyObject *wrappers[4];
        for (int k = 0; k < 4; k++) {
            objects[k] = [NSObject new];
            wrappers[k] = KelPy_WrapperForId(objects[k], nullptr);
        }
        for (int k = 0; k < 4; k++) {
            wrong += !wrappers[k] || KelPy_LookupId(objects[k]) != wrappers[k];
            Py_XDECREF(wrappers[k]);
            wrong += KelPy_LookupId(objects[k]) != nullptr;
            [objects[k] release];
        }
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    for (size_t k = 0; k < marked.size(); k++) {
        ASSERT_EQ(isBad(marked[k]), "Dealloc'ed object") << k;
        Py_DECREF(marked[k]);
    }
}

// A wrapper bound to another id keeps its own when that other object goes.
TEST_F(KelPyRegistry, AWrapperBoundToAnotherIdKeepsItsOwn) {
    NSObject *own = [[NSObject new] autorelease];
    NSObject *other = [NSObject new];
    PyObject *wrapper = KelPy_WrapperForId(own, nullptr);
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(KelPy_Bind(other, wrapper), 1);
    EXPECT_EQ(KelPy_LookupId(other), wrapper);
    [other release];
    EXPECT_EQ(KelPy_LookupId(other), nullptr);
    EXPECT_EQ(KelPy_IdForObject(wrapper, nullptr), own);
    EXPECT_EQ(KelPy_LookupId(own), wrapper);
    KelPy_Unbind(wrapper);
    Py_DECREF(wrapper);
    EXPECT_EQ(KelPy_LookupId(own), nullptr);
}

TEST_F(KelPyRegistry, OneProxyPerValueWhileItLives) {
    PyObject *list = PyList_New(0);
    Py_ssize_t count = Py_REFCNT(list);
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    id proxy = KelPy_IdOrProxyForObject(list, nullptr);
    ASSERT_NE(proxy, ZNID_FAILED);
    EXPECT_EQ(KelPy_IdOrProxyForObject(list, nullptr), proxy);
    EXPECT_EQ(KelPy_IdForObject(list, nullptr), proxy);
    EXPECT_EQ(KelPy_ProxyValue(proxy), list);
    EXPECT_EQ(Py_REFCNT(list), count + 1);
    [pool release];
    EXPECT_EQ(Py_REFCNT(list), count);
    ZNDStrHolder err;
    EXPECT_EQ(KelPy_IdForObject(list, &err), ZNID_FAILED);
    EXPECT_STREQ(err.c_str(), "not an KelPy object");
    Py_DECREF(list);
}

std::atomic<int> sThreadsWithPool{0};

TEST_F(KelPyRegistry, BindAndUnbind) {
    NSObject *object = [[NSObject new] autorelease];
    PyObject *wrapper = KelPy_WrapperForId(object, nullptr);
    PyObject *instance = PyDict_New(); // stands for a Python instance
    EXPECT_EQ(KelPy_Bind(object, instance), 1);
    // The binding replaces the wrapper's entry; the wrapper keeps its id.
    EXPECT_EQ(KelPy_LookupId(object), instance);
    EXPECT_EQ(KelPy_IdForObject(instance, nullptr), object);
    EXPECT_EQ(KelPy_IdForObject(wrapper, nullptr), object);
    PyObject *again = KelPy_WrapperForId(object, nullptr);
    EXPECT_EQ(again, instance);
    Py_XDECREF(again);
    Py_DECREF(wrapper); // leaves the binding alone
    EXPECT_EQ(KelPy_LookupId(object), instance);
    EXPECT_EQ(KelPy_Unbind(instance), object);
    EXPECT_EQ(KelPy_LookupId(object), nullptr);
    EXPECT_EQ(KelPy_IdForObject(instance, nullptr), ZNID_FAILED);
    EXPECT_EQ(KelPy_Unbind(instance), ZNID_FAILED);
    Py_DECREF(instance);
}

TEST_F(KelPyRegistry, TemporariesOfCallsDoNotGatherInTheThreadsPool) {
    NSMutableArray *array = [NSMutableArray arrayWithObject:@"x"];
    PyObject *wrapper = KelPy_WrapperForId(array, nullptr);
    ASSERT_TRUE(wrapper);
    NSAutoreleasePool *pool = [NSAutoreleasePool currentPool];
    unsigned before = [pool autoreleaseCount];
    for (int i = 0; i < 10; i++) {
        PyObject *text = PyObject_Str(wrapper);
        ASSERT_TRUE(text);
        Py_DECREF(text);
        PyObject *found = PyObject_CallMethod(KelPyTest_Module(), "class_get", "s", "NSArray");
        ASSERT_TRUE(found);
        Py_DECREF(found);
    }
    EXPECT_EQ([pool autoreleaseCount], before);
    Py_DECREF(wrapper);
}

// A thread that enters Python, uses Foundation through KelPy and ends.
void *useFoundation(void *) {
    PyGILState_STATE state = PyGILState_Ensure();
    PyObject *names = KelPyTest_Run("for i in range(20):\n"
                                    "    KelPy.obj(b'bytes')\n"
                                    "    KelPy.class_get('NSObject')\n");
    Py_XDECREF(names);
    if ([NSAutoreleasePool currentPool])
        sThreadsWithPool++;
    PyGILState_Release(state);
    return nullptr;
}

TEST_F(KelPyRegistry, ShortThreadsLeakNoPools) {
    long pools = KelPy_LastingPoolCount();
    int records = ZNThread_RecordCount();
    std::vector<pthread_t> threads(40);
    int started = 0;
    // The threads need the GIL, which this thread holds between tests.
    PyThreadState *self = PyEval_SaveThread();
    for (pthread_t &t : threads)
        started += pthread_create(&t, nullptr, useFoundation, nullptr) == 0;
    for (int i = 0; i < started; i++)
        pthread_join(threads[i], nullptr);
    PyEval_RestoreThread(self);
    ASSERT_EQ(started, 40);
    EXPECT_EQ(sThreadsWithPool.load(), 40);
    EXPECT_EQ(KelPy_LastingPoolCount(), pools);
    EXPECT_EQ(ZNThread_RecordCount(), records);
}

// A thread entering while a pool of its host's is current, then again once
// that pool went: the host's pool served, and the second entry gives the
// thread its lasting pool.
void *hostPoolEnds(void *out) {
    int *seen = static_cast<int *>(out);
    PyGILState_STATE state = PyGILState_Ensure();
    const char *code = "KelPy.lookup('NSString').stringWithUTF8String_.__RAW__('ab').length()\n";
    NSAutoreleasePool *host = [NSAutoreleasePool new];
    for (int i = 0; i < 2; i++)
        Py_XDECREF(KelPyTest_Run(code));
    seen[0] = KelPy_HasLastingPool(ZNThread_Find());
    [host release];
    Py_XDECREF(KelPyTest_Run(code));
    seen[1] = KelPy_HasLastingPool(ZNThread_Find());
    seen[2] = [NSAutoreleasePool currentPool] != nil;
    PyGILState_Release(state);
    return nullptr;
}

TEST_F(KelPyRegistry, EntryAfterTheHostsPoolWentMakesTheLastingPool) {
    long pools = KelPy_LastingPoolCount();
    int seen[3] = {-1, -1, -1};
    PyThreadState *self = PyEval_SaveThread();
    pthread_t thread;
    bool started = pthread_create(&thread, nullptr, hostPoolEnds, seen) == 0;
    if (started)
        pthread_join(thread, nullptr);
    PyEval_RestoreThread(self);
    ASSERT_TRUE(started);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 1);
    EXPECT_EQ(KelPy_LastingPoolCount(), pools);
}

TEST_F(KelPyRegistry, ReferencesDroppedAfterFinalisationAreLeftAlone) {
    KEL_TEST_OWN_PROCESS();
    PyObject *list = PyList_New(0);
    id proxy = [KelPy_IdOrProxyForObject(list, nullptr) retain];
    Py_DECREF(list); // the proxy holds the last reference
    ASSERT_EQ(Py_FinalizeEx(), 0);
    [proxy release]; // Python is gone: the reference is dropped untouched
    SUCCEED();
}

} // namespace
