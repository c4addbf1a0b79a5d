// The ELF symbol reader: a fixture shared object's function agrees with the
// dynamic linker; damaged and foreign files give empty lists.
#include "ZNYBElfSymbols.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
std::string fixturePath() { return KEL_ELF_FIXTURE; }

std::vector<char> readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

std::string writeFile(const std::string &name, const std::vector<char> &bytes) {
    const char *home = getenv("KEL_TEST_HOME");
    std::string path = std::string(home ? home : ".") + "/" + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
    return path;
}

const ZNYBSymbol *named(const std::vector<ZNYBSymbol> &symbols, const char *name) {
    for (const ZNYBSymbol &symbol : symbols)
        if (symbol.name == name)
            return &symbol;
    return nullptr;
}
} // namespace

TEST(BrowserElf, FixtureSymbolsAgreeWithTheDynamicLinker) {
    void *handle = dlopen(fixturePath().c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    void *function = dlsym(handle, "kel_elf_fixture_answer");
    void *datum = dlsym(handle, "kel_elf_fixture_datum");
    ASSERT_TRUE(function && datum);
    Dl_info info;
    ASSERT_NE(dladdr(function, &info), 0);

    std::vector<ZNYBImage> images = ZNYB_LoadedImages();
    const ZNYBImage *image = ZNYB_ImageHolding(images, function);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, ZNYB_ImageHolding(images, datum));
    EXPECT_EQ(image->low, (uintptr_t)info.dli_fbase);
    EXPECT_LT((uintptr_t)datum, image->high);
    EXPECT_NE(image->path.find("kelbrowser_elf_fixture"), std::string::npos) << image->path;
    EXPECT_EQ(ZNYB_ImageHolding(images, nullptr), nullptr);

    std::vector<ZNYBSymbol> symbols = ZNYB_ReadElfSymbols(image->path.c_str(), image->bias);
    const ZNYBSymbol *answer = named(symbols, "kel_elf_fixture_answer");
    const ZNYBSymbol *data = named(symbols, "kel_elf_fixture_datum");
    ASSERT_TRUE(answer && data);
    EXPECT_EQ(answer->address, (uintptr_t)function);
    EXPECT_GT(answer->size, 0u);
    EXPECT_EQ(data->address, (uintptr_t)datum);
    EXPECT_EQ(data->size, 16 * sizeof(int));
    Dl_info byName;
    ASSERT_NE(dladdr((char *)function + answer->size - 1, &byName), 0);
    EXPECT_STREQ(byName.dli_sname, "kel_elf_fixture_answer")
        << "the range ends inside the function";
    dlclose(handle);
}

TEST(BrowserElf, DamagedOrForeignFilesGiveEmptyLists) {
    std::vector<char> good = readAll(fixturePath());
    ASSERT_GT(good.size(), 1024u);
    ASSERT_FALSE(ZNYB_ReadElfSymbols(fixturePath().c_str(), 0).empty());
    auto header = [&](std::vector<char> bytes, size_t at, char value) {
        bytes[at] = value;
        return bytes;
    };
    // The section header table, then each section header's own bounds.
    auto withSections = [&](auto change) {
        std::vector<char> bytes = good;
        auto *ehdr = reinterpret_cast<Elf64_Ehdr *>(bytes.data());
        auto *sections = reinterpret_cast<Elf64_Shdr *>(bytes.data() + ehdr->e_shoff);
        unsigned count = ehdr->e_shnum;
        for (unsigned i = 0; i < count; i++)
            if (sections[i].sh_type == SHT_SYMTAB || sections[i].sh_type == SHT_DYNSYM)
                change(*ehdr, sections, sections[i]);
        return bytes;
    };
    struct Case {
        const char *name;
        std::vector<char> bytes;
    } cases[] = {
        {"empty", {}},
        {"magic only", std::vector<char>(good.begin(), good.begin() + 4)},
        {"short header", std::vector<char>(good.begin(), good.begin() + 63)},
        {"header only", std::vector<char>(good.begin(), good.begin() + 64)},
        {"half", std::vector<char>(good.begin(), good.begin() + good.size() / 2)},
        {"one byte short", std::vector<char>(good.begin(), good.end() - 1)},
        {"text", std::vector<char>(1000, 'x')},
        {"32-bit class", header(good, EI_CLASS, ELFCLASS32)},
        {"big endian", header(good, EI_DATA, ELFDATA2MSB)},
        {"huge section offset",
         withSections([](Elf64_Ehdr &e, Elf64_Shdr *, Elf64_Shdr &) { e.e_shoff = ~0ull - 8; })},
        {"huge section count",
         withSections([](Elf64_Ehdr &e, Elf64_Shdr *, Elf64_Shdr &) { e.e_shnum = 0xffff; })},
        {"table past the end",
         withSections([](Elf64_Ehdr &, Elf64_Shdr *, Elf64_Shdr &s) { s.sh_size = ~0ull / 2; })},
        {"string table link out of range",
         withSections([](Elf64_Ehdr &, Elf64_Shdr *, Elf64_Shdr &s) { s.sh_link = 0xfff0; })},
        {"string table past the end",
         withSections([](Elf64_Ehdr &, Elf64_Shdr *all, Elf64_Shdr &s) {
             all[s.sh_link].sh_offset = ~0ull - 100;
         })},
        {"odd entry size",
         withSections([](Elf64_Ehdr &, Elf64_Shdr *, Elf64_Shdr &s) { s.sh_entsize = 7; })},
    };
    for (const Case &c : cases) {
        std::string path = writeFile(std::string("elf-") + std::to_string(&c - cases), c.bytes);
        EXPECT_TRUE(ZNYB_ReadElfSymbols(path.c_str(), 0).empty()) << c.name;
    }
    EXPECT_TRUE(ZNYB_ReadElfSymbols("/no/such/file", 0).empty());
    EXPECT_TRUE(ZNYB_ReadElfSymbols(nullptr, 0).empty());
    EXPECT_TRUE(ZNYB_ReadElfSymbols("/", 0).empty()) << "a directory";
}

TEST(BrowserElf, NamesOutsideTheStringTableAreSkipped) {
    std::vector<char> bytes = readAll(fixturePath());
    auto *ehdr = reinterpret_cast<Elf64_Ehdr *>(bytes.data());
    auto *sections = reinterpret_cast<Elf64_Shdr *>(bytes.data() + ehdr->e_shoff);
    size_t before = ZNYB_ReadElfSymbols(fixturePath().c_str(), 0).size();
    for (unsigned i = 0; i < ehdr->e_shnum; i++) {
        if (sections[i].sh_type != SHT_SYMTAB)
            continue;
        auto *symbols = reinterpret_cast<Elf64_Sym *>(bytes.data() + sections[i].sh_offset);
        for (size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); k++)
            if (ELF64_ST_TYPE(symbols[k].st_info) == STT_FUNC && symbols[k].st_value) {
                symbols[k].st_name = 0x7fffffff;
                break;
            }
    }
    std::string path = writeFile("elf-bad-name", bytes);
    EXPECT_EQ(ZNYB_ReadElfSymbols(path.c_str(), 0).size(), before - 1);
}
