// The one road to a modal alert, so that tests never wait on a panel.
#include "KelAppKitPrivate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void KelAppKit_Alert(const char *title, const char *message) {
    const char *mode = getenv("KEL_TEST_ALERTS");
    if (mode && strcmp(mode, "log") == 0) {
        fprintf(stderr, "ALERT: %s: %s\n", title ? title : "", message ? message : "");
        fflush(stderr);
        return;
    }
    ZNPoolScope pool;
    NSString *text = message ? [NSString stringWithUTF8String:message] : @"";
    NSRunAlertPanel(title ? [NSString stringWithUTF8String:title] : nil, @"%@", nil, nil, nil,
                    text);
}
