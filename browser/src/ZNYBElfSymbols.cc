// ELF symbol tables of the loaded images.
#include "ZNYBElfSymbols.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// A read-only mapping of a whole file, unmapped with its owner.
class Mapping {
  public:
    explicit Mapping(const char *path) {
        // A null path or a failed open leaves the mapping empty, and span() then answers null for
        // every request.
        int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0)
            return;
        struct stat info;
        // Only a regular file has a size to rely on here, and mmap rejects a length of zero.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            void *at = mmap(nullptr, (size_t)info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                data_ = static_cast<const unsigned char *>(at);
                size_ = (size_t)info.st_size;
            }
        }
        // The mapping outlives the descriptor, so it can be closed at once.
        close(fd);
    }
    ~Mapping() {
        if (data_)
            munmap(const_cast<unsigned char *>(data_), size_);
    }
    // A copy would unmap the same pages a second time.
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    // The bytes [offset, offset + count * each) when they lie inside the mapping.
    const unsigned char *span(uint64_t offset, uint64_t count, uint64_t each) const {
        // Dividing the remaining bytes avoids an overflow in count * each. With 100 bytes, offset
        // 40 and entries of 24, 60 / 24 allows 2, so a count of 3 gives null.
        if (!data_ || offset > size_ || (each && count > (size_ - offset) / each))
            return nullptr;
        return data_ + offset;
    }

  private:
    const unsigned char *data_ = nullptr;
    size_t size_ = 0;
};

int collect(struct dl_phdr_info *info, size_t, void *data) {
    // The span starts inverted, so an image without a PT_LOAD segment still has low >= high below
    // and is left out.
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        low = std::min(low, (uintptr_t)(info->dlpi_addr + segment.p_vaddr));
        high = std::max(high, (uintptr_t)(info->dlpi_addr + segment.p_vaddr + segment.p_memsz));
    }
    if (low >= high)
        return 0;
    std::string path = info->dlpi_name ? info->dlpi_name : "";
    // The loader reports the main program with an empty name, so its path comes from
    // /proc/self/exe. readlink adds no terminator, hence the explicit length.
    if (path.empty()) {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        path = length > 0 ? std::string(buffer, (size_t)length) : std::string();
    }
    static_cast<std::vector<ZNYBImage> *>(data)->push_back({path, info->dlpi_addr, low, high});
    // Zero tells dl_iterate_phdr to go on to the next image.
    return 0;
}

const ElfW(Shdr) * symbolSection(const ElfW(Shdr) * sections, unsigned count, unsigned type) {
    for (unsigned i = 0; i < count; i++)
        if (sections[i].sh_type == type)
            return &sections[i];
    return nullptr;
}
} // namespace

std::vector<ZNYBImage> ZNYB_LoadedImages() {
    std::vector<ZNYBImage> images;
    dl_iterate_phdr(collect, &images);
    return images;
}

// The result points into the caller's vector and is valid only while that vector lives unchanged.
const ZNYBImage *ZNYB_ImageHolding(const std::vector<ZNYBImage> &images, const void *address) {
    uintptr_t at = (uintptr_t)address;
    for (const ZNYBImage &image : images)
        if (at >= image.low && at < image.high)
            return &image;
    return nullptr;
}

// Goes from the file header to the section table, then to a symbol table and the string table it
// links to. A failed check on the way returns the empty list; a bad single entry is only skipped.
std::vector<ZNYBSymbol> ZNYB_ReadElfSymbols(const char *path, uintptr_t bias) {
    std::vector<ZNYBSymbol> symbols;
    Mapping file(path);
    auto header = reinterpret_cast<const ElfW(Ehdr) *>(file.span(0, 1, sizeof(ElfW(Ehdr))));
    if (!header || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header->e_ident[EI_DATA] != ELFDATA2LSB || header->e_shentsize != sizeof(ElfW(Shdr)))
        return symbols;
    unsigned count = header->e_shnum;
    auto sections =
        reinterpret_cast<const ElfW(Shdr) *>(file.span(header->e_shoff, count, sizeof(ElfW(Shdr))));
    if (!sections || !count)
        return symbols;
    // .symtab comes first because it also lists local symbols; a stripped file usually keeps only
    // .dynsym.
    const ElfW(Shdr) *table = symbolSection(sections, count, SHT_SYMTAB);
    if (!table)
        table = symbolSection(sections, count, SHT_DYNSYM);
    // sh_link is used as an index into the sections just below, so it must be under the count.
    if (!table || table->sh_entsize != sizeof(ElfW(Sym)) || table->sh_link >= count)
        return symbols;
    const ElfW(Shdr) &strings = sections[table->sh_link];
    // Division rounds down, so a partial entry at the end is ignored.
    uint64_t entries = table->sh_size / sizeof(ElfW(Sym));
    auto entry = reinterpret_cast<const ElfW(Sym) *>(
        file.span(table->sh_offset, entries, sizeof(ElfW(Sym))));
    auto text = reinterpret_cast<const char *>(file.span(strings.sh_offset, strings.sh_size, 1));
    if (!entry || !text || strings.sh_type != SHT_STRTAB)
        return symbols;
    for (uint64_t i = 0; i < entries; i++) {
        const ElfW(Sym) &symbol = entry[i];
        // Both ELF classes keep the type in the low four bits of st_info, so the 64-bit macro
        // serves either: 0x12 gives 2, STT_FUNC.
        int type = ELF64_ST_TYPE(symbol.st_info);
        // Section indexes from SHN_LORESERVE up, such as absolute and common symbols, name no real
        // section, so bias would not give them a meaningful address.
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= SHN_LORESERVE ||
            symbol.st_value == 0 || (type != STT_FUNC && type != STT_OBJECT) ||
            symbol.st_name >= strings.sh_size)
            continue;
        const char *name = text + symbol.st_name;
        // The search stops at the string table's end, so an unterminated last name is dropped
        // instead of read past the mapping.
        const void *end = memchr(name, '\0', strings.sh_size - symbol.st_name);
        if (!end || name == end)
            continue;
        symbols.push_back({std::string(name, (const char *)end - name),
                           (uintptr_t)(bias + symbol.st_value), (size_t)symbol.st_size});
    }
    return symbols;
}

namespace {
struct Range {
    uintptr_t low, high;
    bool found;
};

int findReadOnly(struct dl_phdr_info *info, size_t, void *data) {
    auto *range = static_cast<Range *>(data);
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        // The RELRO range normally lies inside a writable PT_LOAD segment, so the write flag alone
        // would miss it.
        bool readOnly = (segment.p_type == PT_LOAD && !(segment.p_flags & PF_W)) ||
                        segment.p_type == PT_GNU_RELRO;
        uintptr_t low = info->dlpi_addr + segment.p_vaddr, high = low + segment.p_memsz;
        // Two half-open ranges overlap when each starts before the other ends; ranges that merely
        // touch do not count.
        if (readOnly && range->low < high && low < range->high) {
            range->found = true;
            // A nonzero result ends the walk over the images, as one match is enough.
            return 1;
        }
    }
    return 0;
}
} // namespace

bool ZNYB_IsReadOnlyImageMemory(const void *address, size_t size) {
    // A size of zero is tested as one byte, since an empty range at a segment's first address
    // would overlap nothing.
    Range range{(uintptr_t)address, (uintptr_t)address + (size ? size : 1), false};
    dl_iterate_phdr(findReadOnly, &range);
    return range.found;
}
