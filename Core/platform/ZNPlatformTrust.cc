/*
 * Judges a path by one stat, links followed; any stat failure counts as missing, and a sticky
 * world-writable folder still counts as others'.
 */
#include "ZNPlatformTrust.h"

#include <sys/stat.h>
#include <unistd.h>

extern "C" int ZNPlat_PathTrust(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return ZNPLAT_TRUST_MISSING;
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return ZNPLAT_TRUST_OTHERS;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return ZNPLAT_TRUST_OTHERS;
    return ZNPLAT_TRUST_OK;
}
