// Fuzz target: type encodings (scanning, skipping, sizes, validity,
// comparing, rewriting and C text).  The text after a NUL byte is a
// second encoding to compare with.

#include "FuzzSupport.h"

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNType.h>

#include <string.h>

#include <vector>

namespace {

// Whether every type of the list is well formed (and there is one).
bool validList(const char *p) {
    if (!*p)
        return false;
    while (*p) {
        if (!ZNType_IsValid(p))
            return false;
        p = ZNType_SkipWithOffset(p);
    }
    return true;
}

// The readers promise to stay inside the text whatever it holds.
void readAnyText(const char *p) {
    ZNType_SkipName(p);
    ZNType_SkipQualifiers(p);
    ZNType_SkipOffset(p);
    ZNType_SkipWithOffset(p);
    ZNType_Members(p);
    ZNType_CountMembers(p, '}');
    ZNType_CountTypes(p);
    ZNType_Number(p);
    ZNType_QualifierFlags(p);
    ZNType_Size(p);
    ZNType_Alignment(p);
    ZNType_AlignedSize(p);
    ZNType_WordSize(p);
    ZNTypeMember m;
    for (int r = ZNType_FirstMember(p, &m), n = 0; r == 1 && n < 4096;
         r = ZNType_NextMember(&m), n++)
        ZNType_Size(m.type);
    for (const char *q = p; *q;) {
        const char *next = ZNType_Skip(q);
        if (next == q)
            break;
        q = next;
    }
}

const int kRewriteFlags[] = {
    0,
    ZNTYPE_RW_CHARPTR_STRING | ZNTYPE_RW_FUNCTION_PTR,
    ZNTYPE_RW_DROP_NAME | ZNTYPE_RW_DROP_CLASS | ZNTYPE_RW_DROP_UNION,
    ZNTYPE_RW_DROP_QUALS,
    ZNTYPE_RW_QUOTE_IS_NAME,
    ZNTYPE_RW_NESTED | ZNTYPE_RW_DROP_NAME,
    0x377,
};

// What callers do with one type that ZNType_IsValid accepts (the text after
// it need not be valid).
void readValidType(const char *p) {
    ZNType_ArgDirection(p);
    ZNType_QuoteClassNames(p);
    if (*p == '{')
        ZNType_StructByTag(p);
    ZNDStrHolder text;
    ZNType_ToCText(ZNLang_CreateObjC(), p, &text);
}

// What callers do with a list of valid types.
void readValidList(const char *p, const char *other) {
    size_t length = strlen(p);
    std::vector<char> buffer(length + 1);
    for (int flags : kRewriteFlags) {
        ZNType_Rewrite(p, buffer.data(), flags);
        std::string inPlace(p);
        ZNType_Rewrite(&inPlace[0], &inPlace[0], flags);
    }
    ZNType_StripNames(p, buffer.data());
    std::string copy(p);
    ZNType_MarkCharPointers(&copy[0]);
    copy = p;
    ZNType_NormalizeQualifiers(&copy[0]);
    ZNType_SameTypes(p, p);
    if (validList(other)) {
        ZNType_SameTypes(p, other);
        ZNType_Compatible(p, other);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kelfuzz::Input input(data, size);
    readAnyText(input.text());
    if (ZNType_IsValid(input.text()))
        readValidType(input.text());
    if (validList(input.text()))
        readValidList(input.text(), input.second());
    return 0;
}
