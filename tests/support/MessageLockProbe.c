/* An uninstrumented host started as the sanitizer runs start one: gcc's
 * libasan preloaded, and linked with a library whose constructor binds its
 * message catalogue before anything else has called malloc (Gorm is such a
 * host through GNUstep Base).  Every call on glibc's message catalogues
 * afterwards must return; if ASan's start-up unbalanced their lock, the
 * first of them waits forever. */

#include <libintl.h>
#include <stdio.h>

int main(void) {
    const char *translated = dgettext("libc", "No such file or directory");
    const char *bound = bindtextdomain("kel-probe", "/nonexistent");
    const char *domain = textdomain("kel-probe");
    if (translated == NULL || bound == NULL || domain == NULL) {
        fprintf(stderr, "a message catalogue call failed\n");
        return 1;
    }
    printf("%s\n", domain);
    return 0;
}
