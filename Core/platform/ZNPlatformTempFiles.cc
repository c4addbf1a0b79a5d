// The temporary folder, checked, and unnamed temporary files in it.
#include "ZNPlatformTempFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int ZNPlat_FolderIsSafe(const char *path) {
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISDIR(info.st_mode))
        return 0;
    if (info.st_uid != geteuid() && info.st_uid != 0)
        return 0;
    // In a sticky folder only an entry's owner (and the folder's) may rename it.
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

extern "C" const char *ZNPlat_TemporaryFolder(void) {
    const char *dir = getenv("TMPDIR");
    if (dir && dir[0] == '/' && ZNPlat_FolderIsSafe(dir))
        return dir;
    if (ZNPlat_FolderIsSafe("/tmp"))
        return "/tmp";
    errno = EACCES;
    return nullptr;
}

extern "C" int ZNPlat_OpenTempFile(void) {
    const char *dir = ZNPlat_TemporaryFolder();
    if (!dir)
        return -1;
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without unnamed files: the name lives for an instant,
    // in a folder nobody else may rename entries of.
    char path[4096];
    if ((size_t)snprintf(path, sizeof path, "%s/.kel-temp.XXXXXX", dir) >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    fd = mkostemp(path, O_CLOEXEC);
    if (fd >= 0)
        unlink(path);
    return fd;
}
