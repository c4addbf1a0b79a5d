// Path expressions: store and fetch through array elements, pointers and
// members into a C datum.

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNType.h>

#include "convert/ZNCValuePrivate.h"
#include "types/ZNTypeInternal.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>

using namespace zncv;

namespace {

// A decimal number, with an optional '+' (and '-' when `sign`), filling the
// whole text.
bool parseIndex(const char *text, bool sign, long *value) {
    const char *p = text;
    if (*p == '+' || (sign && *p == '-'))
        p++;
    if (*p < '0' || *p > '9')
        return false;
    for (const char *q = p; *q; q++)
        if (*q < '0' || *q > '9')
            return false;
    errno = 0;
    long v = strtol(text, nullptr, 10);
    if (errno == ERANGE)
        return false;
    *value = v;
    return true;
}

int noElement(ZNDStr *err, const char *type, const char *element) {
    ZNDStr_Appendf(err, "type \"%.*s\" has no element \"%s\"", typeLength(type), type, element);
    return 1;
}

// One step at an array: the element's address and type.
int stepArray(ZNDStr *err, const char *type, const char *element, char **address,
              const char **next) {
    const char *e = type + 1;
    long count = 0;
    zntype::readNumber(e, &count);
    long index;
    if (!parseIndex(element, true, &index))
        return noElement(err, type, element);
    if (index < 0 || index >= count) {
        ZNDStr_Appendf(err, "array index %ld is out of range [0:%ld]", index, count - 1);
        return 1;
    }
    long size = ZNType_AlignedSize(e);
    if (size < 0) {
        ZNDStr_Appendf(err, "cannot index into array of type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    *address += index * size;
    *next = e;
    return 0;
}

// One step through a pointer: "*" or a signed index.
int stepPointer(ZNDStr *err, const char *type, const char *element, char **address,
                const char **next) {
    const char *pointee = zntype::typeStart(type + 1);
    long index = 0;
    if (strcmp(element, "*") != 0 && !parseIndex(element, true, &index))
        return noElement(err, type, element);
    long size = 0;
    if (index != 0) {
        size = *pointee == 'v' ? -1 : ZNType_AlignedSize(pointee);
        if (size <= 0) {
            ZNDStr_Appendf(err, "cannot use pointer to index into type \"%.*s\"",
                           typeLength(pointee), pointee);
            return 1;
        }
    }
    char *target = *reinterpret_cast<char **>(*address);
    if (!target) {
        ZNDStr_Appendf(err, "NULL pointer");
        return 1;
    }
    long offset;
    if (__builtin_mul_overflow(index, size, &offset)) {
        ZNDStr_Appendf(err, "cannot use pointer to index into type \"%.*s\"", typeLength(pointee),
                       pointee);
        return 1;
    }
    *address = target + offset;
    *next = pointee;
    return 0;
}

// One step into a structure or union: a member position or name prefix.
int stepMember(ZNDStr *err, const char *type, const char *element, char **address,
               const char **next, int *bit) {
    const char *kind = *type == '(' ? "union" : "struct";
    zntype::Compound c;
    const char *def = type;
    zntype::parseCompound(def, &c);
    if (!c.members && *type == '{') {
        def = ZNType_StructByTag(type);
        if (*def == '{')
            zntype::parseCompound(def, &c);
    }
    if (!c.members) {
        ZNDStr_Appendf(err, "unknown signature for structure \"%.*s\"", typeLength(type), type);
        return 1;
    }
    long position = -1;
    bool byPosition = *element != '-' && parseIndex(element, false, &position);
    size_t length = strlen(element);
    ZNTypeMember m;
    int r = ZNType_FirstMember(def, &m);
    for (; r == 1; r = ZNType_NextMember(&m)) {
        if (byPosition
                ? m.index == position
                : m.name && (size_t)m.nameLength >= length && strncmp(m.name, element, length) == 0)
            break;
    }
    if (r < 0) {
        ZNDStr_Appendf(err, "cannot index into C %s element", kind);
        return 1;
    }
    if (r == 0)
        return noElement(err, type, element);
    *address += m.offset;
    *next = m.type;
    *bit = m.bit;
    return 0;
}

int walk(ZNDStr *err, ZNLang *lang, bool store, void *value, char *address, const char *type,
         unsigned long flags, const char *const *path) {
    if (!err || !lang || !type)
        return store ? ZNCValue_Store(err, lang, value, address, type, flags)
                     : ZNCValue_Fetch(err, lang, value, address, type, flags);
    for (; path && *path; path++) {
        const char *element = *path;
        if (flags & ZNCONV_CHECK) {
            const char *why = ZNAddr_Check(type, address);
            if (why) {
                ZNDStr_Appendf(err, "%s (\"%.*s\"@0x%lx)", why, typeLength(type), type,
                               (unsigned long)(uintptr_t)address);
                return 1;
            }
        } else if (!address) {
            ZNDStr_Appendf(err, store ? "cannot write value at NULL address"
                                      : "cannot read value from NULL address");
            return 1;
        }
        const char *t = ZNType_Canonical(zntype::typeStart(type));
        if (strcmp(element, "&") == 0) {
            if (store) {
                ZNDStr_Appendf(err, "cannot apply '&' to store operation");
                return 1;
            }
            if (path[1]) {
                ZNDStr_Appendf(err, "operator '&' must be last in the list");
                return 1;
            }
            std::string pointer = "^" + std::string(t, (size_t)typeLength(t));
            void *where = address;
            return ZNCValue_Fetch(err, lang, value, &where, pointer.c_str(),
                                  flags & ~(ZNCONV_BIT_POSITION_MASK | ZNCONV_CHECK));
        }
        const char *next = nullptr;
        int bit = 0;
        int rc;
        if (*t == '[') {
            rc = stepArray(err, t, element, &address, &next);
        } else if (*t == '^' || *t == '|') {
            rc = stepPointer(err, t, element, &address, &next);
            flags |= ZNCONV_CHECK;
        } else if (*t == '{' || *t == '(') {
            rc = stepMember(err, t, element, &address, &next, &bit);
            if (store && *t == '(')
                flags |= ZNCONV_CHECK;
        } else {
            rc = noElement(err, t, element);
        }
        if (rc)
            return 1;
        flags &= ~(ZNCONV_PROMOTED | ZNCONV_BIT_POSITION_MASK);
        flags = store ? flags | ZNCONV_OWNED : flags & ~ZNCONV_OWNED;
        flags |= (unsigned long)bit;
        type = next;
    }
    return store ? ZNCValue_Store(err, lang, value, address, type, flags)
                 : ZNCValue_Fetch(err, lang, value, address, type, flags);
}

} // namespace

extern "C" int ZNCValue_StorePath(ZNDStr *err, ZNLang *lang, void *value, void *base,
                                  const char *type, unsigned long flags, const char *const *path) {
    return walk(err, lang, true, value, static_cast<char *>(base), type, flags, path);
}

extern "C" int ZNCValue_FetchPath(ZNDStr *err, ZNLang *lang, void *outValue, void *base,
                                  const char *type, unsigned long flags, const char *const *path) {
    if (outValue)
        *static_cast<void **>(outValue) = nullptr;
    return walk(err, lang, false, outValue, static_cast<char *>(base), type, flags, path);
}
