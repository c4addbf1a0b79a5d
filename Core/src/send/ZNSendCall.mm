// Sends and C-function calls: script values into an argument frame, the
// call through libffi, the result back into a script value.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "ZNCValuePrivate.h"
#include "ZNFfi.h"
#include "ZNFrame.h"
#include "ZNSendCachePrivate.h"

#include <objc/message.h>
#include <string.h>

#include <memory>
#include <string>

extern "C" {
ZNSendInterceptor ZNSendInterceptorFunction = nullptr;
}

namespace {

// The arena of a thread's outermost send: kept between sends, emptied after
// each, so that a send pays for no arena of its own.  Its memory comes from
// the zone it was made in, as any arena's.
struct ReusedArena {
    ZNArena *arena;
    bool busy;
};
// Plain data, so that each use is one look-up of the thread's storage (a
// thread object with a destructor is checked for its set-up at each use).
thread_local ReusedArena reusedArena = {nullptr, false};

// Frees the thread's reused arena when the thread ends (unless a send is
// still using it); one made after this ran is left to the process's end.
struct ReusedArenaReleaser {
    ~ReusedArenaReleaser() {
        ZNArena *arena = reusedArena.arena;
        if (!arena || reusedArena.busy)
            return;
        reusedArena.arena = nullptr;
        NSZone *zone = static_cast<NSZone *>(arena->zone);
        NSZoneFree(zone, arena->blocks);
        NSZoneFree(zone, arena);
    }
};
thread_local ReusedArenaReleaser reusedArenaReleaser;

ZNArena *newReusedArena() {
    constexpr int kCapacity = 8;
    NSZone *zone = ZNZone_Temp ? static_cast<NSZone *>(ZNZone_Temp) : NSDefaultMallocZone();
    auto *arena = static_cast<ZNArena *>(NSZoneCalloc(zone, 1, sizeof(ZNArena)));
    arena->blocks = static_cast<void **>(NSZoneCalloc(zone, kCapacity, sizeof(void *)));
    arena->capacity = kCapacity;
    arena->zone = zone;
    // Its first use on a thread sets the releaser up for the thread's end.
    (void)&reusedArenaReleaser;
    return arena;
}

// The arena of a call, on the thread's stack of arenas until every way
// out: the thread's reused one, or for a send inside a send a new one.
class ArenaScope {
  public:
    explicit ArenaScope(bool wanted) {
        if (!wanted)
            return;
        ReusedArena &reused = reusedArena;
        reused_ = &reused;
        ZNThreadState *record = reused.busy ? nullptr : ZNThread_State();
        if (!record) {
            ZNArena_Push(0);
            kind_ = Kind::Pushed;
            return;
        }
        if (!reused.arena)
            reused.arena = newReusedArena();
        reused.arena->previous = record->arenas;
        record->arenas = reused.arena;
        reused.busy = true;
        kind_ = Kind::Reused;
    }
    ~ArenaScope() {
        if (kind_ == Kind::Pushed) {
            ZNArena_Pop();
        } else if (kind_ == Kind::Reused) {
            ZNArena *arena = reused_->arena;
            // The call may have released the thread's record.
            ZNThreadState *record = ZNThread_Find();
            if (record && record->arenas == arena)
                record->arenas = arena->previous;
            NSZone *zone = static_cast<NSZone *>(arena->zone);
            for (int32_t i = 0; i < arena->count; i++)
                NSZoneFree(zone, arena->blocks[i]);
            arena->count = 0;
            arena->previous = nullptr;
            reused_->busy = false;
        }
    }
    ArenaScope(const ArenaScope &) = delete;
    ArenaScope &operator=(const ArenaScope &) = delete;

  private:
    enum class Kind { None, Pushed, Reused };
    Kind kind_ = Kind::None;
    ReusedArena *reused_ = nullptr; // the thread's, looked up once
};

// Argument pointers for libffi, on the stack for common counts.
class ArgPointers {
  public:
    explicit ArgPointers(int count) {
        if (count > kInline) {
            heap_.reset(new void *[count]);
            data_ = heap_.get();
        }
    }
    void **data() { return data_; }

