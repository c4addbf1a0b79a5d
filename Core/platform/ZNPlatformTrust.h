/*
 * Whether a file or folder can be changed by users other than the one
 * running the process: the question asked before a library folder's
 * scripts are run.
 */
#ifndef KELCORE_ZNPLATFORMTRUST_H
#define KELCORE_ZNPLATFORMTRUST_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ZNPLAT_TRUST_OK = 0,      /* only this user (or root) can change it */
    ZNPLAT_TRUST_MISSING = 1, /* it does not exist */
    ZNPLAT_TRUST_OTHERS = 2,  /* group- or world-writable, or owned by another user */
};

/* Follows symbolic links; the answer concerns the object itself, not its parents. */
int ZNPlat_PathTrust(const char *path);

#ifdef __cplusplus
}
#endif

#endif
