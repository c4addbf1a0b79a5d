// For a test of what happens once per process (start-up, a first lookup,
// a scan), of changes that cannot be undone, or of the command line: the
// test runs again in a new process of the same executable, and the result
// there is its result here.  A test without arguments runs where it is
// when it is the only test of its process.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

enum KelTestPlace {
    KelTestRunsHere,     // this process is the test's own: go on
    KelTestRanElsewhere, // the test ran in a new process (a failure there is reported)
    KelTestSkipped       // the test skipped itself in the new process
};

// Where the current test runs; the new process gets `arguments` after the
// executable's own.  It fails when the test did not run there.
KelTestPlace KelTest_OwnProcess(std::initializer_list<const char *> arguments = {});
// For a test in two halves, the second in another process (what one process
// stores, another reads): whether this is that process.
bool KelTest_InOwnProcess();
// Runs the current test again in a new process, also when it is the only
// test here; as KelTest_OwnProcess.
KelTestPlace KelTest_NewProcess(std::initializer_list<const char *> arguments = {});
// The arguments the executable was given that are not GoogleTest's.
void KelTest_SetArguments(int argc, char **argv);

// The first statement of such a test; the arguments are optional.
#define KEL_TEST_OWN_PROCESS(...)                                                                  \
    switch (KelTest_OwnProcess({__VA_ARGS__})) {                                                   \
    case KelTestRunsHere: break;                                                                   \
    case KelTestSkipped: GTEST_SKIP() << "skipped in its own process";                             \
    case KelTestRanElsewhere: return;                                                              \
    }
