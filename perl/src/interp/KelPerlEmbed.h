// Perl interpreters the bridge makes, and evaluation in them, as plain C
// calls for the interpreter and value classes (KelPerlEmbed.cpp).  Values
// are SV pointers; "new" ones carry one reference for the caller.
#ifndef KELPERL_KELPERLEMBED_H
#define KELPERL_KELPERLEMBED_H

#include <stddef.h>

// Makes `interp` Perl's current interpreter; the previous one.
void *KelPerlEmbed_Enter(void *interp);
void KelPerlEmbed_Leave(void *previous);

// A new running interpreter with the bridge loaded: `inc` (count
// directories) go first in @INC.  NULL with a message in *error (malloc'ed).
void *KelPerlEmbed_Create(const char *program, const char *const *inc, size_t count,
                          const char *startup, char **error);
// Destructs and frees it; Perl's current interpreter is restored (NULL when it was this one).
void KelPerlEmbed_Destroy(void *interp);

// In the current interpreter.  The result: NULL for no value, the one value
// (a copy), or a new array holding copies; on failure *failed is set and the
// result is the error text (one trailing newline and "\t(in cleanup) " off).
// A file is run with `do` of its name, which is never spliced into code.
void *KelPerlEmbed_Eval(const char *text, size_t length, const char *package, int isFile, int list,
                        int *failed);
void *KelPerlEmbed_Call(void *code, void *const *args, size_t count, int list, int *failed);
// A package name is identifiers joined by "::" (a leading "::" allowed).
int KelPerlEmbed_IsPackageName(const char *name);
void KelPerlEmbed_CreatePackage(const char *name);

// Variables: sigil '$', '@' or '%'; the variable itself (borrowed), made when missing.
void *KelPerlEmbed_Variable(const char *name, char sigil);
// Copies a value into a scalar; fills an array or hash from an array or hash reference.
int KelPerlEmbed_Assign(void *variable, char sigil, void *value);
// @INC as a borrowed array value; adds one directory at its end.
void *KelPerlEmbed_INC(void);
void KelPerlEmbed_AppendINC(const char *directory);

// A new string value; references; the text of a value (valid while it lives).
void *KelPerlEmbed_NewString(const char *text);
void KelPerlEmbed_Drop(void *sv);
const char *KelPerlEmbed_Text(void *sv, size_t *length);

#ifdef __cplusplus
// `interp` as Perl's current interpreter for the scope.
class KelPerlInInterp {
  public:
    explicit KelPerlInInterp(void *interp) : previous_(KelPerlEmbed_Enter(interp)) {}
    ~KelPerlInInterp() { KelPerlEmbed_Leave(previous_); }
    KelPerlInInterp(const KelPerlInInterp &) = delete;
    KelPerlInInterp &operator=(const KelPerlInInterp &) = delete;

  private:
    void *previous_;
};
#endif

#endif
