/*
 * Child processes of the platform layer.  Programs are started by absolute
 * path with an argument vector, never through a shell, and talk to the
 * caller through pipes only: no file name is ever handed over.
 */
#ifndef KELCORE_ZNPLATFORMPROCESS_H
#define KELCORE_ZNPLATFORMPROCESS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The absolute path of the C preprocessor. */
const char *ZNPlat_PreprocessorPath(void);

/* How a program is run by ZNPlat_RunProgram and what bounds it. */
typedef struct ZNPlatRun {
    const char *input;  /* given on standard input; null: /dev/null */
    size_t inputLength; /* bytes of input */
    /* Each piece of standard output (stream 1) or error (stream 2); a
     * non-zero answer stops the program. */
    int (*sink)(void *context, int stream, const char *bytes, size_t length);
    void *context;
    size_t maxOutput;   /* bytes of output and error together; 0: no bound */
    size_t maxMemory;   /* resident bytes of the program and its children; 0: no bound */
    int timeoutSeconds; /* 0 or less: no bound */
} ZNPlatRun;

/* Why ZNPlat_RunProgram stopped a program. */
enum {
    ZNPLAT_RUN_DONE = 0,
    ZNPLAT_RUN_TOO_MUCH_OUTPUT = 1,
    ZNPLAT_RUN_TOO_MUCH_MEMORY = 2,
    ZNPLAT_RUN_TIMED_OUT = 3,
    ZNPLAT_RUN_SINK_STOPPED = 4,
};

/*
 * Runs `path` with the null-terminated `argv` (argv[0] included) in a
 * process group of its own, feeds it `run->input`, hands its output and
 * error to the sink as they come, and waits for it.  A program that goes
 * past a bound, or that the sink stops, is killed with its whole group.
 * 0 with *outcome (ZNPLAT_RUN_...) and, when it ended by itself, *status
 * set to its exit status (128 + the signal number when a signal ended it);
 * or -1 with errno when it could not be started or waited for.
 */
int ZNPlat_RunProgram(const char *path, char *const argv[], const ZNPlatRun *run, int *outcome,
                      int *status);

#ifdef __cplusplus
}
#endif

#endif
