// The loaded images of the process (dl_iterate_phdr) and the symbols of an
// ELF file, read through a read-only mapping whose every offset and size is
// checked against the mapping before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZNYBImage {
    std::string path;
    uintptr_t bias; // what the file's addresses are moved by
    uintptr_t low;  // span of the loaded segments, [low, high)
    uintptr_t high;
};

struct ZNYBSymbol {
    std::string name;
    uintptr_t address;
    size_t size;
};

// Every image with a loaded segment; the program under its own file name.
std::vector<ZNYBImage> ZNYB_LoadedImages();
// The image whose loaded span holds the address; null when none does.
const ZNYBImage *ZNYB_ImageHolding(const std::vector<ZNYBImage> &images, const void *address);
// The defined function and data symbols of the file's .symtab, else its
// .dynsym, moved by bias; empty for a file that is missing, truncated, not
// ELF or not of this machine's class and byte order.
std::vector<ZNYBSymbol> ZNYB_ReadElfSymbols(const char *path, uintptr_t bias);
// Whether any byte of [address, address + size) lies in a loaded segment
// that is not writable, or in the part made read-only after relocation.
bool ZNYB_IsReadOnlyImageMemory(const void *address, size_t size);
