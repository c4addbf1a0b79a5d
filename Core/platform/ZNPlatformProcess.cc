// Child processes through posix_spawn, and private temporary files.
#include "ZNPlatformProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

extern "C" const char *ZNPlat_PreprocessorPath(void) { return "/usr/bin/cpp"; }

extern "C" int ZNPlat_RunProgram(const char *path, char *const argv[], const char *stdoutPath,
                                 const char *stderrPath, int *status) {
    if (!path || path[0] != '/' || !argv) {
        errno = EINVAL;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    const int flags = O_WRONLY | O_CREAT | O_TRUNC;
    int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0 && stdoutPath)
        rc = posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, flags, 0666);
    if (rc == 0 && stderrPath)
        rc = posix_spawn_file_actions_addopen(&actions, 2, stderrPath, flags, 0600);
    pid_t pid = -1;
    if (rc == 0)
        rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (status)
        *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return 0;
}

extern "C" int ZNPlat_MakeTempFile(char *buffer, size_t size, const char *name) {
    const char *dir = getenv("TMPDIR");
    if (!dir || dir[0] != '/')
        dir = "/tmp";
    if ((size_t)snprintf(buffer, size, "%s/%sXXXXXX", dir, name ? name : "kel") >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = mkstemp(buffer); // creates the file with mode 0600
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}
