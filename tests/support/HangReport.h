// A test process that has not ended after a while prints the stacks of all
// its threads (through gdb, when there is one) and ends, so a run that hangs
// shows where instead of only timing out.
#pragma once

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

inline void KelTest_ReportHangAfter(unsigned seconds) {
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    std::thread([seconds] {
        sleep(seconds);
        fprintf(stderr, "HANG: still running after %u s; the threads' stacks follow\n", seconds);
        fflush(stderr);
        std::string command = "command -v gdb >/dev/null && gdb -p " + std::to_string(getpid()) +
                              " -batch -nx -ex 'thread apply all bt' </dev/null 1>&2";
        if (system(command.c_str()) != 0)
            fprintf(stderr, "HANG: no stacks (gdb is missing or could not attach)\n");
        _exit(4);
    }).detach();
}