  private:
    static constexpr int kInline = 16;
    void *inline_[kInline];
    std::unique_ptr<void *[]> heap_;
    void **data_ = inline_;
};

const char *signOf(id receiver) {
    Class cls = receiver ? object_getClass(receiver) : Nil;
    return cls && class_isMetaClass(cls) ? "+" : "-";
}

// The send as messages name it: -[receiver sel], -[Class::receiver sel],
// -[Class::receiver::* sel], function name.
std::string describeSend(int mode, void *target, const ZNMethodDesc *desc) {
    ZNDStrHolder text;
    if (mode == ZNSEND_FUNCTION) {
        const char *name = reinterpret_cast<const char *>(desc->selector);
        if (name)
            ZNDStr_Appendf(&text, "function %s", name);
        else
            ZNDStr_Appendf(&text, "function 0x%lx", (unsigned long)desc->imp);
        return text.c_str();
    }
    const char *selector = desc->selector ? sel_getName(desc->selector) : "(null)";
    if (mode == ZNSEND_PLAIN) {
        id receiver = static_cast<id>(target);
        ZNDStr_VAppend(&text, signOf(receiver), "[", (char *)nullptr);
        ZNId_AppendName(receiver, &text);
        ZNDStr_VAppend(&text, " ", selector, "]", (char *)nullptr);
        return text.c_str();
    }
    auto *super = static_cast<ZNSuperTarget *>(target);
    id receiver = super ? super->self : nil;
    Class cls = super ? super->super_class : Nil;
    ZNDStr_VAppend(&text, signOf(receiver), "[", cls ? class_getName(cls) : "Nil",
                   "::", (char *)nullptr);
    ZNId_AppendName(receiver, &text);
    ZNDStr_VAppend(&text, mode == ZNSEND_EX ? "::* " : " ", selector, "]", (char *)nullptr);
    return text.c_str();
}

int failCall(ZNDStr *err, const char *message, int mode, void *target, const ZNMethodDesc *desc) {
    ZNDStr_VAppend(err, message, describeSend(mode, target, desc).c_str(), (char *)nullptr);
    return 1;
}

int failPreparing(ZNDStr *err, int mode, void *target, const ZNMethodDesc *desc) {
    failCall(err, "\n  (while preparing the call of ", mode, target, desc);
    ZNDStr_Append(err, ")", -1);
    return 1;
}

int countMismatch(ZNDStr *err, const char *message, int mode, void *target,
                  const ZNMethodDesc *desc, int count, int expected) {
    failCall(err, message, mode, target, desc);
    ZNDStr_Appendf(err, " (%d args, expected %d)", count, expected);
    return 1;
}

// The converter of a number letter.  A number result needs none of
// ZNCValue_Fetch's work (aliases, nesting, compounds): its slot is called
// as ZNCValue_Fetch would call it.
ZNConverterSlot *numberSlot(ZNConverterTable *conv, char letter) {
    switch (letter) {
    case 'c': return &conv->charSlot;
    case 'C':
    case 'B': return &conv->ucharSlot;
    case 'i': return &conv->intSlot;
    case 'I': return &conv->uintSlot;
    case 's': return &conv->shortSlot;
    case 'S': return &conv->ushortSlot;
    case 'l': return &conv->longSlot;
    case 'L': return &conv->ulongSlot;
    case 'q': return &conv->longLong;
    case 'Q': return &conv->ulongLong;
    case 'f': return &conv->floatSlot;
    case 'd': return &conv->doubleSlot;
    default: return nullptr;
    }
}

// The converter a send gives an argument or result of the canonical type
// `type` itself, or null where ZNCValue_Store or ZNCValue_Fetch has more
// to do (compounds, pointers, checks, owned memory, classes to check on
// store, types checked at run time).
ZNConverterSlot *directConverterSlot(ZNConverterTable *conv, const char *type, unsigned long flags,
                                     bool store) {
    if (!conv || (flags & (ZNCONV_CHECK | ZNCONV_OWNED)))
        return nullptr;
    switch (*type) {
    case '@': return ZNOpt_RuntimeTypeCheck ? nullptr : &conv->object;
    case '#': return store || ZNOpt_RuntimeTypeCheck ? nullptr : &conv->klass;
    case ':': return &conv->selector;
    default: return numberSlot(conv, *type);
    }
}

// One argument into its place in the frame; out of line, so that sends
// without arguments keep a short path.
__attribute__((noinline)) int storeArgument(ZNDStr *err, ZNLang *lang, const ZNFfiSig *sig, int i,
                                            void *value, void *address, unsigned long flags) {
    const char *type =
        (size_t)i < sig->argCanonical.size() ? sig->argCanonical[(size_t)i] : nullptr;
    ZNConverterSlot *slot =
        type ? directConverterSlot(lang->converters, type, flags, true) : nullptr;
    if (!slot && type && *type == '{' && lang->converters && !(flags & ZNCONV_CHECK)) {
        // A structure of numbers (a range, a point) member by member from
        // the signature's list; anything it cannot store goes the general way.
        const std::vector<ZNFfiFlatMember> &members = sig->argFlatMembers[(size_t)i];
        if (!members.empty() && !ZNLang_FindCType(lang, type) &&
            zncv::storeFlatStruct(err, lang, value, static_cast<char *>(address), members.data(),
                                  members.size(), flags) == 0)
            return 0;
    }
    if (!slot)
        return ZNCValue_Store(err, lang, value, address, sig->argEncodings[(size_t)i], flags);
    // As ZNCValue_Store: a failed store leaves an object datum as it was.
    id *datum = static_cast<id *>(address);
    id old = *type == '@' ? *datum : nil;
    int rc = slot->store(err, value, address, type, flags);
    if (rc && *type == '@')
        *datum = old;
    return rc;
}

// Where the call's printf-style format lies, when it has one that the
// declared arguments fit: a function by its name (unless variadic
// functions are trusted), a compiled method by its selector (a script's
// own method reads no C varargs).
bool formatSiteOf(int mode, const ZNMethodDesc *desc, const ZNFfiSig *sig, ZNFormatSite *site) {
    // A method's format comes after self and _cmd, its values after it.
    if (mode != ZNSEND_FUNCTION && sig->argCount <= 2)
        return false;
    bool known;
    if (mode == ZNSEND_FUNCTION)
        known = !ZNOpt_TrustVarargFunctions &&
                ZNFormat_SiteForFunction(reinterpret_cast<const char *>(desc->selector), site);
    else
        known = ZNFormat_SiteForSelector(desc->selector, site) &&
                !(desc->imp && ZNClosure_Info(desc->imp, nullptr, nullptr, nullptr));
    return known && site->firstValue == sig->argCount && site->format >= 0 &&
           site->format < sig->argCount;
}

// The language table's send hooks, then the interceptor: 0 goes on, 2
// ends the send as a success, other values end it with that result.
int hookResult(int result) { return result == 2 ? 0 : result; }

} // namespace

