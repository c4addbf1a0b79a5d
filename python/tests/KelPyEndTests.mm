// Python's end met by another thread: a reference that a thread without
// the GIL drops while the main thread finalizes Python.  The drop hands
// the reference to Python's main thread with a pending call; this host
// holds that call back until the finalization has ended or a second has
// passed, so the finalization meets the drop half done.
#include "KelPyTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "OwnProcess.h"

namespace {

std::atomic<bool> sHoldBack{false};
std::atomic<bool> sHeldBack{false};
std::atomic<bool> sFinalized{false};
std::atomic<int> sInitializedAtCall{-1};

} // namespace

// The host's own definition: the bridge, linked in, calls this one.
extern "C" int Py_AddPendingCall(int (*function)(void *), void *argument) {
    using Real = int (*)(int (*)(void *), void *);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "Py_AddPendingCall"));
    if (sHoldBack.exchange(false)) {
        sHeldBack = true;
        for (int i = 0; i < 200 && !sFinalized; i++)
            usleep(5000);
        sInitializedAtCall = Py_IsInitialized();
    }
    return real(function, argument);
}

namespace {

TEST(KelPyEnd, AReferenceDroppedOnAnotherThreadWhilePythonEnds) {
    KEL_TEST_OWN_PROCESS();
    ASSERT_TRUE(KelPyTest_Module()); // this thread holds the GIL
    PyObject *list = PyList_New(0);
    ASSERT_TRUE(list);
    sHoldBack = true;
    std::thread other([list] { KelPy_DecRefLater(list); });
    while (!sHeldBack)
        usleep(1000);
    ASSERT_EQ(Py_FinalizeEx(), 0);
    sFinalized = true;
    other.join();
    // Python's end waited for the drop's use of the interpreter: it still
    // lived when the pending call was made.
    EXPECT_EQ(sInitializedAtCall, 1);
}

} // namespace
