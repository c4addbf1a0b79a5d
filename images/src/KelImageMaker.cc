// KelImageMaker <folder> <name>...: draws each named image into
// <folder>/<name>.tiff.  With --list, prints the names it knows.
#include "KelIcons.h"
#include "KelTiff.h"

#include <cstdio>
#include <cstring>
#include <string>

// Turns the names on the command line into TIFF files, drawing each through drawIcon and saving it
// with writeTiff. An unknown name or a failed write is reported and counted, and the loop goes on
// to the next name. The exit status is 1 after any such failure and 2 for too few arguments.
int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (const std::string &name : kelimages::iconNames())
            printf("%s\n", name.c_str());
        return 0;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: %s <folder> <name>... | --list\n", argv[0]);
        return 2;
    }
    int failures = 0;
    for (int i = 2; i < argc; i++) {
        // A new, fully transparent canvas for each name, so nothing of the previous image shows
        // through.
        kelimages::Canvas canvas(32, 32);
        if (!kelimages::drawIcon(argv[i], canvas)) {
            fprintf(stderr, "%s: no image named %s\n", argv[0], argv[i]);
            failures++;
            continue;
        }
        std::string path = std::string(argv[1]) + "/" + argv[i] + ".tiff";
        if (!kelimages::writeTiff(path, canvas.width(), canvas.height(), canvas.rgba())) {
            fprintf(stderr, "%s: could not write %s\n", argv[0], path.c_str());
            failures++;
        }
    }
    return failures ? 1 : 0;
}
