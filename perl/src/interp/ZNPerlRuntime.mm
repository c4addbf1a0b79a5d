// ZNPerlRuntime: the embedded Perl library's symbols made global.
#import <KelPerl/ZNPerlRuntime.h>

#include <dlfcn.h>

namespace {
ZNPerlRuntime *sRuntime;
const char *const kLibraries[] = {"libperl.so.5.36", "libperl.so"};
} // namespace

@implementation ZNPerlRuntime

+ (id)perlRuntime {
    if (sRuntime)
        return sRuntime;
    for (const char *name : kLibraries) {
        // Only a library that is already loaded: perl itself needs none.
        if (void *handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL)) {
            (void)handle;
            sRuntime = [[ZNPerlRuntime alloc] init];
            break;
        }
    }
    return sRuntime;
}

@end
