/* Preloaded after gcc's libasan into the uninstrumented hosts the tests run
 * (tclsh8.6, perl, python3.11, Gorm).  In such a host ASan starts on the
 * first call it intercepts, wherever that is.  In Gorm it is a malloc inside
 * a library constructor's bindtextdomain(), which holds glibc's message
 * catalogue lock for writing.  ASan's start-up looks up an optional
 * demangler with dlsym() and clears the failure with dlerror(), and
 * dlerror() translates its message through dcgettext(), which takes the same
 * lock for reading: from the thread that holds it for writing that fails,
 * and dcgettext's unlock then releases the writer's lock, so the writer's
 * own unlock later takes one reader too many off the count.  The next
 * textdomain() (Perl's start-up calls it) then waits forever.
 *
 * With this definition the look-up succeeds, nothing is left for dlerror()
 * to translate and the lock stays balanced.  ASan calls the function only
 * for names mangled in that other language's scheme; NULL tells it the name
 * is not demangled, so it shows the name as it is. */

#include <stddef.h>

char *swift_demangle(const char *mangled, size_t length, char *out, size_t *outLength,
                     unsigned flags);

char *swift_demangle(const char *mangled, size_t length, char *out, size_t *outLength,
                     unsigned flags) {
    (void)mangled;
    (void)length;
    (void)out;
    (void)outLength;
    (void)flags;
    return NULL;
}
