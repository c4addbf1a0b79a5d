/*
 * Dynamic strings: a growable byte string with an inline buffer.
 *
 * The text is always NUL-terminated.  `string` designates `staticSpace`
 * until the text outgrows it.  Functions of the core that can fail append
 * their message to a caller's dynamic string and return 1 (or null).
 */
#ifndef KELCORE_ZNDSTR_H
#define KELCORE_ZNDSTR_H

#include <stdarg.h>
#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

#define ZNDSTR_STATIC_SIZE 200

typedef struct ZNDStr {
    char *string; /* the text */
    int length;   /* bytes of text, not counting the terminating NUL */
    int spaceAvl; /* bytes available at `string` */
    char staticSpace[ZNDSTR_STATIC_SIZE];
} ZNDStr;

ZN_EXPORT void ZNDStr_Init(ZNDStr *ds);
/* Appends `length` bytes of `text` (all of it when length < 0); returns the text. */
ZN_EXPORT char *ZNDStr_Append(ZNDStr *ds, const char *text, int length);
/* Truncates or extends (with unspecified bytes) the text to `length` bytes. */
ZN_EXPORT void ZNDStr_SetLength(ZNDStr *ds, int length);
/* Frees an outgrown buffer and resets to the empty inline buffer. */
ZN_EXPORT void ZNDStr_Clear(ZNDStr *ds);

/* Appends text formatted with a Foundation format (%@ takes an object). */
ZN_EXPORT void ZNDStr_VAppendf(ZNDStr *ds, const char *format, va_list args);
ZN_EXPORT void ZNDStr_Appendf(ZNDStr *ds, const char *format, ...);
/* Appends each C string argument until a null one; a null ds does nothing. */
ZN_EXPORT void ZNDStr_VAppend(ZNDStr *ds, ...);

/*
 * Splits at white space, without quoting.  On success returns 0 and sets
 * *argcPtr and *argvPtr to one heap block (free it with free()) holding the
 * null-terminated word array followed by the words.  A null text returns 1
 * and leaves the outputs unchanged.
 */
ZN_EXPORT int ZNDStr_SplitList(const char *text, int *argcPtr, char ***argvPtr);

/* Dynamic strings allocated from the core's temporary zone. */
ZN_EXPORT ZNDStr *ZNDStr_New(void);
ZN_EXPORT void ZNDStr_Dealloc(ZNDStr *ds);
/* The text, or null for a null dynamic string. */
ZN_EXPORT char *ZNDStr_String(ZNDStr *ds);

static inline int ZNDStr_Length(const ZNDStr *ds) { return ds->length; }

ZN_END_DECLS

#ifdef __cplusplus
/* RAII holder for a dynamic string on the stack. */
class ZNDStrHolder {
  public:
    // Inline: most holders hold an error text that never comes.
    ZNDStrHolder() {
        ds_.string = ds_.staticSpace;
        ds_.length = 0;
        ds_.spaceAvl = ZNDSTR_STATIC_SIZE;
        ds_.staticSpace[0] = '\0';
    }
    ~ZNDStrHolder() {
        if (ds_.string != ds_.staticSpace)
            ZNDStr_Clear(&ds_);
    }
    ZNDStrHolder(const ZNDStrHolder &) = delete;
    ZNDStrHolder &operator=(const ZNDStrHolder &) = delete;
    ZNDStr *operator&() { return &ds_; }
    ZNDStr *get() { return &ds_; }
    const char *c_str() const { return ds_.string; }
    int length() const { return ds_.length; }

  private:
    ZNDStr ds_;
};
#endif

#endif
