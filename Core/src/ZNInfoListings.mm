// The listings behind the information objects, over the runtime and the
// core's registries.
#import <Foundation/Foundation.h>

#include "ZNInfoListings.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

#include <vector>

namespace {

void appendName(ZNDStr *out, const char *name, const char *pattern) {
    if (!name || (pattern && !ZNString_Match(name, pattern)))
        return;
    if (out->length)
        ZNDStr_Append(out, " ", 1);
    ZNDStr_Append(out, name, -1);
}

struct Filter {
    ZNDStr *out;
    const char *pattern;
    int kind;
};

} // namespace

void ZNInfo_ListClasses(ZNDStr *out, const char *pattern) {
    int count = objc_getClassList(nullptr, 0);
    if (count <= 0)
        return;
    std::vector<void *> classes((size_t)count);
    int filled = objc_getClassList((Class *)classes.data(), count);
    for (int i = 0; i < filled && i < count; i++)
        appendName(out, class_getName((Class)classes[i]), pattern);
}

void ZNInfo_ListObjects(ZNDStr *out, const char *pattern) {
    Filter filter = {out, pattern, 0};
    ZNId_Enumerate(
        &filter,
        [](void *context, id object, void *) -> int {
            Filter *f = static_cast<Filter *>(context);
            appendName(f->out, ZNId_Name(object), f->pattern);
            return 0;
        },
        nullptr);
}

void ZNInfo_ListProtocols(ZNDStr *out, const char *pattern) { ZNList_Protocols(out, pattern); }

void ZNInfo_ListTypedefs(ZNDStr *out, const char *pattern) {
    Filter filter = {out, pattern, 0};
    ZNTypedef_Enumerate(
        &filter,
        [](void *context, const char *name, void *) -> int {
            Filter *f = static_cast<Filter *>(context);
            appendName(f->out, name, f->pattern);
            return 0;
        },
        nullptr);
}

void ZNInfo_ListCFuns(ZNDStr *out, const char *pattern, int kind) {
    Filter filter = {out, pattern, kind};
    ZNCFun_Enumerate(
        &filter,
        [](void *context, ZNCFunEntry *entry, void *) -> int {
            Filter *f = static_cast<Filter *>(context);
            if (entry->kind == f->kind)
                appendName(f->out, entry->name, f->pattern);
            return 0;
        },
        nullptr);
}

int ZNInfo_Unparse(id object, ZNDStr *out, ZNDStr *err) {
    (void)object;
    (void)out;
    ZNDStr_Append(err, "the unparser is not available yet", -1);
    return 1;
}
