/*
 * Child processes and temporary files of the platform layer.  Programs are
 * started by absolute path with an argument vector, never through a shell.
 */
#ifndef KELCORE_ZNPLATFORMPROCESS_H
#define KELCORE_ZNPLATFORMPROCESS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The absolute path of the C preprocessor. */
const char *ZNPlat_PreprocessorPath(void);

/*
 * Runs `path` with the null-terminated `argv` (argv[0] included), standard
 * input from /dev/null, standard output and error into the given files
 * (truncated; null leaves the stream as it is), and waits for it.  0 with
 * *status set to its exit status (128 + the signal number when a signal
 * ended it), or -1 with errno when it could not be started or waited for.
 */
int ZNPlat_RunProgram(const char *path, char *const argv[], const char *stdoutPath,
                      const char *stderrPath, int *status);

/*
 * Creates a new empty file, readable and writable by the user only, with
 * a unique name in the temporary directory ($TMPDIR when absolute, else
 * /tmp): `name` (null: "kel") and six random characters, made with
 * mkstemp.  Its path goes into buffer.  0, or -1 with errno.
 */
int ZNPlat_MakeTempFile(char *buffer, size_t size, const char *name);

#ifdef __cplusplus
}
#endif

#endif
