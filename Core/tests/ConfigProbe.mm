// A child process for the configuration tests: prints what one call
// answers, so that tests can vary the environment and the stored settings.
//   root | bundle | read DOMAIN NAME | write DOMAIN NAME VALUE | libpath PATH
// A domain of "-" is the null domain.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    const char *command = argc > 1 ? argv[1] : "";
    const char *domain = argc > 2 && strcmp(argv[2], "-") != 0 ? argv[2] : nullptr;
    int status = 0;
    if (!strcmp(command, "root")) {
        NSString *root = ZNConfig_VarnelLibrary();
        printf("root: %s\n", root ? [root UTF8String] : "(nil)");
    } else if (!strcmp(command, "read") && argc == 4) {
        const char *value = ZNRegistry_Read(domain, argv[3]);
        printf("value: %s\n", value ? value : "(null)");
    } else if (!strcmp(command, "write") && argc == 5) {
        printf("%s\n", ZNRegistry_Write(domain, argv[3], argv[4]) ? "written" : "failed");
    } else if (!strcmp(command, "bundle")) {
        printf("%s",
               [[[NSBundle bundleForClass:objc_lookUpClass("ZNObject")] bundlePath] UTF8String]);
    } else if (!strcmp(command, "libpath") && argc == 3) {
        NSString *path = ZNConfig_LibraryPath(argv[2], objc_lookUpClass("ZNObject"));
        printf("path: %s\n", path ? [path UTF8String] : "(nil)");
        NSString *bare = ZNConfig_LibraryPath(argv[2], Nil);
        printf("without class: %s\n", bare ? [bare UTF8String] : "(nil)");
    } else {
        fprintf(stderr,
                "usage: %s root | read DOMAIN NAME | write DOMAIN NAME VALUE | libpath PATH\n",
                argv[0]);
        status = 2;
    }
    fflush(stdout);
    [pool release];
    return status;
}