extern "C" void ZNSend_SetInterceptor(ZNSendInterceptor interceptor) {
    ZNSendInterceptorFunction = interceptor;
}

extern "C" ZNSendInterceptor ZNSend_Interceptor(void) { return ZNSendInterceptorFunction; }

namespace {

int sendCall(ZNDStr *err, ZNLang *lang, int mode, void *target, ZNMethodDesc *desc, int count,
             void **values, void *outResult, id *outException, unsigned long argFlags,
             unsigned long resultFlags, ZNSendCacheEntry *entry) {
    const bool function = mode == ZNSEND_FUNCTION;
    if (!desc) {
        ZNDStr_Appendf(err, "no %s description", function ? "function" : "method");
        return 1;
    }
    if (mode < ZNSEND_PLAIN || mode > ZNSEND_FUNCTION) {
        ZNDStr_Appendf(err, "illegal send mode %d", mode);
        return 1;
    }
    if (!lang) {
        ZNDStr_Append(err, "no language table for the send", -1);
        return 1;
    }
    if (count < 0 || (count > 0 && !values)) {
        ZNDStr_Appendf(err, "illegal argument count %d", count);
        return 1;
    }

    id receiver = nil;
    ZNSuperTarget *super = nullptr;
    if (mode == ZNSEND_SUPER || mode == ZNSEND_EX) {
        super = static_cast<ZNSuperTarget *>(target);
        if (!super || !super->super_class) {
            ZNDStr_Append(err, "super message with no superclass", -1);
            return 1;
        }
        if (count < 2) {
            ZNDStr_Append(err, "super message with no arguments", -1);
            return 1;
        }
        receiver = super->self;
    } else if (mode == ZNSEND_PLAIN) {
        receiver = static_cast<id>(target);
    }
    if ((mode == ZNSEND_EX || function) && !desc->imp)
        return failCall(err, "no implementation to call for ", mode, target, desc);

    if (!function) {
        if (receiver == ZNID_FAILED) {
            ZNDStr_Append(err, "illegal object", -1);
            return 1;
        }
        if (ZNOpt_BadObjectCheck) {
            if (const char *reason = ZNId_Check(receiver)) {
                ZNDStr_Append(err, reason, -1);
                return 1;
            }
        }
        if (!receiver || (mode == ZNSEND_PLAIN && count < 2)) {
            // A message to nil is nil; nothing is converted or called.
            if (!outResult)
                return 0;
            return ZNCValue_Fetch(err, lang, outResult, &receiver, "@",
                                  resultFlags | ZNCONV_PROMOTED);
        }
    }

    for (ZNLangHook hook : {lang->sendHooks.first, lang->sendHooks.second}) {
        if (!hook)
            continue;
        int r = reinterpret_cast<ZNSendHookFunc>(hook)(err, mode, target, desc, count, values,
                                                       outResult, lang);
        if (r)
            return hookResult(r);
    }

    // The entry holds what it learnt while it holds this method (the hooks
    // above may have run scripts that refilled it).
    if (entry && (entry->desc.imp != desc->imp || entry->desc.types != desc->types ||
                  entry->desc.selector != desc->selector))
        entry = nullptr;
    const ZNFfiSig *sig = entry && entry->sig ? entry->sig : ZNFfi_Signature(desc->types, err);
    if (!sig)
        return failPreparing(err, mode, target, desc);
    if (entry)
        entry->sig = sig;
    if (count < sig->argCount)
        return countMismatch(err, "too few arguments for ", mode, target, desc, count,
                             sig->argCount);

    // Temporary memory of conversions lives until the call has returned.
    ArenaScope arena(count >= 3 || function);

    // A printf-style format gives the further values their types: it is
    // converted first, and read.
    ZNFormatSite site;
    uint64_t formatWord[2] = {0, 0};
    bool formatted;
    unsigned generation = entry ? ZNFormat_Generation() : 0;
    if (entry && entry->format >= 0 && entry->formatGeneration == generation) {
        formatted = entry->format != 0;
        site = entry->site;
    } else {
        formatted = formatSiteOf(mode, desc, sig, &site);
        if (entry) {
            entry->format = formatted ? 1 : 0;
            entry->formatGeneration = generation;
            entry->site = site;
        }
    }
    if (formatted) {
        if (ZNCValue_Store(err, lang, values[site.format], formatWord,
                           sig->argEncodings[(size_t)site.format], argFlags)) {
            ZNDStr_Appendf(err, "\n  (while converting argument #%d for ", site.format);
            ZNDStr_VAppend(err, describeSend(mode, target, desc).c_str(), ")", (char *)nullptr);
            return 1;
        }
        ZNDStrHolder types, text;
        int taken = ZNFormat_ArgumentTypesAt(sig->argEncodings[(size_t)site.format], formatWord,
                                             &types, &text, err);
        if (taken < 0)
            return failCall(err, " for ", mode, target, desc);
        if (taken != count - site.firstValue) {
            ZNDStr_Appendf(err, "format \"%.50s%s\" takes %d value%s, got %d, for ", text.c_str(),
                           text.length() > 50 ? "..." : "", taken, taken == 1 ? "" : "s",
                           count - site.firstValue);
            return failCall(err, "", mode, target, desc);
        }
        sig = ZNFfi_ExtendedWith(sig, types.c_str(), err);
        if (!sig)
            return failPreparing(err, mode, target, desc);
    } else if (count > sig->argCount) {
        if (!sig->variadic && (function || !ZNOpt_MethodVarargsOk))
            return countMismatch(err, "too many arguments for ", mode, target, desc, count,
                                 sig->argCount);
        sig = ZNFfi_Extended(sig, count - sig->argCount, err);
        if (!sig)
            return failPreparing(err, mode, target, desc);
    }

    size_t resultSize = sig->returnSize + 8 > 16 ? (size_t)sig->returnSize + 8 : 16;
    ZNFrame frame((size_t)sig->frameSize + 16, resultSize);

    // Arguments in order, each at its offset in the layout of the signature.
    char *area = frame.area();
    ArgPointers avalues(count);
    for (int i = 0; i < count; i++) {
        void *address = area + sig->argOffsets[i];
        avalues.data()[i] = address;
        if (!function && i == 0) {
            *static_cast<id *>(address) = receiver;
        } else if (!function && i == 1) {
            *static_cast<SEL *>(address) = desc->selector;
        } else if (formatted && i == site.format) {
            memcpy(address, formatWord, sizeof(void *));
        } else if (storeArgument(err, lang, sig, i, values[i], address, argFlags)) {
            ZNDStr_Appendf(err, "\n  (while converting argument #%d for ", i);
            ZNDStr_VAppend(err, describeSend(mode, target, desc).c_str(), ")", (char *)nullptr);
            return 1;
        }
    }

    if (ZNSendInterceptor interceptor = ZNSendInterceptorFunction) {
        long frameSize = (sig->frameSize + 7) / 8 * 8;
        if (int r = interceptor(err, lang, mode, target, desc, count, values, frame.frame(),
                                frameSize, outResult))
            return hookResult(r);
    }

    IMP imp = desc->imp;
    if (!imp)
        imp = mode == ZNSEND_SUPER ? objc_msg_lookup_super(super, desc->selector)
                                   : objc_msg_lookup(receiver, desc->selector);
    void *result = frame.result();
    void **args = avalues.data();
    ffi_cif *cif = const_cast<ffi_cif *>(&sig->cif);
    ZNInvokeEndFunc invokeEnd = lang->invokeEnd;
    void *invokeWord = lang->invokeBegin ? lang->invokeBegin() : nullptr;
    id exception = sig->direct ? ZNGuard([&] { ZNFfi_CallDirect(sig, FFI_FN(imp), result, args); })
                               : ZNGuard([&] { ffi_call(cif, FFI_FN(imp), result, args); });
    if (invokeEnd)
        invokeEnd(invokeWord);
    if (exception) {
        if (outException)
            *outException = exception;
        return 1;
    }

    if (!outResult)
        return 0;
    // A method may return anything where an object is declared (a message
    // forwarded by -performSelector: to a method returning int, say): the
    // object is checked before any converter reads its class.
    if (ZNOpt_BadObjectCheck && (*sig->returnType == '@' || *sig->returnType == '#')) {
        id object = *static_cast<id *>(result);
        if (const char *reason = ZNId_Check(object)) {
            ZNDStr_Appendf(err, "%s (object at 0x%lx)\n  (while converting value returned from ",
                           reason, (unsigned long)(uintptr_t)object);
            ZNDStr_VAppend(err, describeSend(mode, target, desc).c_str(), ")", (char *)nullptr);
            return 1;
        }
    }
    uint64_t zero[2] = {0, 0};
    bool isVoid = sig->returnKind == ZNFfiReturn::Void;
    ZNConverterSlot *slot =
        isVoid ? nullptr
               : directConverterSlot(lang->converters, sig->returnCanonical, resultFlags, false);
    if (slot) {
        *static_cast<void **>(outResult) = nullptr;
        if (slot->fetch(err, outResult, result, sig->returnCanonical,
                        resultFlags | ZNCONV_PROMOTED)) {
            ZNDStr_VAppend(err, "\n  (while converting value returned from ",
                           describeSend(mode, target, desc).c_str(), ")", (char *)nullptr);
            return 1;
        }
        return 0;
    }
    if (ZNCValue_Fetch(err, lang, outResult, isVoid ? zero : result, isVoid ? "v" : sig->returnType,
                       resultFlags | ZNCONV_PROMOTED)) {
        ZNDStr_VAppend(err, "\n  (while converting value returned from ",
                       describeSend(mode, target, desc).c_str(), ")", (char *)nullptr);
        return 1;
    }
    return 0;
}

} // namespace

extern "C" int ZNSend_Call(ZNDStr *err, ZNLang *lang, int mode, void *target, ZNMethodDesc *desc,
                           int count, void **values, void *outResult, id *outException,
                           unsigned long argFlags, unsigned long resultFlags) {
    return sendCall(err, lang, mode, target, desc, count, values, outResult, outException, argFlags,
                    resultFlags, nullptr);
}

extern "C" int ZNSend_CallEntry(ZNDStr *err, ZNLang *lang, ZNSendCacheEntry *entry, id receiver,
                                ZNMethodDesc *desc, int count, void **values, void *outResult,
                                id *outException, unsigned long argFlags,
                                unsigned long resultFlags) {
    return sendCall(err, lang, ZNSEND_PLAIN, receiver, desc, count, values, outResult, outException,
                    argFlags, resultFlags, entry);
}
