// The search list of .cfun files, reading them, and writing the registry
// back out in the same format.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>

#include "cfun/ZNCFunPrivate.h"

#include <objc/runtime.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace {
struct PathNode {
    bool named;
    std::string name;
    std::string directory;
    int state; // 0 new, 1 tried, 2 loaded
};

std::vector<PathNode> &searchList() {
    static std::vector<PathNode> nodes;
    return nodes;
}

bool loadingFiles = false;

bool tracingPaths() { return ZNOpt_Verbose && ZNOpt_Expert; }

void appendNode(const char *name, const char *directory) {
    if (!directory)
        return;
    std::vector<PathNode> &nodes = searchList();
    if (name) {
        const char *last = ZNPath_BaseName(directory);
        for (const PathNode &node : nodes)
            if (node.named && node.name == name &&
                (node.directory == directory ||
                 strcmp(ZNPath_BaseName(node.directory.c_str()), last) == 0))
                return;
    }
    nodes.push_back({name != nullptr, name ? name : "", directory, 0});
    ZNCFun_Loaded = 0;
    if (tracingPaths())
        ZNLog("CFun path: %s --> %s", directory, name ? name : "");
}

// The user's folder, then the interpreter class's library folders for
// "CFun".  The interpreter class may not be loaded: it is reached by name.
void addDefaultPaths() {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSString *user = [NSString stringWithFormat:@"%@/.AppInfo/Vantor", NSHomeDirectory()];
    appendNode("User", [user fileSystemRepresentation]);
    Class interp = objc_lookUpClass("ZNInterp");
    SEL selector = sel_registerName("standardLibraryPathsForLanguageName:");
    if (interp && [(id)interp respondsToSelector:selector]) {
        id paths = [(id)interp performSelector:selector withObject:@"CFun"];
        if ([paths isKindOfClass:[NSArray class]]) {
            NSArray *list = (NSArray *)paths;
            for (NSUInteger i = 0; i < [list count]; i++) {
                id path = [list objectAtIndex:i];
                if ([path isKindOfClass:[NSString class]])
                    appendNode("load", [(NSString *)path fileSystemRepresentation]);
            }
        }
    }
    [pool release];
}

bool isReadableFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), R_OK) == 0;
}

// The entry name of a key: the text after its last ':'.
const char *entryName(const char *key) {
    const char *colon = strrchr(key, ':');
    return colon ? colon + 1 : key;
}

int readLine(const char *key, const char *word, const char *third, ZNDStr *err) {
    switch (key[0]) {
    case '$':
        return ZNCFun_Define(ZNCFUN_GLOBAL, entryName(key + 1), word, third ? third : key + 1,
                             nullptr, err)
                   ? 0
                   : 1;
    case '%':
        if (third) {
            ZNCFun_Error(err, "typedef can have only one value");
            return 1;
        }
        return ZNTypedef_Define(key + 1, word, 0, err);
    case '=':
        if (!third) {
            ZNCFun_Error(err, "value must be specified");
            return 1;
        }
        return ZNCFun_Define(ZNCFUN_CONSTANT, key + 1, word, third, nullptr, err) ? 0 : 1;
    }
    const char *rest = key[0] == '&' ? key + 1 : key;
    std::string signature = word[0] == '<' ? std::string(word) : "<" + std::string(word) + ">";
    return ZNCFun_Define(ZNCFUN_FUNCTION, entryName(rest), signature.c_str(), third ? third : rest,
                         nullptr, err)
               ? 0
               : 1;
}

char kindPrefix(int kind) {
    switch (kind) {
    case ZNCFUN_FUNCTION: return '&';
    case ZNCFUN_GLOBAL: return '$';
    case ZNCFUN_CONSTANT: return '=';
    }
    return '?';
}

const char *entryKindWord(int kind) {
    switch (kind) {
    case ZNCFUN_FUNCTION: return "fun";
    case ZNCFUN_GLOBAL: return "var";
    case ZNCFUN_CONSTANT: return "const";
    }
    return "???";
}

// Whether reading the entry's line back gives it its address again: an
// address the definition gave and no symbol leads to lives only in this
// process.
bool addressReadsBack(const ZNCFunEntry *entry) {
    if (entry->kind == ZNCFUN_CONSTANT || !entry->address)
        return true;
    ZNCFunEntry *probe =
        ZNCFun_NewEntry(entry->kind, entry->name, entry->typeText, entry->symbol, nullptr);
    bool found = probe && ZNCFun_Resolve(probe, nullptr) == 0 && probe->address == entry->address;
    ZNCFun_FreeEntry(probe);
    return found;
}

