// The runtime locator: a Python that the system starts has KelPy built in,
// parses no arguments and leaves the host's signal handlers alone.
#include "KelPyTestSupport.h"

#import <PyNest/ZNPyRuntime.h>

#include <gtest/gtest.h>

#include <csignal>

#include "OwnProcess.h"

namespace {

void hostHandler(int) {}

TEST(KelPyRuntime, StartsPythonWithTheBridgeBuiltIn) {
    KEL_TEST_OWN_PROCESS();
    ASSERT_FALSE(Py_IsInitialized());
    signal(SIGINT, hostHandler);
    [ZNPyRuntime pyRuntime];
    [ZNPyRuntime pyRuntime]; // a second call enters the table once
    PyConfig *config = ZNPyRuntime_Config();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->parse_argv, 0);
    EXPECT_EQ(config->install_signal_handlers, 0);
    const char *err = nullptr;
    ASSERT_EQ(ZNPyRuntime_Start(&err), 0) << err;
    EXPECT_EQ(signal(SIGINT, SIG_DFL), hostHandler);
    PyObject *names = KelPyTest_Run("import sys\n"
                                    "count = sys.builtin_module_names.count('KelPy')\n"
                                    "builtin = KelPy.__spec__.origin\n");
    ASSERT_TRUE(names);
    EXPECT_EQ(PyLong_AsLong(KelPyTest_Get(names, "count")), 1);
    EXPECT_EQ(KelPyTest_Str(KelPyTest_Get(names, "builtin")), "built-in");
    Py_DECREF(names);
    // Once Python runs, the locator leaves it alone.
    [ZNPyRuntime pyRuntime];
    EXPECT_EQ(ZNPyRuntime_Start(&err), 0);
}

} // namespace
