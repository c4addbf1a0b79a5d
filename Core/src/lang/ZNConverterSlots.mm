// Which converter slot serves a type.

#include "lang/ZNLangPrivate.h"

#include <KelCore/KelCore.h>

extern "C" ZN_EXPORT ZNConverterSlot *ZNLang_SlotForType(ZNConverterTable *converters,
                                                         const char *type, int forStore) {
    if (!converters || !type)
        return nullptr;
    const char *start = ZNType_SkipQualifiers(ZNType_SkipName(type));
    const char *canonical = ZNType_Canonical(start);
    switch (*canonical) {
    case '\0': return nullptr;
    case '@': return &converters->object;
    case '#': return &converters->klass;
    case ':': return &converters->selector;
    case 'c': return &converters->charSlot;
    case 'C':
    case 'B': return &converters->ucharSlot;
    case 'i':
    case 'b': return &converters->intSlot;
    case 'I': return &converters->uintSlot;
    case 's': return &converters->shortSlot;
    case 'S': return &converters->ushortSlot;
    case 'l': return &converters->longSlot;
    case 'L': return &converters->ulongSlot;
    case 'q': return &converters->longLong;
    case 'Q': return &converters->ulongLong;
    case 'f': return &converters->floatSlot;
    case 'd':
    case 'D': return &converters->doubleSlot;
    case '*': return &converters->cString;
    case '%': return forStore ? &converters->atom : &converters->cString;
    case 'v': return &converters->voidSlot;
    case '^':
    case '|':
    case '<': return &converters->pointer;
    case '[':
    case '{':
    case '(': return nullptr;
    default: return &converters->generic;
    }
}
