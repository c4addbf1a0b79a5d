// Incoming calls of script methods: C arguments to script values, the
// body's result to the method's return type in the thread's return buffer.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "ZNMethodPrivate.h"

#include <string.h>

#include <string>

namespace {

// Where the value of a large compound result lies in the return buffer;
// a multiple of 16, so that the value is aligned for any type.
constexpr size_t kValueOffset = 128;

bool isCompound(char letter) { return letter == '{' || letter == '(' || letter == '['; }

// The calling thread's return buffer, resized to `size` bytes and zeroed.
void *returnBuffer(size_t size) {
    ZNThreadState *thread = ZNThread_State();
    NSZone *zone = ZNZone_Temp ? (NSZone *)ZNZone_Temp : NSDefaultMallocZone();
    thread->returnBuffer = thread->returnBuffer ? NSZoneRealloc(zone, thread->returnBuffer, size)
                                                : NSZoneMalloc(zone, size);
    memset(thread->returnBuffer, 0, size);
    return thread->returnBuffer;
}

} // namespace

extern "C" void *ZNMethod_CallScript(void *wordA, void *wordB, ZNDStr *err, ZNLang *lang,
                                    ZNScriptCallFunc call, id *outExceptionName, int count,
                                    void **valueSlots, void **resultSlot, id receiver,
                                    Method method, void *frame) {
    id ignoredName = nil;
    if (!outExceptionName)
        outExceptionName = &ignoredName;
    *outExceptionName = nil;
    if (!lang || !call || !method || (count > 0 && !valueSlots)) {
        ZNDStr_Append(err, "incomplete incoming call: no language, body caller, method or slots",
                      -1);
        *outExceptionName = ZNKelSysException;
        return nullptr;
    }
    const char *types = method_getTypeEncoding(method);
    const char *returnType = ZNType_SkipQualifiers(ZNType_SkipName(types));
    SEL selector = method_getName(method);
    if (count == 0)
        count = ZNSig_ArgCount(method);

    const char *cursor = nullptr;
    void *address = ZNSig_FirstArg(method, frame, &cursor);
    for (int i = 0; i < count; i++) {
        if (!address) {
            ZNDStr_Appendf(err, "%s has fewer than %d arguments",
                           ZNMethod_Describe(object_getClass(receiver), selector).c_str(), count);
            *outExceptionName = ZNTypeConversionException;
            return nullptr;
        }
        const char *type = ZNType_SkipQualifiers(ZNType_SkipName(cursor));
        if (i == 0) {
            ZNAssert(*type == '@');
            address = &receiver;
        } else if (i == 1) {
            ZNAssert(*type == ':');
            address = &selector;
        }
        if (ZNCValue_Fetch(err, lang, valueSlots[i], address, cursor, 0)) {
            *outExceptionName = ZNTypeConversionException;
            return nullptr;
        }
        address = ZNSig_NextArg(frame, &cursor);
    }

    if (call(wordA, wordB, err, count, valueSlots, resultSlot)) {
        *outExceptionName = ZNKelSysException;
        return nullptr;
    }

    long size = *returnType == 'v' ? 0 : ZNType_Size(returnType);
    if (size < 0)
        size = 0;
    char *buffer = static_cast<char *>(returnBuffer((size_t)size + kValueOffset));
    char *value = buffer;
    if (isCompound(*returnType) && size > 8) {
        value = buffer + kValueOffset;
        reinterpret_cast<void **>(buffer)[0] = value;
        reinterpret_cast<void **>(buffer)[1] = value;
    }
    if (resultSlot && *resultSlot &&
        ZNCValue_Store(err, lang, *resultSlot, value, returnType, ZNCONV_PROMOTED)) {
        std::string reason = ZNDStr_String(err);
        ZNDStrHolder ctype;
        ZNType_ToCText(lang, returnType, &ctype);
        ZNDStr_SetLength(err, 0);
        std::string method = ZNMethod_Describe(object_getClass(receiver), selector);
        ZNDStr_Appendf(err, "bad return value from %s for type \"%s\": %s", method.c_str(),
                       ctype.c_str(), reason.c_str());
        *outExceptionName = ZNTypeConversionException;
        return nullptr;
    }
    return buffer;
}
