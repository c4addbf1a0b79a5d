// Which shared object holds an address; part of the configuration lookup,
// which the Tcl runtime locator carries too.

#include "ZNPlatform.h"

#include <dlfcn.h>
#include <link.h>

extern "C" const char *ZNPlat_ObjectPathOfAddress(const void *address) {
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    return info.dli_fname;
}

namespace {

struct Extent {
    uintptr_t address;
    uintptr_t low, high;
    bool found;
};

// The span of the loaded segments of the object one of which holds the address.
int extentOf(struct dl_phdr_info *info, size_t, void *data) {
    auto *extent = static_cast<Extent *>(data);
    uintptr_t low = UINTPTR_MAX, high = 0;
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        uintptr_t end = start + segment.p_memsz;
        holds = holds || (extent->address >= start && extent->address < end);
        low = start < low ? start : low;
        high = end > high ? end : high;
    }
    if (!holds)
        return 0;
    extent->low = low;
    extent->high = high;
    extent->found = true;
    return 1;
}

} // namespace

extern "C" int ZNPlat_ObjectExtentOfAddress(const void *address, uintptr_t *low, uintptr_t *high) {
    Extent extent = {reinterpret_cast<uintptr_t>(address), 0, 0, false};
    dl_iterate_phdr(extentOf, &extent);
    if (!extent.found)
        return -1;
    *low = extent.low;
    *high = extent.high;
    return 0;
}