const char *stateWord(int state) {
    return state == 2 ? "LOADED" : state == 1 ? "INITED" : "not inited";
}
} // namespace

extern "C" void ZNCFun_AddPath(const char *name, const char *directory) {
    static bool defaultsBuilt = false;
    if (!defaultsBuilt) {
        defaultsBuilt = true;
        addDefaultPaths();
    }
    appendNode(name, directory);
}

extern "C" int ZNCFun_LoadFiles(ZNDStr *err) {
    // A typedef line reaches back here through the typedef lookups.
    if (ZNCFun_Loaded || loadingFiles)
        return 0;
    ZNCFun_Loaded = 1;
    loadingFiles = true;
    ZNKelSys_OSName();
    ZNKelSys_OSVersion(nullptr, nullptr);
    ZNKelSys_ArchName();
    int result = 0;
    std::vector<PathNode> &nodes = searchList();
    for (size_t i = 0; i < nodes.size() && result == 0; i++) {
        if (nodes[i].state != 0)
            continue;
        nodes[i].state = 1;
        std::string path = nodes[i].named ? nodes[i].directory + "/" + nodes[i].name + ".cfun"
                                          : nodes[i].directory;
        if (tracingPaths())
            ZNLog("CFun load: trying %s", path.c_str());
        if (!isReadableFile(path)) {
            if (nodes[i].named)
                continue;
            if (err)
                ZNCFun_Error(err, "No file %s", path.c_str());
            else
                ZNWarning("No file %s", path.c_str());
            result = 1;
            break;
        }
        if (ZNCFun_LoadFile(path.c_str(), err)) {
            if (!err)
                ZNWarning("Error loading %s", path.c_str());
            result = 1;
            break;
        }
        nodes[i].state = 2;
    }
    loadingFiles = false;
    return result;
}

extern "C" int ZNCFun_LoadFile(const char *path, ZNDStr *err) {
    return ZNTable_LoadFile(path, ZNTableOptionalThird, readLine, err);
}

extern "C" void ZNCFun_Dump(FILE *file, int kind) {
    ZNCFun_LoadFiles(nullptr);
    if (!file)
        return;
    fputs("# CFun dump\n", file);
    for (ZNCFunEntry *entry : ZNCFun_Entries()) {
        if ((kind && entry->kind != kind) || strncmp(entry->name, "_cf_", 4) == 0)
            continue;
        const char *type = entry->typeText ? entry->typeText : "?";
        std::string value;
        const char *symbol = entry->symbol;
        // A constant given as a buffer is written as its value, so that the
        // line reads back.
        if (entry->kind == ZNCFUN_CONSTANT && !symbol) {
            if (!ZNCFun_ValueText(entry, &value)) {
                fprintf(file, "# =%s %s\n", entry->name, type);
                continue;
            }
            symbol = value.c_str();
        }
        const char *comment = addressReadsBack(entry) ? "" : "# ";
        fprintf(file, "%s%c%s %s", comment, kindPrefix(entry->kind), entry->name, type);
        if (symbol && strcmp(symbol, entry->name) != 0)
            fprintf(file, " %s", symbol);
        fputc('\n', file);
    }
    fputs("# End of CFun dump\n", file);
}

extern "C" void ZNCFun_Print(void) {
    ZNCFun_LoadFiles(nullptr);
    std::string rule(58, '-');
    printf("%s\n", rule.c_str());
    for (const PathNode &node : searchList())
        printf("%s: %s: %s\n", node.named ? node.name.c_str() : "(null)", node.directory.c_str(),
               stateWord(node.state));
    printf("%s\n", rule.c_str());
    for (ZNCFunEntry *entry : ZNCFun_Entries()) {
        printf("%s: ", entry->name);
        printf("%s %s%s%s%s --> %s(0x%lx)", entryKindWord(entry->kind),
               entry->typeText ? entry->typeText : "", entry->parsedType ? "(" : "",
               entry->parsedType ? entry->parsedType : "", entry->parsedType ? ")" : "",
               entry->symbol ? entry->symbol : "", (unsigned long)entry->address);
        printf("\n");
    }
    fflush(stdout);
}
