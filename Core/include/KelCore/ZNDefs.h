/* Common definitions of the core's exported C interface. */
#ifndef KELCORE_ZNDEFS_H
#define KELCORE_ZNDEFS_H

#include <stddef.h>
#include <stdint.h>
#include <objc/objc.h>

#ifdef __cplusplus
#define ZN_EXTERN_C extern "C"
#define ZN_BEGIN_DECLS extern "C" {
#define ZN_END_DECLS }
#else
#define ZN_EXTERN_C extern
#define ZN_BEGIN_DECLS
#define ZN_END_DECLS
#endif

/* Symbols of the core that other deliverables may link. */
#define ZN_EXPORT __attribute__((visibility("default")))
#define ZN_NORETURN __attribute__((noreturn))

#endif
