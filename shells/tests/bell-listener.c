/* bell-listener <seconds> <count>: prints "LISTENING" once it listens, then
 * "BELL" for every bell rung on $DISPLAY (the X keyboard extension's bell
 * events), until it has seen <count> bells or the time is up. */
#include <X11/XKBlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

int main(int argc, char **argv) {
    double seconds = argc > 1 ? atof(argv[1]) : 10;
    int count = argc > 2 ? atoi(argv[2]) : 1, seen = 0;
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    Display *display = XkbOpenDisplay(NULL, &event, &error, &major, &minor, &reason);
    if (!display) {
        printf("NO BELLS: no display with the keyboard extension (%d)\n", reason);
        return 1;
    }
    XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(display, False);
    printf("LISTENING\n");
    fflush(stdout);
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == event && ((XkbEvent *)&e)->any.xkb_type == XkbBellNotify) {
                printf("BELL\n");
                fflush(stdout);
                ++seen;
            }
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        double left = seconds - (now.tv_sec - start.tv_sec) - (now.tv_nsec - start.tv_nsec) / 1e9;
        if (left <= 0 || seen >= count)
            break;
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        struct timeval wait = {0, 100000};
        select(fd + 1, &read, NULL, NULL, &wait);
    }
    XCloseDisplay(display);
    return 0;
}
