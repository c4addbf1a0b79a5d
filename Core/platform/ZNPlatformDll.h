/* Dynamic libraries: the platform side of loading by name. */
#ifndef KELCORE_ZNPLATFORMDLL_H
#define KELCORE_ZNPLATFORMDLL_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Loads a shared library with its symbols made global; 0, or -1 with the
 * loader's message in `message` (NUL-terminated, cut to `size`).
 */
int ZNPlat_LoadLibrary(const char *name, char *message, unsigned long size);

#ifdef __cplusplus
}
#endif

#endif
