// Loaded objects and their symbols on Linux (dl_iterate_phdr, dlopen with
// RTLD_NOLOAD, dlsym).

#include "ZNPlatformSymbols.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The path is borrowed, either from the loader or from programPath's static string, so an entry is
// good only while its object stays loaded.
struct LoadedObject {
    uintptr_t base;
    const char *path;
};

// Read once and kept. readlink does not terminate its text, hence the explicit length; "?" stands
// in when the link cannot be read, and being non-empty it also prevents another try.
const char *programPath() {
    static std::string path;
    if (path.empty()) {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        path = length > 0 ? std::string(buffer, (size_t)length) : std::string("?");
    }
    return path.c_str();
}

// The base is the load address plus the lowest loadable segment's address: a program linked at
// 0x400000 with load address 0 gets 0x400000. Returning 0 keeps the iteration going.
int collect(struct dl_phdr_info *info, size_t, void *data) {
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; i++)
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
            lowest = std::min(lowest, (uintptr_t)info->dlpi_phdr[i].p_vaddr);
    if (lowest == UINTPTR_MAX)
        return 0;
    // The loader reports the main program with an empty name.
    const char *path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : programPath();
    static_cast<std::vector<LoadedObject> *>(data)->push_back({info->dlpi_addr + lowest, path});
    return 0;
}

// Takes a snapshot first, so callers run their callbacks and lookups after dl_iterate_phdr has
// returned, not inside it.
std::vector<LoadedObject> loadedObjects() {
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(collect, &objects);
    std::sort(objects.begin(), objects.end(),
              [](const LoadedObject &a, const LoadedObject &b) { return a.base < b.base; });
    return objects;
}

// Framework names whose libraries carry GNUstep's names here.
const char *libraryNameOf(const char *module) {
    static const char *const names[][2] = {
        {"AppKit", "gnustep-gui"},
        {"Foundation", "gnustep-base"},
    };
    for (const auto &row : names)
        if (strcmp(module, row[0]) == 0)
            return row[1];
    return module;
}

// Cuts the file name at its first ".so": "/usr/lib/libgnustep-base.so.1" has the stem
// "libgnustep-base" and matches "gnustep-base". A name without ".so" is compared whole.
bool stemMatches(const char *path, const char *module) {
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    const char *so = strstr(base, ".so");
    std::string stem = so ? std::string(base, (size_t)(so - base)) : std::string(base);
    return stem == module || stem == std::string("lib") + module;
}

// strncpy leaves a text that fills the buffer unterminated, so the last byte is set by hand.
void copyError(char *error, size_t size, const char *text) {
    if (error && size) {
        strncpy(error, text ? text : "0", size - 1);
        error[size - 1] = '\0';
    }
}
} // namespace

extern "C" int ZNPlat_EnumerateObjects(ZNPlatObjectFunction function, void *data) {
    for (const LoadedObject &object : loadedObjects())
        if (int result = function(object.base, object.path, data))
            return result;
    return 0;
}

extern "C" const char *ZNPlat_ModulePath(const char *module) {
    if (!module || !*module)
        return nullptr;
    const char *library = libraryNameOf(module);
    // Both names are tried on each object before moving on, so the lowest address wins, whichever
    // name matched.
    for (const LoadedObject &object : loadedObjects())
        if (stemMatches(object.path, module) || stemMatches(object.path, library))
            return object.path;
    return nullptr;
}

extern "C" void *ZNPlat_SymbolIn(const char *path, const char *symbol, char *error,
                                 size_t errorSize) {
    copyError(error, errorSize, nullptr);
    if (!symbol || !*symbol)
        return nullptr;
    // Discards an older message, so that what dlerror gives later belongs to this lookup.
    dlerror();
    if (!path) {
        void *address = dlsym(RTLD_DEFAULT, symbol);
        if (!address)
            copyError(error, errorSize, dlerror());
        return address;
    }
    // The program is reported under its executable's path, but the loader is asked for it with a
    // null name.
    bool program = strcmp(path, programPath()) == 0;
    void *handle = dlopen(program ? nullptr : path, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
        copyError(error, errorSize, dlerror());
        return nullptr;
    }
    void *address = dlsym(handle, symbol);
    if (!address)
        copyError(error, errorSize, dlerror());
    // Gives back the reference that dlopen added even with RTLD_NOLOAD; the object stays loaded
    // through the references it had before.
    dlclose(handle);
    return address;
}

extern "C" void *ZNPlat_SymbolInAnyObject(const char *symbol) {
    for (const LoadedObject &object : loadedObjects())
        if (void *address = ZNPlat_SymbolIn(object.path, symbol, nullptr, 0))
            return address;
    return nullptr;
}
